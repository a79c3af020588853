#include "control_panel/endpoints/player.h"

// {E6FAC30B-2E3D-484B-ACDA-7146DB4849C0}
const GUID Player::kEventContext = {0xE6FAC30B, 0x2E3D, 0x484B, {0xAC, 0xDA, 0x71, 0x46, 0xDB, 0x48, 0x49, 0xC0}};

Player::Player(HWND hWnd)
    : m_hWnd(hWnd),
      m_pEnumerator(NULL),
      m_pRenderCollection(NULL),
      m_pCaptureCollection(NULL),
      m_pguidEventContext(&kEventContext),
      m_pRenderEndpointVolume(NULL),
      m_pCaptureEndpointVolume(NULL),
      m_bEndpointNotificationsRegistered(FALSE),
      m_bRenderVolumeCallbackRegistered(FALSE),
      m_bCaptureVolumeCallbackRegistered(FALSE),
      m_lRefCount(1) {
  InitializeCriticalSection(&m_csLock);
  // The thread may already be in another apartment; the enumerator works from either.
  CoInitializeEx(NULL, COINIT_MULTITHREADED);
  CoCreateInstance(CLSID_MMDeviceEnumerator, NULL, CLSCTX_ALL, IID_IMMDeviceEnumerator,
                   reinterpret_cast<void**>(&m_pEnumerator));
  if (m_pEnumerator != NULL)
    m_bEndpointNotificationsRegistered =
        SUCCEEDED(m_pEnumerator->RegisterEndpointNotificationCallback(static_cast<IMMNotificationClient*>(this)));
}

// The endpoint volumes and their callbacks are EndpointControl's to release (Reset), before
// it releases the Player.
Player::~Player() {
  if (m_bEndpointNotificationsRegistered) {
    m_pEnumerator->UnregisterEndpointNotificationCallback(static_cast<IMMNotificationClient*>(this));
    m_bEndpointNotificationsRegistered = FALSE;
  }
  if (m_pRenderCollection != NULL) m_pRenderCollection->Release();
  if (m_pCaptureCollection != NULL) m_pCaptureCollection->Release();
  if (m_pEnumerator != NULL) m_pEnumerator->Release();
  DeleteCriticalSection(&m_csLock);
}

HRESULT STDMETHODCALLTYPE Player::QueryInterface(REFIID riid, void** ppvObject) {
  if (ppvObject == NULL) return E_POINTER;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IMMNotificationClient)) {
    *ppvObject = static_cast<IMMNotificationClient*>(this);
  } else if (IsEqualIID(riid, IID_IAudioEndpointVolumeCallback)) {
    *ppvObject = static_cast<IAudioEndpointVolumeCallback*>(this);
  } else {
    *ppvObject = NULL;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

ULONG STDMETHODCALLTYPE Player::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&m_lRefCount)); }

ULONG STDMETHODCALLTYPE Player::Release() {
  LONG lCount = InterlockedDecrement(&m_lRefCount);
  if (lCount == 0) delete this;
  return static_cast<ULONG>(lCount);
}

// Only an endpoint becoming active matters: after a device arrival the dialog then looks
// for the device's endpoints again. Which endpoint it was is not looked at.
HRESULT STDMETHODCALLTYPE Player::OnDeviceStateChanged(LPCWSTR pwstrDeviceId, DWORD dwNewState) {
  if (dwNewState == DEVICE_STATE_ACTIVE && m_hWnd != NULL) PostMessageA(m_hWnd, WM_APP + 1, 0, 0);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE Player::OnDeviceAdded(LPCWSTR pwstrDeviceId) { return S_OK; }
HRESULT STDMETHODCALLTYPE Player::OnDeviceRemoved(LPCWSTR pwstrDeviceId) { return S_OK; }
HRESULT STDMETHODCALLTYPE Player::OnDefaultDeviceChanged(EDataFlow flow, ERole role, LPCWSTR pwstrDefaultDeviceId) {
  return S_OK;
}
HRESULT STDMETHODCALLTYPE Player::OnPropertyValueChanged(LPCWSTR pwstrDeviceId, const PROPERTYKEY key) { return S_OK; }

// Every volume or mute change of a registered endpoint, whoever made it.
HRESULT STDMETHODCALLTYPE Player::OnNotify(PAUDIO_VOLUME_NOTIFICATION_DATA pNotify) {
  if (m_hWnd != NULL) PostMessageA(m_hWnd, WM_APP, 0, 0);
  return S_OK;
}

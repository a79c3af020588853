// Player: the COM object that receives Windows' endpoint callbacks for the control panel
// and turns them into window messages for the main dialog, so that all further work
// happens on the user-interface thread: a volume or mute change of a registered endpoint
// becomes WM_APP, an endpoint becoming active WM_APP+1. It also holds the device
// enumerator, the endpoint collections and the endpoint volume interfaces that
// EndpointControl uses.
//
// The session event sinks that Windows also offers are left out: this panel never obtains
// an audio session, so no session callback could ever arrive.
#pragma once

#include "platform/win32.h"

class EndpointControl;

class Player : public IMMNotificationClient, public IAudioEndpointVolumeCallback {
 public:
  // Registers for endpoint notifications at once; the reference count starts at 1.
  explicit Player(HWND hWnd);

  // IUnknown (both interfaces share one reference count).
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  // IMMNotificationClient
  HRESULT STDMETHODCALLTYPE OnDeviceStateChanged(LPCWSTR pwstrDeviceId, DWORD dwNewState) override;
  HRESULT STDMETHODCALLTYPE OnDeviceAdded(LPCWSTR pwstrDeviceId) override;
  HRESULT STDMETHODCALLTYPE OnDeviceRemoved(LPCWSTR pwstrDeviceId) override;
  HRESULT STDMETHODCALLTYPE OnDefaultDeviceChanged(EDataFlow flow, ERole role, LPCWSTR pwstrDefaultDeviceId) override;
  HRESULT STDMETHODCALLTYPE OnPropertyValueChanged(LPCWSTR pwstrDeviceId, const PROPERTYKEY key) override;

  // IAudioEndpointVolumeCallback
  HRESULT STDMETHODCALLTYPE OnNotify(PAUDIO_VOLUME_NOTIFICATION_DATA pNotify) override;

  BOOL EndpointNotificationsRegistered() const { return m_bEndpointNotificationsRegistered; }
  BOOL VolumeCallbackRegistered(int nDirection) const {
    return nDirection == 0 ? m_bRenderVolumeCallbackRegistered : m_bCaptureVolumeCallbackRegistered;
  }
  IMMDeviceEnumerator* Enumerator() const { return m_pEnumerator; }

  // The panel's own event context.
  static const GUID kEventContext;

 private:
  friend class EndpointControl;
  virtual ~Player();

  HWND m_hWnd;
  IMMDeviceEnumerator* m_pEnumerator;
  IMMDeviceCollection* m_pRenderCollection;
  IMMDeviceCollection* m_pCaptureCollection;
  const GUID* m_pguidEventContext;
  IAudioEndpointVolume* m_pRenderEndpointVolume;
  IAudioEndpointVolume* m_pCaptureEndpointVolume;
  CRITICAL_SECTION m_csLock;  // guards the two endpoint volumes and their flags
  BOOL m_bEndpointNotificationsRegistered;
  BOOL m_bRenderVolumeCallbackRegistered;
  BOOL m_bCaptureVolumeCallbackRegistered;
  LONG m_lRefCount;
};

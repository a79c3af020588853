// The controls a part of the device offers: volume level, mute and input selector. Their
// state lives in the adapter's registry key and is read and written at every call, so a
// change made by any process is seen at once; every change is announced to every process.
#include <new>
#include <string>

#include "mmdevapi_notify.h"
#include "mmdevapi_objects.h"
#include "mmdevapi_store.h"

namespace t32posix {
namespace mmdev {
namespace {

// The base of the three controls: the part they belong to and its state's place.
class CControlBase {
 protected:
  // m_scope is built once from the adapter name and the part's local id, so every control made for
  // one part addresses that part's stored state.
  CControlBase(const std::string& strAdapter, const PartRecord& part)
      : m_strAdapter(strAdapter), m_part(part), m_scope(AdapterScope(strAdapter, part.nLocalId)) {}
  // Each getter and setter calls this before touching the store. A control that outlives its
  // adapter therefore answers AUDCLNT_E_DEVICE_INVALIDATED.
  HRESULT Check() const { return AdapterPresent(m_strAdapter) ? S_OK : AUDCLNT_E_DEVICE_INVALIDATED; }
  CRefCount m_refs;
  std::string m_strAdapter;
  // A copy of the part's record, so the channel count, range and inputs stay with the control
  // after the creator's record is gone.
  PartRecord m_part;
  ControlScope m_scope;
};

class CVolumeLevel : public IAudioVolumeLevel, private CControlBase {
 public:
  CVolumeLevel(const std::string& strAdapter, const PartRecord& part) : CControlBase(strAdapter, part) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IPerChannelDbLevel || riid == IID_IAudioVolumeLevel) {
      *ppv = static_cast<IAudioVolumeLevel*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return m_refs.Add(); }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG n = m_refs.Drop();
    if (n == 0) delete this;
    return n;
  }

  HRESULT STDMETHODCALLTYPE GetChannelCount(UINT* pcChannels) override {
    if (!pcChannels) return E_POINTER;
    HRESULT hr = Check();
    if (FAILED(hr)) return hr;
    *pcChannels = m_part.nChannels;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetLevelRange(UINT nChannel, float* pfMin, float* pfMax, float* pfStep) override {
    if (!pfMin || !pfMax || !pfStep) return E_POINTER;
    HRESULT hr = Check();
    if (FAILED(hr)) return hr;
    if (nChannel >= m_part.nChannels) return E_INVALIDARG;
    *pfMin = m_part.fMinDb;
    *pfMax = m_part.fMaxDb;
    *pfStep = m_part.fStepDb;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetLevel(UINT nChannel, float* pfLevelDB) override {
    if (!pfLevelDB) return E_POINTER;
    HRESULT hr = Check();
    if (FAILED(hr)) return hr;
    if (nChannel >= m_part.nChannels) return E_INVALIDARG;
    // The buffer holds kMaxPartChannels levels, so a part's nChannels must never exceed that
    // constant.
    float afLevels[kMaxPartChannels];
    ReadLevels(m_scope, m_part.nChannels, m_part.fInitialDb, afLevels);
    *pfLevelDB = afLevels[nChannel];
    return S_OK;
  }
  // A level beyond the range is set to the nearest limit.
  HRESULT STDMETHODCALLTYPE SetLevel(UINT nChannel, float fLevelDB, LPCGUID pguidEventContext) override {
    HRESULT hr = Check();
    if (FAILED(hr)) return hr;
    if (nChannel >= m_part.nChannels) return E_INVALIDARG;
    float afLevels[kMaxPartChannels];
    // Read-modify-write: the other channels keep their stored values. With stored levels -10 and
    // -20 dB on two channels and a range of -96 to 0 dB, SetLevel(1, 5) writes -10 and 0.
    ReadLevels(m_scope, m_part.nChannels, m_part.fInitialDb, afLevels);
    afLevels[nChannel] = Clamp(fLevelDB);
    return Write(afLevels, pguidEventContext);
  }
  HRESULT STDMETHODCALLTYPE SetLevelUniform(float fLevelDB, LPCGUID pguidEventContext) override {
    HRESULT hr = Check();
    if (FAILED(hr)) return hr;
    float afLevels[kMaxPartChannels];
    // Nothing is read first, because every channel is overwritten with the same clamped value.
    for (UINT i = 0; i < m_part.nChannels; ++i) afLevels[i] = Clamp(fLevelDB);
    return Write(afLevels, pguidEventContext);
  }
  HRESULT STDMETHODCALLTYPE SetLevelAllChannels(float aLevelsDB[], ULONG cChannels, LPCGUID pguidEventContext) override {
    if (!aLevelsDB) return E_POINTER;
    HRESULT hr = Check();
    if (FAILED(hr)) return hr;
    // The count must match exactly: passing 1 for a two-channel part gives E_INVALIDARG and writes
    // nothing.
    if (cChannels != m_part.nChannels) return E_INVALIDARG;
    float afLevels[kMaxPartChannels];
    // Each channel is clamped on its own, so one level out of range does not fail the call.
    for (UINT i = 0; i < m_part.nChannels; ++i) afLevels[i] = Clamp(aLevelsDB[i]);
    return Write(afLevels, pguidEventContext);
  }

 private:
  virtual ~CVolumeLevel() = default;
  // With a range of -96 to 0 dB, -120 gives -96 and 3 gives 0.
  float Clamp(float f) const {
    if (!(f >= m_part.fMinDb)) return m_part.fMinDb;  // NaN too
    if (f > m_part.fMaxDb) return m_part.fMaxDb;
    return f;
  }
  HRESULT Write(const float* afLevels, LPCGUID pguidEventContext) {
    // The store is written before the broadcast, so listeners never hear of a level that failed to
    // be stored. The store's status comes back as an HRESULT.
    LONG status = WriteLevels(m_scope, afLevels, m_part.nChannels);
    if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(static_cast<DWORD>(status));
    BroadcastControlChange(m_scope, pguidEventContext);
    return S_OK;
  }
};

class CMute : public IAudioMute, private CControlBase {
 public:
  CMute(const std::string& strAdapter, const PartRecord& part) : CControlBase(strAdapter, part) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IAudioMute) {
      *ppv = static_cast<IAudioMute*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return m_refs.Add(); }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG n = m_refs.Drop();
    if (n == 0) delete this;
    return n;
  }
  HRESULT STDMETHODCALLTYPE SetMute(BOOL bMuted, LPCGUID pguidEventContext) override {
    HRESULT hr = Check();
    if (FAILED(hr)) return hr;
    // As with levels, the broadcast follows only a successful write.
    LONG status = WriteMute(m_scope, bMuted);
    if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(static_cast<DWORD>(status));
    BroadcastControlChange(m_scope, pguidEventContext);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetMute(BOOL* pbMuted) override {
    if (!pbMuted) return E_POINTER;
    HRESULT hr = Check();
    if (FAILED(hr)) return hr;
    *pbMuted = ReadMute(m_scope);
    return S_OK;
  }

 private:
  virtual ~CMute() = default;
};

// The selection is the local id of the part that feeds the selected input.
class CInputSelector : public IAudioInputSelector, private CControlBase {
 public:
  CInputSelector(const std::string& strAdapter, const PartRecord& part) : CControlBase(strAdapter, part) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IAudioInputSelector) {
      *ppv = static_cast<IAudioInputSelector*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return m_refs.Add(); }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG n = m_refs.Drop();
    if (n == 0) delete this;
    return n;
  }
  HRESULT STDMETHODCALLTYPE GetSelection(UINT* pnIdSelected) override {
    if (!pnIdSelected) return E_POINTER;
    HRESULT hr = Check();
    if (FAILED(hr)) return hr;
    *pnIdSelected = ReadSelection(m_scope, m_part.nIncoming ? m_part.anIncoming[0] : 0);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetSelection(UINT nIdSelect, LPCGUID pguidEventContext) override {
    HRESULT hr = Check();
    if (FAILED(hr)) return hr;
    bool bInput = false;
    // Only a part wired into this one may be selected: with incoming ids 4 and 7, SetSelection(5)
    // gives E_INVALIDARG and stores nothing.
    for (UINT i = 0; i < m_part.nIncoming; ++i)
      if (m_part.anIncoming[i] == nIdSelect) bInput = true;
    if (!bInput) return E_INVALIDARG;
    LONG status = WriteSelection(m_scope, nIdSelect);
    if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(static_cast<DWORD>(status));
    BroadcastControlChange(m_scope, pguidEventContext);
    return S_OK;
  }

 private:
  virtual ~CInputSelector() = default;
};

}  // namespace

// An object is made only for an IID whose control bit is set in part.dwControls. Asking a part
// without kControlMute for IAudioMute gives E_NOINTERFACE, and both volume IIDs yield a
// CVolumeLevel.
HRESULT CreatePartControl(const std::string& strAdapter, const PartRecord& part, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  IUnknown* control = nullptr;
  if ((riid == IID_IAudioVolumeLevel || riid == IID_IPerChannelDbLevel) && (part.dwControls & kControlVolume))
    control = static_cast<IAudioVolumeLevel*>(new (std::nothrow) CVolumeLevel(strAdapter, part));
  else if (riid == IID_IAudioMute && (part.dwControls & kControlMute))
    control = static_cast<IAudioMute*>(new (std::nothrow) CMute(strAdapter, part));
  else if (riid == IID_IAudioInputSelector && (part.dwControls & kControlSelector))
    control = static_cast<IAudioInputSelector*>(new (std::nothrow) CInputSelector(strAdapter, part));
  else
    return E_NOINTERFACE;
  if (!control) return E_OUTOFMEMORY;
  // QueryInterface gives the caller its own reference and Release drops the creation reference, so
  // the object survives this call only if the caller now holds it.
  HRESULT hr = control->QueryInterface(riid, ppv);
  control->Release();
  return hr;
}

}  // namespace mmdev
}  // namespace t32posix

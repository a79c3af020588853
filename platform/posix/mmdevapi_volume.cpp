// The endpoint volume: the endpoint's master and channel levels and its mute, carried by
// the hardware parts its driver names (so a change through the topology's controls and one
// through this interface are the same change) or, without such parts, by a software
// control kept in the endpoint's key. Every change reaches the registered callbacks of
// every process with the caller's event context.
#include <cmath>
#include <new>

#include "mmdevapi_notify.h"
#include "mmdevapi_objects.h"
#include "mmdevapi_store.h"

namespace t32posix {
namespace mmdev {
namespace {

// The software volume of an endpoint without a volume part.
constexpr float kSoftwareMinDb = -96.0f;
constexpr float kSoftwareMaxDb = 0.0f;
// With the -96 dB minimum these give lround(96 / 0.5) + 1 = 193 volume steps.
constexpr float kSoftwareStepDb = 0.5f;
// The software volume has two channels, and the constructor starts them at kSoftwareMaxDb.
constexpr UINT kSoftwareChannels = 2;

// m_volume describes the volume control in use, either software defaults or a copy of the hardware
// part. The two scopes say where levels and mute are stored. As a notify source, it lets the
// notifier match a changed scope to this object and build the callback data.
class CEndpointVolume : public IAudioEndpointVolume, private IVolumeNotifySource {
 public:
  // Starts with the software control in the endpoint's own scope. A named part replaces it only if
  // that part exists in the adapter, has the matching control bit and, for volume, at least one
  // channel. If the adapter has no parts, the software control stays in use.
  CEndpointVolume(std::wstring strId, const EndpointPublication& links) : m_strId(std::move(strId)) {
    m_volume.nChannels = kSoftwareChannels;
    m_volume.fMinDb = kSoftwareMinDb;
    m_volume.fMaxDb = kSoftwareMaxDb;
    m_volume.fStepDb = kSoftwareStepDb;
    m_volume.fInitialDb = kSoftwareMaxDb;
    m_volumeScope = EndpointScope(m_strId.c_str());
    m_muteScope = m_volumeScope;
    std::vector<PartRecord> vParts;
    ReadAdapterTopology(links.strAdapter, &vParts);
    for (const PartRecord& part : vParts) {
      if (links.nVolumePart && part.nLocalId == links.nVolumePart && (part.dwControls & kControlVolume) &&
          part.nChannels > 0) {
        // Copying the record brings the part's channel count, range, step and initial level.
        m_volume = part;
        m_volumeScope = AdapterScope(links.strAdapter, part.nLocalId);
        m_dwHardware |= ENDPOINT_HARDWARE_SUPPORT_VOLUME;
      }
      if (links.nMutePart && part.nLocalId == links.nMutePart && (part.dwControls & kControlMute)) {
        m_muteScope = AdapterScope(links.strAdapter, part.nLocalId);
        m_dwHardware |= ENDPOINT_HARDWARE_SUPPORT_MUTE;
      }
    }
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IAudioEndpointVolume) {
      *ppv = static_cast<IAudioEndpointVolume*>(this);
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

  HRESULT STDMETHODCALLTYPE RegisterControlChangeNotify(IAudioEndpointVolumeCallback* pNotify) override {
    return RegisterVolumeCallback(this, pNotify);
  }
  HRESULT STDMETHODCALLTYPE UnregisterControlChangeNotify(IAudioEndpointVolumeCallback* pNotify) override {
    return UnregisterVolumeCallback(this, pNotify);
  }

  HRESULT STDMETHODCALLTYPE GetChannelCount(UINT* pnChannelCount) override {
    if (!pnChannelCount) return E_POINTER;
    // Every call first checks that the endpoint key still exists and is ACTIVE.
    HRESULT hr = Check();
    if (FAILED(hr)) return hr;
    *pnChannelCount = m_volume.nChannels;
    return S_OK;
  }

  // The master level is the loudest channel; setting it moves every channel to it.
  HRESULT STDMETHODCALLTYPE SetMasterVolumeLevel(float fLevelDB, LPCGUID pguidEventContext) override {
    HRESULT hr = Check();
    if (FAILED(hr)) return hr;
    // Any level within [min, max] is accepted as given; nothing snaps it to a step.
    if (!InRange(fLevelDB)) return E_INVALIDARG;
    float af[kMaxPartChannels];
    for (UINT i = 0; i < m_volume.nChannels; ++i) af[i] = fLevelDB;
    return WriteVolume(af, pguidEventContext);
  }
  HRESULT STDMETHODCALLTYPE SetMasterVolumeLevelScalar(float fLevel, LPCGUID pguidEventContext) override {
    // The negated test also rejects NaN.
    if (!(fLevel >= 0.0f && fLevel <= 1.0f)) return E_INVALIDARG;
    // The mapping is linear: on the software range, 0.5 gives -96 + 0.5 × 96 = -48 dB.
    return SetMasterVolumeLevel(FromScalar(fLevel), pguidEventContext);
  }
  HRESULT STDMETHODCALLTYPE GetMasterVolumeLevel(float* pfLevelDB) override {
    if (!pfLevelDB) return E_POINTER;
    HRESULT hr = Check();
    if (FAILED(hr)) return hr;
    *pfLevelDB = Master();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetMasterVolumeLevelScalar(float* pfLevel) override {
    if (!pfLevel) return E_POINTER;
    HRESULT hr = Check();
    if (FAILED(hr)) return hr;
    *pfLevel = ToScalar(Master());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetChannelVolumeLevel(UINT nChannel, float fLevelDB, LPCGUID pguidEventContext) override {
    HRESULT hr = Check();
    if (FAILED(hr)) return hr;
    if (nChannel >= m_volume.nChannels || !InRange(fLevelDB)) return E_INVALIDARG;
    float af[kMaxPartChannels];
    // The current levels are read first so the other channels keep their values when all channels
    // are written back.
    ReadLevels(m_volumeScope, m_volume.nChannels, m_volume.fInitialDb, af);
    af[nChannel] = fLevelDB;
    return WriteVolume(af, pguidEventContext);
  }
  HRESULT STDMETHODCALLTYPE SetChannelVolumeLevelScalar(UINT nChannel, float fLevel, LPCGUID pguidEventContext) override {
    if (!(fLevel >= 0.0f && fLevel <= 1.0f)) return E_INVALIDARG;
    return SetChannelVolumeLevel(nChannel, FromScalar(fLevel), pguidEventContext);
  }
  HRESULT STDMETHODCALLTYPE GetChannelVolumeLevel(UINT nChannel, float* pfLevelDB) override {
    if (!pfLevelDB) return E_POINTER;
    HRESULT hr = Check();
    if (FAILED(hr)) return hr;
    if (nChannel >= m_volume.nChannels) return E_INVALIDARG;
    float af[kMaxPartChannels];
    ReadLevels(m_volumeScope, m_volume.nChannels, m_volume.fInitialDb, af);
    *pfLevelDB = af[nChannel];
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetChannelVolumeLevelScalar(UINT nChannel, float* pfLevel) override {
    float fDb = 0;
    // A null pfLevel passes null through, so GetChannelVolumeLevel returns E_POINTER before
    // pfLevel is written.
    HRESULT hr = GetChannelVolumeLevel(nChannel, pfLevel ? &fDb : nullptr);
    if (SUCCEEDED(hr)) *pfLevel = ToScalar(fDb);
    return hr;
  }
  HRESULT STDMETHODCALLTYPE SetMute(BOOL bMute, LPCGUID pguidEventContext) override {
    HRESULT hr = Check();
    if (FAILED(hr)) return hr;
    LONG status = WriteMute(m_muteScope, bMute);
    if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(static_cast<DWORD>(status));
    // Callbacks fire only after the store accepted the change. Any source following this scope
    // hears of it, including the topology's mute control on the same part.
    BroadcastControlChange(m_muteScope, pguidEventContext);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetMute(BOOL* pbMute) override {
    if (!pbMute) return E_POINTER;
    HRESULT hr = Check();
    if (FAILED(hr)) return hr;
    *pbMute = ReadMute(m_muteScope);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetVolumeStepInfo(UINT* pnStep, UINT* pnStepCount) override {
    if (!pnStep || !pnStepCount) return E_POINTER;
    HRESULT hr = Check();
    if (FAILED(hr)) return hr;
    *pnStepCount = StepCount();
    *pnStep = CurrentStep();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE VolumeStepUp(LPCGUID pguidEventContext) override { return Step(+1, pguidEventContext); }
  HRESULT STDMETHODCALLTYPE VolumeStepDown(LPCGUID pguidEventContext) override { return Step(-1, pguidEventContext); }
  // The mask reflects which parts the constructor found, not the current store.
  HRESULT STDMETHODCALLTYPE QueryHardwareSupport(DWORD* pdwHardwareSupportMask) override {
    if (!pdwHardwareSupportMask) return E_POINTER;
    HRESULT hr = Check();
    if (FAILED(hr)) return hr;
    *pdwHardwareSupportMask = m_dwHardware;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetVolumeRange(float* pflMin, float* pflMax, float* pflIncrement) override {
    if (!pflMin || !pflMax || !pflIncrement) return E_POINTER;
    HRESULT hr = Check();
    if (FAILED(hr)) return hr;
    *pflMin = m_volume.fMinDb;
    *pflMax = m_volume.fMaxDb;
    *pflIncrement = m_volume.fStepDb;
    return S_OK;
  }

 private:
  // Removes this object from the notify sources before it is destroyed.
  virtual ~CEndpointVolume() { UnregisterVolumeSource(this); }

  // ---- IVolumeNotifySource ----
  bool Follows(const ControlScope& scope) override {
    // A scope matches only when both the part id and the key path agree. A change made through the
    // topology's part control therefore reaches these callbacks too.
    auto same = [](const ControlScope& a, const ControlScope& b) {
      return a.nPart == b.nPart && a.strKeyPath == b.strKeyPath;
    };
    return same(scope, m_volumeScope) || same(scope, m_muteScope);
  }
  void Snapshot(AUDIO_VOLUME_NOTIFICATION_DATA* pData, float* afChannels) override {
    float af[kMaxPartChannels];
    // The snapshot reflects what the store holds now. The master scalar comes from the loudest
    // channel, and each channel is scaled on its own.
    ReadLevels(m_volumeScope, m_volume.nChannels, m_volume.fInitialDb, af);
    pData->bMuted = ReadMute(m_muteScope);
    pData->fMasterVolume = ToScalar(MaxOf(af));
    pData->nChannels = m_volume.nChannels;
    for (UINT i = 0; i < m_volume.nChannels; ++i) afChannels[i] = ToScalar(af[i]);
  }

  HRESULT Check() const {
    DWORD dwState = 0;
    return EndpointState(m_strId.c_str(), &dwState) && dwState == DEVICE_STATE_ACTIVE ? S_OK
                                                                                        : AUDCLNT_E_DEVICE_INVALIDATED;
  }
  bool InRange(float f) const { return f >= m_volume.fMinDb && f <= m_volume.fMaxDb; }
  // This relies on nChannels being at least one, which the constructor ensures: 2 for software, or
  // more than 0 for a part. For example, channels -10 and -20 give -10.
  float MaxOf(const float* af) const {
    float f = af[0];
    for (UINT i = 1; i < m_volume.nChannels; ++i) f = std::fmax(f, af[i]);
    return f;
  }
  float Master() const {
    float af[kMaxPartChannels];
    ReadLevels(m_volumeScope, m_volume.nChannels, m_volume.fInitialDb, af);
    return MaxOf(af);
  }
  // Scalars run linearly over the decibel range; an empty range is always full scale.
  float Span() const { return m_volume.fMaxDb - m_volume.fMinDb; }
  float ToScalar(float fDb) const {
    // A zero or NaN span reads as full scale.
    if (!(Span() > 0.0f)) return 1.0f;
    // On the software range, -24 dB gives (-24 + 96) / 96 = 0.75. Stored levels outside the range
    // are clamped to 0 or 1.
    float f = (fDb - m_volume.fMinDb) / Span();
    return f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
  }
  float FromScalar(float f) const { return Span() > 0.0f ? m_volume.fMinDb + f * Span() : m_volume.fMaxDb; }
  UINT StepCount() const {
    if (!(m_volume.fStepDb > 0.0f) || !(Span() > 0.0f)) return 1;
    // The steps include both ends. A zero step or empty span gives a single step.
    return static_cast<UINT>(std::lround(Span() / m_volume.fStepDb)) + 1;
  }
  UINT CurrentStep() const {
    if (StepCount() <= 1) return 0;
    // Rounds to the nearest step: a master of -47.8 gives lround(48.2 / 0.5) = 96.
    long n = std::lround((Master() - m_volume.fMinDb) / m_volume.fStepDb);
    if (n < 0) n = 0;
    if (n >= static_cast<long>(StepCount())) n = static_cast<long>(StepCount()) - 1;
    return static_cast<UINT>(n);
  }
  HRESULT Step(int nDirection, LPCGUID pguidEventContext) {
    HRESULT hr = Check();
    if (FAILED(hr)) return hr;
    long n = static_cast<long>(CurrentStep()) + nDirection;
    // At either end nothing is written and no callback fires.
    if (n < 0 || n >= static_cast<long>(StepCount())) return S_OK;  // already at the end
    // Step 97 gives -96 + 97 × 0.5 = -47.5 dB. The level is clamped to the maximum when the range
    // is not a whole number of steps. Every channel is set to it, so channel balance is not kept.
    float f = m_volume.fMinDb + static_cast<float>(n) * m_volume.fStepDb;
    if (f > m_volume.fMaxDb) f = m_volume.fMaxDb;
    return SetMasterVolumeLevel(f, pguidEventContext);
  }
  HRESULT WriteVolume(const float* af, LPCGUID pguidEventContext) {
    // The store is written before callbacks fire, and only a successful write broadcasts.
    LONG status = WriteLevels(m_volumeScope, af, m_volume.nChannels);
    if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(static_cast<DWORD>(status));
    BroadcastControlChange(m_volumeScope, pguidEventContext);
    return S_OK;
  }

  CRefCount m_refs;
  std::wstring m_strId;
  PartRecord m_volume{};
  ControlScope m_volumeScope;
  ControlScope m_muteScope;
  DWORD m_dwHardware = 0;
};

}  // namespace

// Links are read once, so the hardware parts chosen here stay fixed for this object's life. The
// call fails with E_NOTFOUND when the endpoint's key is gone.
HRESULT CreateEndpointVolume(const std::wstring& strId, IAudioEndpointVolume** ppVolume) {
  if (!ppVolume) return E_POINTER;
  *ppVolume = nullptr;
  EndpointPublication links;
  if (!ReadEndpointLinks(strId.c_str(), &links)) return E_NOTFOUND;
  auto* volume = new (std::nothrow) CEndpointVolume(strId, links);
  if (!volume) return E_OUTOFMEMORY;
  *ppVolume = volume;
  return S_OK;
}

}  // namespace mmdev
}  // namespace t32posix

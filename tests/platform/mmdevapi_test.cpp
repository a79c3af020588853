// The Core Audio stand-in as Windows behaves: the enumerator, collections, property
// stores, topology and endpoint volume serving the emulated device's endpoints, including
// how they fail; and the simulated Windows version.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "emulator/emu_endpoints.h"
#include "platform/posix/test_hooks.h"
#include "platform/win32.h"
#include "support/fresh_root.h"

namespace {

// Ptr holds one COM reference and releases it on scope exit. operator& and Out hand the address of
// the raw pointer to out parameters, and Out casts it for calls that take void**.
template <class T>
struct Ptr {
  T* p = nullptr;
  ~Ptr() {
    if (p) p->Release();
  }
  T** operator&() { return &p; }
  T* operator->() const { return p; }
  void** Out() { return reinterpret_cast<void**>(&p); }
};

class CoreAudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The endpoint description is built and published before the enumerator is created. The tests
    // later unplug, remove or re-publish the endpoints through m_desc.
    m_desc = t32emu::Ternix32Endpoints(0x3A2C, 0x0320);
    t32emu::PublishEndpoints(m_desc);
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    ASSERT_EQ(CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL, IID_IMMDeviceEnumerator, m_enum.Out()),
              S_OK);
  }
  // Device opens endpoint i of the description by its id. A failed ASSERT here ends only this
  // helper, not the calling test.
  void Device(size_t i, IMMDevice** pp) {
    std::wstring id = t32emu::EndpointId(m_desc, i);
    ASSERT_EQ(m_enum->GetDevice(id.c_str(), pp), S_OK);
  }
  // m_root is declared first, so it is constructed before, and destroyed after, the description
  // and the enumerator.
  t32test::FreshRoot m_root;
  t32emu::EndpointsDescription m_desc;
  Ptr<IMMDeviceEnumerator> m_enum;
};

TEST_F(CoreAudioTest, EnumeratesEndpointsByDirectionAndState) {
  Ptr<IMMDeviceCollection> all, render, capture;
  // A null out pointer gives E_POINTER. A flow of 3 lies outside eRender, eCapture and eAll, and
  // the state mask 0x10 has no defined DEVICE_STATE bit, so both give E_INVALIDARG.
  EXPECT_EQ(m_enum->EnumAudioEndpoints(eRender, DEVICE_STATE_ACTIVE, nullptr), E_POINTER);
  EXPECT_EQ(m_enum->EnumAudioEndpoints(static_cast<EDataFlow>(3), DEVICE_STATE_ACTIVE, &all), E_INVALIDARG);
  EXPECT_EQ(m_enum->EnumAudioEndpoints(eAll, 0x10, &all), E_INVALIDARG);
  ASSERT_EQ(m_enum->EnumAudioEndpoints(eAll, DEVICE_STATE_ACTIVE, &all), S_OK);
  ASSERT_EQ(m_enum->EnumAudioEndpoints(eRender, DEVICE_STATE_ACTIVE, &render), S_OK);
  ASSERT_EQ(m_enum->EnumAudioEndpoints(eCapture, DEVICE_STATE_ACTIVE, &capture), S_OK);
  UINT n = 0;
  all->GetCount(&n);
  // The total is 3: one render endpoint plus two capture endpoints.
  EXPECT_EQ(n, 3u);
  render->GetCount(&n);
  EXPECT_EQ(n, 1u);
  capture->GetCount(&n);
  EXPECT_EQ(n, 2u);
  Ptr<IMMDevice> device;
  // The render collection holds one item, so index 1 is out of range.
  EXPECT_EQ(render->Item(1, &device), E_INVALIDARG);
  EXPECT_EQ(render->Item(0, nullptr), E_POINTER);
  ASSERT_EQ(render->Item(0, &device), S_OK);
  LPWSTR pwszId = nullptr;
  ASSERT_EQ(device->GetId(&pwszId), S_OK);
  EXPECT_EQ(std::wstring(pwszId), t32emu::EndpointId(m_desc, 0));
  // GetId allocates the string with the COM task allocator, and the caller frees it.
  CoTaskMemFree(pwszId);
  Ptr<IMMEndpoint> endpoint;
  ASSERT_EQ(device->QueryInterface(IID_IMMEndpoint, endpoint.Out()), S_OK);
  // eFlow starts as eAll, so reading eRender proves that GetDataFlow wrote it.
  EDataFlow eFlow = eAll;
  endpoint->GetDataFlow(&eFlow);
  EXPECT_EQ(eFlow, eRender);

  // Unplugged endpoints are not present; a collection made before keeps them, but an
  // endpoint whose keys are gone can no longer be had from it.
  t32emu::SetEndpointsPlugged(m_desc, false);
  Ptr<IMMDeviceCollection> active, notPresent;
  ASSERT_EQ(m_enum->EnumAudioEndpoints(eAll, DEVICE_STATE_ACTIVE, &active), S_OK);
  active->GetCount(&n);
  EXPECT_EQ(n, 0u);
  ASSERT_EQ(m_enum->EnumAudioEndpoints(eAll, DEVICE_STATE_NOTPRESENT, &notPresent), S_OK);
  notPresent->GetCount(&n);
  EXPECT_EQ(n, 3u);
  DWORD dwState = 0;
  // The device obtained before unplugging reports the new state, so the state is read live.
  device->GetState(&dwState);
  EXPECT_EQ(dwState, static_cast<DWORD>(DEVICE_STATE_NOTPRESENT));
  Ptr<IAudioEndpointVolume> volume;
  EXPECT_EQ(device->Activate(IID_IAudioEndpointVolume, CLSCTX_ALL, nullptr, volume.Out()), AUDCLNT_E_DEVICE_INVALIDATED);
  // After removal, the collection made earlier can no longer produce its endpoint. Lookup by id
  // and the default endpoint fail with E_NOTFOUND as well.
  t32emu::RemoveEndpoints(m_desc);
  Ptr<IMMDevice> gone;
  EXPECT_EQ(render->Item(0, &gone), E_NOTFOUND);
  EXPECT_EQ(m_enum->GetDevice(t32emu::EndpointId(m_desc, 0).c_str(), &gone), E_NOTFOUND);
  Ptr<IMMDevice> def;
  EXPECT_EQ(m_enum->GetDefaultAudioEndpoint(eRender, eConsole, &def), E_NOTFOUND);
}

TEST_F(CoreAudioTest, PropertyStoresHoldTextNumbersAndBlobs) {
  Ptr<IMMDevice> device;
  Device(0, &device);
  Ptr<IPropertyStore> store;
  // 7 is none of the STGM access modes, so opening the store fails.
  EXPECT_EQ(device->OpenPropertyStore(7, &store), E_INVALIDARG);
  ASSERT_EQ(device->OpenPropertyStore(STGM_READ, &store), S_OK);
  PROPVARIANT pv;
  PropVariantInit(&pv);
  ASSERT_EQ(store->GetValue(PKEY_Device_FriendlyName, &pv), S_OK);
  ASSERT_EQ(pv.vt, VT_LPWSTR);
  EXPECT_STREQ(pv.pwszVal, L"Speakers (Ternix-32)");
  // Clearing frees the string and resets the variant to VT_EMPTY, so pv can be reused for the next
  // read.
  PropVariantClear(&pv);
  EXPECT_EQ(pv.vt, VT_EMPTY);
  ASSERT_EQ(store->GetValue(PKEY_AudioEndpoint_PhysicalSpeakers, &pv), S_OK);
  EXPECT_EQ(pv.vt, VT_UI4);
  EXPECT_EQ(pv.ulVal, 3u);
  ASSERT_EQ(store->GetValue(PKEY_AudioEngine_DeviceFormat, &pv), S_OK);
  ASSERT_EQ(pv.vt, VT_BLOB);
  EXPECT_EQ(pv.blob.cbSize, sizeof(WAVEFORMATEXTENSIBLE));
  PropVariantClear(&pv);
  PROPERTYKEY missing = {GUID_NULL, 77};
  // An unknown key is not an error: the read succeeds with an empty variant.
  ASSERT_EQ(store->GetValue(missing, &pv), S_OK);
  EXPECT_EQ(pv.vt, VT_EMPTY);
  EXPECT_EQ(store->GetValue(missing, nullptr), E_POINTER);
  DWORD nProps = 0;
  ASSERT_EQ(store->GetCount(&nProps), S_OK);
  EXPECT_EQ(nProps, 6u);

  // Written values reach every reader; a read-only store refuses writes.
  PROPVARIANT text;
  PropVariantInit(&text);
  text.vt = VT_LPWSTR;
  text.pwszVal = const_cast<LPWSTR>(L"Renamed");
  EXPECT_EQ(store->SetValue(PKEY_Device_FriendlyName, text), static_cast<HRESULT>(0x80030005));
  Ptr<IPropertyStore> writable;
  ASSERT_EQ(device->OpenPropertyStore(STGM_READWRITE, &writable), S_OK);
  ASSERT_EQ(writable->SetValue(PKEY_Device_FriendlyName, text), S_OK);
  PROPVARIANT other;
  PropVariantInit(&other);
  other.vt = VT_BOOL;
  // The value type must match the key's type, so VT_BOOL is refused for the text-valued name.
  EXPECT_EQ(writable->SetValue(PKEY_Device_FriendlyName, other), E_INVALIDARG);
  // The store opened read-only before the write sees the new name, so both stores share one value.
  ASSERT_EQ(store->GetValue(PKEY_Device_FriendlyName, &pv), S_OK);
  EXPECT_STREQ(pv.pwszVal, L"Renamed");
  PropVariantClear(&pv);
  // An unknown variant type cannot be cleared and is reported as DISP_E_BADVARTYPE.
  pv.vt = 0x7777;
  EXPECT_EQ(PropVariantClear(&pv), DISP_E_BADVARTYPE);
}

// The render endpoint's connector leads into the device: speakers <- DAC <- volume <- mute.
TEST_F(CoreAudioTest, TopologyLeadsFromTheEndpointIntoTheDevice) {
  Ptr<IMMDevice> device;
  Device(0, &device);
  Ptr<IDeviceTopology> topology;
  ASSERT_EQ(device->Activate(IID_IDeviceTopology, CLSCTX_ALL, nullptr, topology.Out()), S_OK);
  UINT n = 0;
  topology->GetConnectorCount(&n);
  EXPECT_EQ(n, 1u);
  Ptr<IConnector> connector, jack;
  EXPECT_EQ(topology->GetConnector(1, &connector), E_INVALIDARG);
  ASSERT_EQ(topology->GetConnector(0, &connector), S_OK);
  // eFlow starts as Out, so In can only come from GetDataFlow.
  DataFlow eFlow = Out;
  connector->GetDataFlow(&eFlow);
  EXPECT_EQ(eFlow, In);
  ASSERT_EQ(connector->GetConnectedTo(&jack), S_OK);
  Ptr<IPart> part;
  ASSERT_EQ(jack->QueryInterface(IID_IPart, part.Out()), S_OK);
  GUID guid;
  part->GetSubType(&guid);
  EXPECT_EQ(guid, KSNODETYPE_SPEAKER);
  Ptr<IPartsList> outgoing;
  // E_NOTFOUND stands for an empty outgoing list.
  EXPECT_EQ(part->EnumPartsOutgoing(&outgoing), E_NOTFOUND);  // nothing inside follows the jack
  Ptr<IConnector> back;
  ASSERT_EQ(jack->GetConnectedTo(&back), S_OK);

  std::vector<GUID> vPath;
  Ptr<IPart> current;
  // current takes its own reference to the jack, so that both current and part can release one.
  current.p = part.p;
  current.p->AddRef();
  // The walk takes the first incoming part each time and stops at the first part whose incoming
  // list cannot be had.
  for (;;) {
    Ptr<IPartsList> list;
    if (FAILED(current->EnumPartsIncoming(&list))) break;
    Ptr<IPart> next;
    ASSERT_EQ(list->GetPart(0, &next), S_OK);
    EXPECT_EQ(list->GetPart(1, nullptr), E_POINTER);
    next->GetSubType(&guid);
    vPath.push_back(guid);
    // After the swap, next holds the previous part, and its destructor releases it at the end of
    // the iteration.
    std::swap(current.p, next.p);
  }
  // Past the mute, the path continues into a SUM node and ends at a part of subtype
  // KSCATEGORY_AUDIO.
  std::vector<GUID> vExpected = {KSNODETYPE_DAC, KSNODETYPE_VOLUME, KSNODETYPE_MUTE, KSNODETYPE_SUM, KSCATEGORY_AUDIO};
  EXPECT_EQ(vPath, vExpected);
  Ptr<IAudioMute> mute;
  // The jack itself carries no mute control.
  EXPECT_EQ(part->Activate(CLSCTX_ALL, IID_IAudioMute, mute.Out()), E_NOINTERFACE);
}

TEST_F(CoreAudioTest, ControlsKeepTheirRangeAndInputs) {
  // topology outlives the block, so the adapter's topology stays usable after the device,
  // connectors and jack part are released.
  Ptr<IDeviceTopology> topology;
  {
    Ptr<IMMDevice> device;
    Device(1, &device);  // Line In
    Ptr<IDeviceTopology> endpointTopology;
    ASSERT_EQ(device->Activate(IID_IDeviceTopology, CLSCTX_ALL, nullptr, endpointTopology.Out()), S_OK);
    Ptr<IConnector> connector, jack;
    endpointTopology->GetConnector(0, &connector);
    ASSERT_EQ(connector->GetConnectedTo(&jack), S_OK);
    Ptr<IPart> part;
    jack->QueryInterface(IID_IPart, part.Out());
    // GetTopologyObject returns the topology that contains the jack, in which the parts are looked
    // up by id.
    ASSERT_EQ(part->GetTopologyObject(&topology), S_OK);
  }
  Ptr<IPart> volumePart, muxPart;
  ASSERT_EQ(topology->GetPartById(213, &volumePart), S_OK);
  EXPECT_EQ(topology->GetPartById(999, &muxPart), E_INVALIDARG);
  ASSERT_EQ(topology->GetPartById(220, &muxPart), S_OK);
  Ptr<IAudioVolumeLevel> volume;
  ASSERT_EQ(volumePart->Activate(CLSCTX_ALL, IID_IAudioVolumeLevel, volume.Out()), S_OK);
  float fMin, fMax, fStep, fLevel;
  // Channel 1 is valid and channel 2 lies past the last channel.
  ASSERT_EQ(volume->GetLevelRange(1, &fMin, &fMax, &fStep), S_OK);
  EXPECT_EQ(volume->GetLevelRange(2, &fMin, &fMax, &fStep), E_INVALIDARG);
  // 100 dB is above the range, so the level is clamped to fMax instead of failing.
  ASSERT_EQ(volume->SetLevel(0, 100.0f, nullptr), S_OK);  // set to the nearest limit
  volume->GetLevel(0, &fLevel);
  EXPECT_EQ(fLevel, fMax);
  Ptr<IAudioInputSelector> selector;
  ASSERT_EQ(muxPart->Activate(CLSCTX_ALL, IID_IAudioInputSelector, selector.Out()), S_OK);
  UINT nSelected = 0;
  selector->GetSelection(&nSelected);
  // The selector starts on input 213, the volume part found above.
  EXPECT_EQ(nSelected, 213u);
  EXPECT_EQ(selector->SetSelection(212, nullptr), E_INVALIDARG);  // not one of its inputs
  ASSERT_EQ(selector->SetSelection(217, nullptr), S_OK);
  selector->GetSelection(&nSelected);
  EXPECT_EQ(nSelected, 217u);
  // Unplugging invalidates control interfaces obtained earlier, for reads and writes alike.
  t32emu::SetEndpointsPlugged(m_desc, false);
  EXPECT_EQ(selector->GetSelection(&nSelected), AUDCLNT_E_DEVICE_INVALIDATED);
  EXPECT_EQ(volume->SetLevel(0, 0.0f, nullptr), AUDCLNT_E_DEVICE_INVALIDATED);
}

// Callbacks run on another thread with the data and event context of the change, for
// changes through the endpoint volume and through the part that carries it alike.
class CVolumeSink : public IAudioEndpointVolumeCallback {
 public:
  // The sink lives on the test's stack, so its reference counts are fixed numbers and Release
  // never deletes it.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** ppv) override {
    *ppv = this;
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  // OnNotify may run on another thread, so every field is written under m_lock and waiters are
  // woken afterwards. Contexts are appended in arrival order. m_fRight stays -1 when only one
  // channel is reported.
  HRESULT STDMETHODCALLTYPE OnNotify(PAUDIO_VOLUME_NOTIFICATION_DATA p) override {
    std::lock_guard<std::mutex> guard(m_lock);
    m_vContexts.push_back(p->guidEventContext);
    m_bMuted = p->bMuted;
    m_nChannels = p->nChannels;
    m_fMaster = p->fMasterVolume;
    m_fRight = p->nChannels > 1 ? p->afChannelVolumes[1] : -1;
    m_bOtherThread = std::this_thread::get_id() != m_caller;
    m_cv.notify_all();
    return S_OK;
  }
  // Wait blocks until n notifications have arrived or 5 seconds have passed, and returns whether
  // the count was reached.
  bool Wait(size_t n) {
    std::unique_lock<std::mutex> guard(m_lock);
    return m_cv.wait_for(guard, std::chrono::seconds(5), [&] { return m_vContexts.size() >= n; });
  }
  std::mutex m_lock;
  std::condition_variable m_cv;
  std::vector<GUID> m_vContexts;
  BOOL m_bMuted = FALSE;
  UINT m_nChannels = 0;
  float m_fMaster = -1, m_fRight = -1;
  bool m_bOtherThread = false;
  // m_caller is set at construction, on the test thread, for comparison with the thread that
  // delivers notifications.
  std::thread::id m_caller = std::this_thread::get_id();
};

TEST_F(CoreAudioTest, EndpointVolumeCallbacksCarryTheChange) {
  Ptr<IMMDevice> device;
  Device(0, &device);
  Ptr<IAudioEndpointVolume> volume;
  ASSERT_EQ(device->Activate(IID_IAudioEndpointVolume, CLSCTX_ALL, nullptr, volume.Out()), S_OK);
  CVolumeSink sink;
  EXPECT_EQ(volume->RegisterControlChangeNotify(nullptr), E_POINTER);
  ASSERT_EQ(volume->RegisterControlChangeNotify(&sink), S_OK);
  const GUID context = {0x11111111, 0x2222, 0x3333, {4, 4, 5, 5, 6, 6, 7, 7}};
  float fMin, fMax, fStep;
  volume->GetVolumeRange(&fMin, &fMax, &fStep);
  // A level one above the range's maximum is rejected.
  EXPECT_EQ(volume->SetMasterVolumeLevel(fMax + 1, &context), E_INVALIDARG);
  ASSERT_EQ(volume->SetMasterVolumeLevelScalar(0.5f, &context), S_OK);
  ASSERT_TRUE(sink.Wait(1));
  EXPECT_TRUE(sink.m_bOtherThread);
  EXPECT_EQ(sink.m_vContexts[0], context);
  // A scalar of 0.5 sets every channel, so the right channel reports 0.5 as well.
  EXPECT_EQ(sink.m_nChannels, 2u);
  EXPECT_FLOAT_EQ(sink.m_fMaster, 0.5f);
  EXPECT_FLOAT_EQ(sink.m_fRight, 0.5f);
  // The hardware mute part behind the endpoint is the endpoint's mute.
  DWORD dwHardware = 0;
  volume->QueryHardwareSupport(&dwHardware);
  EXPECT_EQ(dwHardware, static_cast<DWORD>(ENDPOINT_HARDWARE_SUPPORT_VOLUME | ENDPOINT_HARDWARE_SUPPORT_MUTE));
  Ptr<IDeviceTopology> topology;
  ASSERT_EQ(device->Activate(IID_IDeviceTopology, CLSCTX_ALL, nullptr, topology.Out()), S_OK);
  Ptr<IConnector> connector, jack;
  topology->GetConnector(0, &connector);
  connector->GetConnectedTo(&jack);
  Ptr<IPart> jackPart, mutePart;
  jack->QueryInterface(IID_IPart, jackPart.Out());
  Ptr<IDeviceTopology> adapter;
  jackPart->GetTopologyObject(&adapter);
  // Part 103 of the adapter topology is a mute control. Muting through it notifies the endpoint's
  // callback with GUID_NULL, since no context is passed.
  ASSERT_EQ(adapter->GetPartById(103, &mutePart), S_OK);
  Ptr<IAudioMute> mute;
  ASSERT_EQ(mutePart->Activate(CLSCTX_ALL, IID_IAudioMute, mute.Out()), S_OK);
  ASSERT_EQ(mute->SetMute(TRUE, nullptr), S_OK);
  ASSERT_TRUE(sink.Wait(2));
  EXPECT_EQ(sink.m_vContexts[1], GUID_NULL);
  EXPECT_TRUE(sink.m_bMuted);
  BOOL bMuted = FALSE;
  volume->GetMute(&bMuted);
  EXPECT_TRUE(bMuted);
  // The sink is unregistered while it still exists on the stack.
  ASSERT_EQ(volume->UnregisterControlChangeNotify(&sink), S_OK);
  t32emu::SetEndpointsPlugged(m_desc, false);
  float f;
  EXPECT_EQ(volume->GetMasterVolumeLevel(&f), AUDCLNT_E_DEVICE_INVALIDATED);
  EXPECT_EQ(volume->SetMute(FALSE, nullptr), AUDCLNT_E_DEVICE_INVALIDATED);
}

// An empty range is full scale and divides by nothing.
TEST_F(CoreAudioTest, EmptyVolumeRangeHasNoScalarDivision) {
  // The endpoints are removed, part 104's record is given a zero-width range at -10 dB with step
  // 0, and the endpoints are published again.
  t32emu::RemoveEndpoints(m_desc);
  t32posix::PartRecord* pPart = t32emu::FindPart(&m_desc, 104);
  pPart->fMinDb = pPart->fMaxDb = pPart->fInitialDb = -10.0f;
  pPart->fStepDb = 0;
  t32emu::PublishEndpoints(m_desc);
  Ptr<IMMDevice> device;
  Device(0, &device);
  Ptr<IAudioEndpointVolume> volume;
  ASSERT_EQ(device->Activate(IID_IAudioEndpointVolume, CLSCTX_ALL, nullptr, volume.Out()), S_OK);
  float f = -1;
  ASSERT_EQ(volume->GetMasterVolumeLevelScalar(&f), S_OK);
  // With min equal to max, the scalar reads as full scale (1.0) instead of dividing by a zero
  // range.
  EXPECT_EQ(f, 1.0f);
  ASSERT_EQ(volume->SetMasterVolumeLevelScalar(0.25f, nullptr), S_OK);
  volume->GetMasterVolumeLevel(&f);
  // Setting a scalar of 0.25 still leaves the only level there is, -10 dB.
  EXPECT_EQ(f, -10.0f);
  UINT nStep = 9, nCount = 9;
  ASSERT_EQ(volume->GetVolumeStepInfo(&nStep, &nCount), S_OK);
  // An empty range reports one step at index 0, and stepping up from it still succeeds.
  EXPECT_EQ(nCount, 1u);
  EXPECT_EQ(nStep, 0u);
  EXPECT_EQ(volume->VolumeStepUp(nullptr), S_OK);
}

// The simulated Windows: default 64-bit Windows 7 SP1 workstation; later versions report
// 6.2 unless the program claims them.
TEST(SimulatedWindowsTest, VersionAndProcessorFollowTheRootFolder) {
  t32test::FreshRoot root;
  OSVERSIONINFOEXA osvi;
  ZeroMemory(&osvi, sizeof(osvi));
  osvi.dwOSVersionInfoSize = sizeof(osvi);
  // The size field selects the extended layout. The cast matches the parameter type of
  // GetVersionExA.
  ASSERT_TRUE(GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&osvi)));
  EXPECT_EQ(osvi.dwMajorVersion, 6u);
  EXPECT_EQ(osvi.dwMinorVersion, 1u);
  EXPECT_EQ(osvi.dwBuildNumber, 7601u);
  EXPECT_STREQ(osvi.szCSDVersion, "Service Pack 1");
  EXPECT_EQ(osvi.wProductType, VER_NT_WORKSTATION);
  SYSTEM_INFO si;
  GetNativeSystemInfo(&si);
  EXPECT_EQ(si.wProcessorArchitecture, PROCESSOR_ARCHITECTURE_AMD64);

  t32posix::SimulatedWindows win;
  win.dwMajor = 10;
  win.dwMinor = 0;
  win.dwBuild = 19045;
  win.wArchitecture = PROCESSOR_ARCHITECTURE_INTEL;
  ASSERT_TRUE(t32posix::WriteSimulatedWindows(win));
  ASSERT_TRUE(GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&osvi)));
  // The simulated 10.0 is reported as 6.2 (6 * 10 + 2 = 62, build 9200) because the program does
  // not claim later versions.
  EXPECT_EQ(osvi.dwMajorVersion * 10 + osvi.dwMinorVersion, 62u);
  EXPECT_EQ(osvi.dwBuildNumber, 9200u);
  GetNativeSystemInfo(&si);
  EXPECT_EQ(si.wProcessorArchitecture, PROCESSOR_ARCHITECTURE_INTEL);
  // GetSystemInfo reports the process's own architecture, which the simulated value does not
  // change.
  GetSystemInfo(&si);  // the process itself stays what it is
  EXPECT_EQ(si.wProcessorArchitecture, PROCESSOR_ARCHITECTURE_AMD64);
  // Once the manifest claim is set, the simulated version and build are reported as written.
  win.bManifestClaimsLatest = true;
  t32posix::WriteSimulatedWindows(win);
  ASSERT_TRUE(GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&osvi)));
  EXPECT_EQ(osvi.dwMajorVersion, 10u);
  EXPECT_EQ(osvi.dwBuildNumber, 19045u);

  // Also by name from "kernel32.dll", as code that looks it up at run time finds it.
  HMODULE hKernel = LoadLibraryA("kernel32.dll");
  ASSERT_NE(hKernel, nullptr);
  // The function is also found by name through the loaded module, as code resolving it at run time
  // would look it up.
  EXPECT_NE(GetProcAddress(hKernel, "GetNativeSystemInfo"), nullptr);
  FreeLibrary(hKernel);
}

}  // namespace

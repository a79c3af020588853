// A root folder with the emulated device's endpoints published, a window for the panel's
// messages, and helpers to look at what the endpoints hold.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/device_table.h"
#include "control_panel/endpoints/endpoint_control.h"
#include "emulator/emu_endpoints.h"
#include "platform/posix/test_hooks.h"
#include "platform/win32.h"
#include "support/fresh_root.h"
#include "support/message_recorder.h"

namespace t32test {

// The fixture's device is the first entry of the device table, and Init passes these same IDs to
// the control.
constexpr WORD kVid = t32::kDeviceTable[0].wVendorId;
constexpr WORD kPid = t32::kDeviceTable[0].wProductId;

inline t32emu::EndpointsDescription DefaultEndpoints() { return t32emu::Ternix32Endpoints(kVid, kPid); }

class EndpointTest : public ::testing::Test {
 protected:
  // An ASSERT failing here ends SetUp early, so the test body does not run without a window.
  void SetUp() override {
    m_pRecorder = new CMessageRecorder("Ternix-32 Audio Control Panel");
    m_hWnd = m_pRecorder->Window();
    ASSERT_NE(m_hWnd, nullptr);
  }
  void TearDown() override {
    // Sets the endpoint failure hooks back before anything is deleted, so a failure injected by
    // one test does not reach the next one.
    t32posix::FailEndpointItemAfter(-1);
    t32posix::FailEndpointPropertyWrites(nullptr, 0);
    // The control goes before the recorder, whose window handle it was given.
    delete m_pControl;
    m_pControl = nullptr;
    delete m_pRecorder;
    m_pRecorder = nullptr;
  }
  void SetWindows(DWORD dwMajor, DWORD dwMinor, BYTE bProductType = 1, WORD wArchitecture = 9,
                  DWORD dwPlatform = 2, bool bClaimsLatest = false) {
    t32posix::SimulatedWindows win;
    win.dwMajor = dwMajor;
    win.dwMinor = dwMinor;
    win.bProductType = bProductType;
    win.wArchitecture = wArchitecture;
    win.dwPlatformId = dwPlatform;
    win.bManifestClaimsLatest = bClaimsLatest;
    ASSERT_TRUE(t32posix::WriteSimulatedWindows(win));
  }
  EndpointControl* Control() {
    // Made on first use and kept until TearDown; every helper in the fixture works on this one
    // control.
    if (!m_pControl) m_pControl = new EndpointControl(m_hWnd);
    return m_pControl;
  }
  // Init for the device table's first entry (interface 1).
  HRESULT Init(BOOL* pbRender = nullptr, BOOL* pbCapture = nullptr, BOOL* pbAsio = nullptr) {
    // Zeroed, so a caller reads 0 for any output that Init leaves unwritten.
    BOOL r = 0, c = 0, a = 0;
    HRESULT hr = Control()->Init(kVid, kPid, 1, &r, &c, &a);
    if (pbRender) *pbRender = r;
    if (pbCapture) *pbCapture = c;
    if (pbAsio) *pbAsio = a;
    return hr;
  }
  // Counts posts of one message to the panel's window.
  size_t Posts(UINT uMsg) const {
    size_t n = 0;
    for (const auto& post : m_pRecorder->Messages())
      if (post.hwnd == m_hWnd && post.uMsg == uMsg) ++n;
    return n;
  }
  std::vector<RecordedMessage> AllPosts() const { return m_pRecorder->Messages(); }
  // Endpoint state as another program sees it.
  WAVEFORMATEXTENSIBLE StoredFormat(const t32emu::EndpointsDescription& desc, size_t i, const PROPERTYKEY& key);

  FreshRoot m_root;
  CMessageRecorder* m_pRecorder = nullptr;
  HWND m_hWnd = nullptr;
  EndpointControl* m_pControl = nullptr;
};

inline WAVEFORMATEXTENSIBLE EndpointTest::StoredFormat(const t32emu::EndpointsDescription& desc, size_t i,
                                                       const PROPERTYKEY& key) {
  WAVEFORMATEXTENSIBLE wfx{};
  IMMDeviceEnumerator* pEnum = nullptr;
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  // Every failure along the way returns the zeroed format, so a caller cannot tell a missing value
  // from an all-zero one.
  if (FAILED(CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL, IID_IMMDeviceEnumerator,
                              reinterpret_cast<void**>(&pEnum))))
    return wfx;
  IMMDevice* pDevice = nullptr;
  std::wstring id = t32emu::EndpointId(desc, i);
  if (SUCCEEDED(pEnum->GetDevice(id.c_str(), &pDevice))) {
    IPropertyStore* pStore = nullptr;
    if (SUCCEEDED(pDevice->OpenPropertyStore(STGM_READ, &pStore))) {
      PROPVARIANT pv;
      PropVariantInit(&pv);
      // Only a blob is taken, cut to the struct's size; a shorter blob, say 18 bytes of plain
      // WAVEFORMATEX, fills the leading fields and leaves Samples, dwChannelMask and SubFormat
      // zero.
      if (SUCCEEDED(pStore->GetValue(key, &pv)) && pv.vt == VT_BLOB)
        std::memcpy(&wfx, pv.blob.pBlobData, std::min<size_t>(pv.blob.cbSize, sizeof(wfx)));
      // Clears the PROPVARIANT even when GetValue failed; PropVariantInit made that harmless.
      PropVariantClear(&pv);
      pStore->Release();
    }
    pDevice->Release();
  }
  pEnum->Release();
  return wfx;
}

}  // namespace t32test

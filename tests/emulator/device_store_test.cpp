// What the root folder keeps of its devices: a description built in code comes back whole,
// and a damaged state (cut short, overwritten, another layout, counts that lie) reads as no
// device, or as a device that cannot be plugged in, without harm to whoever reads it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "emulator/description_codec.h"
#include "emulator/device_store.h"
#include "emulator/emulated_device.h"
#include "emulator/system_device.h"
#include "support/fresh_root.h"

namespace {

using t32emu::DeviceDescription;

// A variant with every field away from its default.
DeviceDescription RichVariant() {
  DeviceDescription desc = t32emu::Ternix32Description();
  desc.wVendorId = 0x1234;
  desc.bInterface = 2;
  desc.strSerialNumber = "SN42";
  desc.strDeviceDesc.clear();
  t32emu::PinDescription& pin = desc.vFilters[0].vPins[0];
  pin.vwRefusedChannels = {2, 6};
  pin.vbRawDataRanges = {1, 2, 3};
  pin.vbRawMediums = {0, 0, 0, 0, 9};
  pin.instances = {3, 1};
  pin.strName.clear();
  desc.vFilters[0].vInterfaces[1].dwFlags = 0;
  desc.vFilters[0].vbRawNodes = {7, 7};
  desc.vFilters.push_back(desc.vFilters[0]);
  desc.vFilters[1].strReference = "second";
  desc.hid.bCapsReadable = false;
  desc.hid.nDetailSizeSkew = -3;
  desc.hid.vAnswers.push_back({false, 7, 250, {0xAA, 0xBB}});
  desc.eCaptureSource = t32emu::CaptureSource::kLoopback;
  desc.dClockSpeed = 0.0;
  desc.bRecord = false;
  desc.lCaptureSkewUs = -1500;
  desc.bPendingProperties = desc.bZeroSizeQuery = desc.bStall = true;
  desc.dwPropertyLatencyUs = 777;
  t32emu::AddRenderEndpoint(&desc.endpoints);
  t32emu::DropPart(&desc.endpoints, desc.endpoints.vParts[2].nLocalId);
  desc.endpoints.vEndpoints[0].strFriendlyName = L"Lautsprecher \u00e4";
  return desc;
}

TEST(DescriptionCodecTest, ADescriptionComesBackWhole) {
  const DeviceDescription desc = RichVariant();
  const std::vector<BYTE> vb = t32emu::EncodeDescription(desc);
  DeviceDescription back;
  ASSERT_TRUE(t32emu::DecodeDescription(vb.data(), vb.size(), &back));
  EXPECT_EQ(t32emu::EncodeDescription(back), vb);
  EXPECT_EQ(back.vFilters.size(), 2u);
  EXPECT_EQ(back.vFilters[0].vPins[0].vwRefusedChannels, std::vector<WORD>({2, 6}));
  EXPECT_EQ(back.hid.vAnswers.size(), 2u);
  EXPECT_EQ(back.hid.vAnswers[1].vbRawReport, std::vector<BYTE>({0xAA, 0xBB}));
  EXPECT_EQ(back.lCaptureSkewUs, -1500);
  EXPECT_EQ(back.endpoints.vEndpoints.size(), 4u);
  EXPECT_EQ(back.endpoints.vEndpoints[0].strFriendlyName, L"Lautsprecher \u00e4");
  EXPECT_EQ(back.endpoints.vParts.size(), desc.endpoints.vParts.size());
}

// Every cut, and every byte changed, of a real description: a cut never decodes, a change
// decodes or not, and nothing reads outside the bytes (AddressSanitizer watches).
TEST(DescriptionCodecTest, DamagedBytesNeverDecodeIntoHarm) {
  const std::vector<BYTE> vb = t32emu::EncodeDescription(RichVariant());
  DeviceDescription out;
  for (size_t cb = 0; cb < vb.size(); ++cb) {
    std::vector<BYTE> cut(vb.begin(), vb.begin() + cb);  // its own allocation: overreads show
    ASSERT_FALSE(t32emu::DecodeDescription(cut.data(), cut.size(), &out)) << cb;
  }
  for (size_t i = 0; i < vb.size(); ++i)
    for (BYTE b : {BYTE(vb[i] ^ 0xFF)}) {
      std::vector<BYTE> changed = vb;
      changed[i] = b;
      t32emu::DecodeDescription(changed.data(), changed.size(), &out);
    }
  std::vector<BYTE> longer = vb;
  longer.push_back(0);
  EXPECT_FALSE(t32emu::DecodeDescription(longer.data(), longer.size(), &out)) << "bytes after the end";
  EXPECT_FALSE(t32emu::DecodeDescription(nullptr, 0, &out));
}

class DeviceStoreTest : public ::testing::Test {
 protected:
  void WriteState(const std::vector<BYTE>& vb) {
    std::ofstream file(t32emu::DeviceStatePath(), std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(vb.data()), static_cast<std::streamsize>(vb.size()));
  }
  // KS audio interfaces this process lists.
  static int AudioInterfaces() {
    HDEVINFO hSet = SetupDiGetClassDevsA(&KSCATEGORY_AUDIO, nullptr, nullptr, DIGCF_DEVICEINTERFACE | DIGCF_PRESENT);
    SP_DEVICE_INTERFACE_DATA data = {sizeof(data), {}, 0, 0};
    int n = 0;
    while (SetupDiEnumDeviceInterfaces(hSet, nullptr, &KSCATEGORY_AUDIO, n, &data)) ++n;
    SetupDiDestroyDeviceInfoList(hSet);
    return n;
  }
  t32test::FreshRoot m_root;
};

// A plugged-in device, then its state damaged in the ways a file can be: each reads as no
// device plugged in (this process pulls its instance out), and the next good state plugs
// it in again.
TEST_F(DeviceStoreTest, ADamagedStateIsNoDevice) {
  std::vector<t32emu::StoredDevice> vGood(1);
  vGood[0].dwId = 1;
  vGood[0].bPlugged = true;
  vGood[0].ulPlugIn = 1;
  vGood[0].vbDescription = t32emu::EncodeDescription(t32emu::Ternix32Description());
  const std::vector<BYTE> good = t32emu::EncodeStoredDevices(vGood);
  auto At = [&](size_t i, DWORD dw) {
    std::vector<BYTE> vb = good;
    std::memcpy(&vb[i], &dw, 4);
    return vb;
  };
  std::vector<BYTE> flipped = good;
  flipped[good.size() - 40] ^= 1;  // inside the description: its checksum no longer holds
  const struct {
    const char* pszWhat;
    std::vector<BYTE> vb;
    size_t nListed;  // devices the root folder lists
  } cases[] = {
      {"empty", {}, 0},
      {"cut in the header", std::vector<BYTE>(good.begin(), good.begin() + 10), 0},
      {"cut in the description", std::vector<BYTE>(good.begin(), good.end() - 1), 0},
      {"another magic", At(0, 0x12345678), 0},
      {"another version", At(4, 2), 0},
      {"a count beyond the limit", At(8, 0x7FFFFFFF), 0},
      {"a description size beyond the bytes", At(24, 0x00100000), 0},
      {"device number 0", At(12, 0), 0},
      {"a plug state other than 0 or 1", At(16, 5), 0},
      {"a description changed inside", flipped, 1},
  };
  for (int nPass = 0; nPass < 2; ++nPass)
    for (const auto& c : cases) {
      WriteState(good);
      ASSERT_EQ(AudioInterfaces(), 1) << c.pszWhat;
      WriteState(c.vb);
      EXPECT_EQ(t32emu::ReadStoredDevices().size(), c.nListed) << c.pszWhat;
      EXPECT_EQ(AudioInterfaces(), 0) << c.pszWhat;
      EXPECT_FALSE(t32emu::PlugDevice(1)) << c.pszWhat;
    }
  // A device whose description is damaged stays unpluggable until it gets a new one.
  WriteState(flipped);
  auto existing = t32emu::CEmulatedDevice::Open(1);
  ASSERT_NE(existing, nullptr);
  EXPECT_FALSE(existing->IsPlugged());
  EXPECT_TRUE(t32emu::StoreDescription(1, t32emu::Ternix32Description()));
  EXPECT_TRUE(t32emu::PlugDevice(1));
  EXPECT_EQ(AudioInterfaces(), 1);
  EXPECT_TRUE(t32emu::RemoveDevice(1));
  EXPECT_EQ(AudioInterfaces(), 0);
  EXPECT_TRUE(t32emu::ReadStoredDevices().empty());
}

}  // namespace

// The driver object through its factory: identity, states and what they publish, the
// queries hosts make before streaming, and the settings it takes and leaves.
#include <cstring>
#include <string>
#include <vector>

#include "common/settings_store.h"
#include "driver_fixture.h"

namespace drvtest {
namespace {

using t32asio::CAsioClsFactory;

// The factory is driven through its non-delegating methods directly. Asked for the driver's class
// identifier as an interface, it answers E_FAIL and nulls the out pointer. LockServer moves the
// module's lock count up and back down. After its last release, the object count is back where it
// started.
TEST_F(DriverTest, FactoryAnswersOnlyItsInterfacesAndLeavesNothingAlive) {
  const LONG before = t32asio::ObjectCount();
  auto* factory = new CAsioClsFactory(nullptr, m_clsid);
  factory->NonDelegatingAddRef();
  // Seeded with a non-null value so the expectation below proves the failing call wrote null
  // rather than leaving the pointer alone.
  void* p = reinterpret_cast<void*>(1);
  EXPECT_EQ(factory->NonDelegatingQueryInterface(m_clsid, &p), E_FAIL);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(factory->LockServer(TRUE), S_OK);
  EXPECT_EQ(t32asio::LockCount(), 1);
  EXPECT_EQ(factory->LockServer(FALSE), S_OK);
  factory->NonDelegatingRelease();
  EXPECT_EQ(t32asio::ObjectCount(), before);
}

// No Plug() here, so no device is present. Create must fail, write null over the seeded pointer,
// and leave no object counted.
TEST_F(DriverTest, AbsentDeviceGivesNoObjectAndLeavesTheCountsAlone) {
  const LONG before = t32asio::ObjectCount();
  IASIO* driver = reinterpret_cast<IASIO*>(1);
  EXPECT_EQ(Create(&driver), E_FAIL);
  EXPECT_EQ(driver, nullptr);
  EXPECT_EQ(t32asio::ObjectCount(), before);
}

TEST_F(DriverTest, PresentDeviceIsClaimedNamedAndAnsweredUnderItsClassIdentifier) {
  Plug();
  // Taken before Create so the test can see the object add one timer-period request for its
  // lifetime and drop it again on final release.
  const int periods = t32posix::TimerPeriodRequests();
  IASIO* driver = nullptr;
  ASSERT_EQ(Create(&driver), S_OK);
  EXPECT_EQ(t32posix::TimerPeriodRequests(), periods + 1);  // 1 ms for the object's life
  ASSERT_NE(driver, nullptr);
  ASSERT_TRUE(m_block.OpenExisting());
  // DriverState is 1 after creation. Elsewhere in these tests it is 2 after init, 3 with buffers
  // and 4 while running.
  EXPECT_EQ(m_block.Block()->DriverState, 1u);
  EXPECT_TRUE(m_block.IsOwnedBy(m_clsid));
  EXPECT_STRNE(m_block.Block()->DeviceName, "");

  void* p = nullptr;
  // QueryInterface adds a reference, so it is released at once; otherwise ReleaseDriver would not
  // report a count of zero below.
  EXPECT_EQ(driver->QueryInterface(IID_IUnknown, &p), S_OK);
  static_cast<IUnknown*>(p)->Release();
  EXPECT_EQ(driver->QueryInterface(IID_IClassFactory, &p), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(driver->getDriverVersion(), 2);

  // Final release also gives up the claim on the block: state 0 and a null owner class identifier.
  EXPECT_EQ(ReleaseDriver(), 0u);
  EXPECT_EQ(t32posix::TimerPeriodRequests(), periods);
  EXPECT_EQ(m_block.Block()->DriverState, 0u);
  EXPECT_TRUE(IsEqualGUID(m_block.Block()->OwnerClsid, GUID_NULL));
}

// With 48000 Hz and no buffer setting in the key, init publishes the rate, the masks and
// SettingsLoaded to the block the panel already holds.
TEST_F(DriverTest, InitPublishesTheDeviceAndBufferQueriesFollowTheRate) {
  Plug();
  SetUserDword(t32::kValueSampleRate, 48000);
  ASSERT_TRUE(m_block.OpenOrCreate(nullptr));  // the panel holds the block: settings load at init
  IASIO* driver = CreateInitialized();
  ASSERT_NE(driver, nullptr);
  const t32::StatusBlock* block = m_block.Block();
  EXPECT_EQ(block->DriverState, 2u);
  EXPECT_EQ(block->CurrentSampleRate, 48000u);
  // Below, 100 matches the 10 ms preferred size: 480 frames at 48000 Hz.
  EXPECT_EQ(block->CurrentBuffer, 100u);
  EXPECT_EQ(block->SupportedRateMask, 0x1Fu);
  EXPECT_EQ(block->SupportedWidthMask, 0x0Eu);
  EXPECT_EQ(block->SettingsLoaded, 1u);

  LONG in = 0, out = 0;
  EXPECT_EQ(driver->getChannels(&in, &out), ASE_OK);
  EXPECT_EQ(in, 2);
  EXPECT_EQ(out, 2);
  // Null out pointers are tolerated and still return ASE_OK; the same holds for getLatencies
  // further down.
  EXPECT_EQ(driver->getChannels(nullptr, nullptr), ASE_OK);
  LONG minSize, maxSize, preferred, granularity;
  EXPECT_EQ(driver->getBufferSize(&minSize, &maxSize, &preferred, &granularity), ASE_OK);
  // At 48000 Hz these sizes are 2 ms (96), 600 ms (28800), 10 ms (480) and a 1 ms step (48).
  EXPECT_EQ(minSize, 96);
  EXPECT_EQ(maxSize, 28800);
  EXPECT_EQ(preferred, 480);
  EXPECT_EQ(granularity, 48);
  LONG inLatency = 0, outLatency = 0;
  EXPECT_EQ(driver->getLatencies(&inLatency, &outLatency), ASE_OK);
  EXPECT_EQ(inLatency, 480);
  EXPECT_EQ(outLatency, 480);
  EXPECT_EQ(driver->getLatencies(nullptr, nullptr), ASE_OK);

  ASIOSampleRate rate = 0;
  EXPECT_EQ(driver->getSampleRate(&rate), ASE_OK);
  EXPECT_EQ(rate, 48000.0);
  // The preferred size follows the new rate: 10 ms at 44100 Hz is 441 frames. The reported latency
  // becomes 440, so latency is not simply the preferred size.
  EXPECT_EQ(driver->setSampleRate(44100.0), ASE_OK);
  EXPECT_EQ(driver->getBufferSize(nullptr, nullptr, &preferred, nullptr), ASE_OK);
  EXPECT_EQ(preferred, 441);
  EXPECT_EQ(driver->getLatencies(&inLatency, &outLatency), ASE_OK);
  EXPECT_EQ(inLatency, 440);
  EXPECT_EQ(block->CurrentSampleRate, 44100u);
  ReleaseDriver();
}

// Each case sets the key and then builds a fresh driver, because the key is read at init.
TEST_F(DriverTest, PreferencesFromTheBlockAndTheirFallbacks) {
  Plug();
  const struct {
    DWORD bufferSize;  // tenths of a millisecond in the settings key
    DWORD bits;
    // At 48000 Hz, 55 tenths of a millisecond is 5.5 ms, which gives 264 frames; 100 gives 480.
    LONG preferredAt48k;
    ASIOSampleType type;
  } cases[] = {
      {55, 16, 264, ASIOSTInt16LSB},   // 5.5 ms
      {100, 20, 480, ASIOSTInt32LSB},  // a depth the device lacks: the widest it has
      {100, 24, 480, ASIOSTInt24LSB},
  };
  // Each iteration fully releases the driver, so one case's block and settings never carry into
  // the next.
  for (const auto& c : cases) {
    SetUserDword(t32::kValueSampleRate, 48000);
    SetUserDword(t32::kValueBufferSize, c.bufferSize);
    SetUserDword(t32::kValueBitsPerSample, c.bits);
    IASIO* driver = CreateInitialized();  // creates the block and loads the key into it
    ASSERT_NE(driver, nullptr);
    LONG preferred = 0;
    EXPECT_EQ(driver->getBufferSize(nullptr, nullptr, &preferred, nullptr), ASE_OK);
    EXPECT_EQ(preferred, c.preferredAt48k) << c.bufferSize;
    ASIOChannelInfo info{};
    info.channel = 0;
    info.isInput = ASIOFalse;
    EXPECT_EQ(driver->getChannelInfo(&info), ASE_OK);
    EXPECT_EQ(info.type, c.type) << c.bits;
    ReleaseDriver();
  }
}

// With no rate in the key, the driver picks 32000 Hz, the lowest rate. At release it writes back
// the rate it ended with but no buffer size.
TEST_F(DriverTest, WithoutSettingsKeyTheLowestRateAndOnlySampleRateIsSavedAtTheEnd) {
  Plug();
  IASIO* driver = CreateInitialized();
  ASSERT_NE(driver, nullptr);
  ASIOSampleRate rate = 0;
  EXPECT_EQ(driver->getSampleRate(&rate), ASE_OK);
  EXPECT_EQ(rate, 32000.0);
  EXPECT_EQ(driver->setSampleRate(96000.0), ASE_OK);
  ReleaseDriver();
  // The key is read only after ReleaseDriver, because the rate is written when the object goes.
  HKEY hKey;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, t32::kAsioDriverKey, 0, KEY_READ, &hKey), ERROR_SUCCESS);
  DWORD value = 0;
  EXPECT_TRUE(t32::ReadDwordSetting(hKey, t32::kValueSampleRate, &value));
  EXPECT_EQ(value, 96000u);
  EXPECT_FALSE(t32::ReadDwordSetting(hKey, t32::kValueBufferSize, &value));
  RegCloseKey(hKey);
}

// canSampleRate refuses unsupported, negative and huge rates with ASE_NotPresent. It accepts
// 2822400 Hz, the DSD rate used throughout these tests.
TEST_F(DriverTest, RatesClocksAndOptionalSelectors) {
  Plug();
  IASIO* driver = CreateInitialized();
  ASSERT_NE(driver, nullptr);
  const struct {
    double rate;
    ASIOError expected;
  } rates[] = {{48000.0, ASE_OK}, {96000.0, ASE_OK}, {192000.0, ASE_NotPresent}, {22050.0, ASE_NotPresent},
               {-1.0, ASE_NotPresent}, {1e300, ASE_NotPresent}, {2822400.0, ASE_OK}};
  for (const auto& r : rates) EXPECT_EQ(driver->canSampleRate(r.rate), r.expected) << r.rate;

  ASSERT_TRUE(m_block.OpenExisting());
  m_block.Block()->SupportedWidthMask = 0x06;  // no 32-bit: no DSD
  // The DSD rate is now answered with ASE_NoClock rather than ASE_NotPresent, because it depends
  // on the 32-bit width. The mask is put back at once for the rest of the test.
  EXPECT_EQ(driver->canSampleRate(2822400.0), ASE_NoClock);
  m_block.Block()->SupportedWidthMask = 0x0E;

  ASIOClockSource clocks[2];
  // Filling with 0x55 makes any field the driver writes detectable. A count of 0 offers no room,
  // yet the driver still reports its one source.
  std::memset(clocks, 0x55, sizeof(clocks));
  LONG count = 0;
  EXPECT_EQ(driver->getClockSources(clocks, &count), ASE_OK);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(clocks[0].index, 0x55555555);  // nothing filled when the host offered no room
  count = 2;
  EXPECT_EQ(driver->getClockSources(clocks, &count), ASE_OK);
  EXPECT_EQ(count, 1);
  EXPECT_STREQ(clocks[0].name, "Internal");
  EXPECT_EQ(clocks[0].isCurrentSource, ASIOTrue);
  EXPECT_EQ(clocks[0].associatedChannel, -1);
  EXPECT_EQ(driver->setClockSource(1), ASE_OK);
  EXPECT_EQ(driver->setClockSource(2), ASE_NotPresent);

  ASIOIoFormat format;
  std::memset(&format, 0, sizeof(format));
  const struct {
    LONG selector;
    ASIOError expected;
  } selectors[] = {{kAsioEnableTimeCodeRead, ASE_NotPresent}, {kAsioSetInputMonitor, ASE_NotPresent},
                   {kAsioCanInputMonitor, ASE_NotPresent},    {kAsioCanTimeInfo, ASE_SUCCESS},
                   {kAsioCanTimeCode, ASE_NotPresent},        {kAsioCanOutputMeter, ASE_NotPresent},
                   {kAsioOptionalOne, ASE_InvalidParameter},  {kAsioCanDoIoFormat, ASE_SUCCESS},
                   {kAsioSetIoFormat, ASE_InvalidParameter} /* null format */};
  // Only kAsioCanDoIoFormat is passed a format. kAsioSetIoFormat with a null format must be
  // refused as an invalid parameter.
  for (const auto& s : selectors)
    EXPECT_EQ(driver->future(s.selector, s.selector == kAsioCanDoIoFormat ? &format : nullptr), s.expected)
        << s.selector;
  // An unknown format type is refused, and the driver writes kASIOFormatInvalid back into the
  // host's struct. The DSD type is then accepted and read back through kAsioGetIoFormat.
  format.FormatType = 5;
  EXPECT_EQ(driver->future(kAsioSetIoFormat, &format), ASE_NotPresent);
  EXPECT_EQ(format.FormatType, kASIOFormatInvalid);
  format.FormatType = kASIODSDFormat;
  EXPECT_EQ(driver->future(kAsioSetIoFormat, &format), ASE_SUCCESS);
  format.FormatType = 0;
  EXPECT_EQ(driver->future(kAsioGetIoFormat, &format), ASE_SUCCESS);
  EXPECT_EQ(format.FormatType, kASIODSDFormat);
  ReleaseDriver();
}

// With the device's friendly name cleared, channel names are built from the filter's name plus a
// direction and side suffix. Channels outside 0..1, including -1, are refused.
TEST_F(DriverTest, ChannelInfoNamesTypesAndRange) {
  t32emu::DeviceDescription desc = t32emu::Ternix32Description();
  desc.strFriendlyName.clear();
  for (auto& filter : desc.vFilters) filter.strFriendlyName = "Ternix32";
  Plug(20.0, desc);
  IASIO* driver = CreateInitialized();
  ASSERT_NE(driver, nullptr);
  const struct {
    ASIOBool isInput;
    LONG channel;
    ASIOError expected;
    const char* name;
  } cases[] = {{ASIOFalse, 0, ASE_OK, "Ternix32_OUT_L"}, {ASIOFalse, 1, ASE_OK, "Ternix32_OUT_R"},
               {ASIOTrue, 0, ASE_OK, "Ternix32_IN_L"},   {ASIOTrue, 1, ASE_OK, "Ternix32_IN_R"},
               {ASIOFalse, 2, ASE_InvalidParameter, ""}, {ASIOTrue, -1, ASE_InvalidParameter, ""}};
  for (const auto& c : cases) {
    ASIOChannelInfo info{};
    info.channel = c.channel;
    info.isInput = c.isInput;
    EXPECT_EQ(driver->getChannelInfo(&info), c.expected) << c.name;
    if (c.expected != ASE_OK) continue;
    EXPECT_STREQ(info.name, c.name);
    EXPECT_EQ(info.isActive, ASIOFalse);  // no buffers yet
  }
  EXPECT_EQ(driver->getChannelInfo(nullptr), ASE_InvalidParameter);

  // DSD: every channel is one-bit, and asking switches the driver to 32 bits.
  ASSERT_EQ(driver->setSampleRate(2822400.0), ASE_OK);
  ASIOSampleRate rate = 0;
  EXPECT_EQ(driver->getSampleRate(&rate), ASE_OK);
  EXPECT_EQ(rate, 2822400.0);
  LONG minSize, maxSize, preferred, granularity;
  EXPECT_EQ(driver->getBufferSize(&minSize, &maxSize, &preferred, &granularity), ASE_OK);
  // At 2822400 Hz, 28224 samples is 10 ms and 282240 is 100 ms. The step equals the minimum, so
  // only multiples of 10 ms are offered.
  EXPECT_EQ(minSize, 28224);
  EXPECT_EQ(maxSize, 282240);
  EXPECT_EQ(preferred, 28224);
  EXPECT_EQ(granularity, 28224);
  ASIOChannelInfo info{};
  // A zeroed info asks for output channel 0. In DSD mode this query moves the driver to 32 bits,
  // which the block shows below.
  EXPECT_EQ(driver->getChannelInfo(&info), ASE_OK);
  EXPECT_EQ(info.type, ASIOSTDSDInt8MSB1);
  ASSERT_TRUE(m_block.OpenExisting());
  EXPECT_EQ(m_block.Block()->CurrentBits, 32u);
  // The device runs DSD as 88200 Hz PCM, one frame per 32 one-bit samples, so 2822400 / 32 =
  // 88200.
  EXPECT_EQ(m_block.Block()->CurrentSampleRate, 88200u);
  ReleaseDriver();
}

// A device name longer than the host's 32-byte fields is cut; channel names keep their
// "_OUT_L"-style suffix whole, so the channels stay apart.
TEST_F(DriverTest, LongDeviceNamesAreCutBeforeTheChannelSuffix) {
  // This name is 47 characters; the host's fields hold 31 characters plus the terminator.
  const std::string longName = "Ternix-32 Audio Interface with a very long name";
  t32emu::DeviceDescription desc = t32emu::Ternix32Description();
  desc.strFriendlyName.clear();
  for (auto& filter : desc.vFilters) filter.strFriendlyName = longName;
  Plug(20.0, desc);
  IASIO* driver = CreateInitialized();
  ASSERT_NE(driver, nullptr);
  char name[40];
  // Filling with 'x' ensures the comparison below only passes if the driver wrote a terminator
  // within the first 32 bytes.
  std::memset(name, 'x', sizeof(name));
  driver->getDriverName(name);
  EXPECT_EQ(std::string(name), longName.substr(0, 31));
  const struct {
    ASIOBool isInput;
    LONG channel;
    const char* suffix;
  } cases[] = {{ASIOFalse, 0, "_OUT_L"}, {ASIOFalse, 1, "_OUT_R"}, {ASIOTrue, 0, "_IN_L"}, {ASIOTrue, 1, "_IN_R"}};
  for (const auto& c : cases) {
    ASIOChannelInfo info{};
    info.channel = c.channel;
    info.isInput = c.isInput;
    ASSERT_EQ(driver->getChannelInfo(&info), ASE_OK);
    // For "_OUT_L" (6 characters), the first 25 characters of the name are kept, so the result is
    // exactly 31 characters.
    EXPECT_EQ(std::string(info.name), longName.substr(0, 31 - std::strlen(c.suffix)) + c.suffix);
  }
  ReleaseDriver();
}

TEST_F(DriverTest, NullHostPointersNeverCrash) {
  Plug();
  IASIO* driver = CreateInitialized();
  ASSERT_NE(driver, nullptr);
  driver->getDriverName(nullptr);
  driver->getErrorMessage(nullptr);
  EXPECT_EQ(driver->getSampleRate(nullptr), ASE_OK);
  // With both pointers null the call is refused. With a count but no array it returns ASE_OK,
  // because a count of 1 offered with no array is not written through.
  EXPECT_EQ(driver->getClockSources(nullptr, nullptr), ASE_InvalidParameter);
  LONG count = 1;
  EXPECT_EQ(driver->getClockSources(nullptr, &count), ASE_OK);
  EXPECT_EQ(driver->getSamplePosition(nullptr, nullptr), ASE_OK);
  // A null info array is refused whether or not callbacks are given.
  EXPECT_EQ(driver->createBuffers(nullptr, 2, 256, nullptr), ASE_InvalidParameter);
  ASIOCallbacks callbacks = TestCallbacks();
  EXPECT_EQ(driver->createBuffers(nullptr, 2, 256, &callbacks), ASE_InvalidParameter);
  char name[32];
  std::memset(name, 'x', sizeof(name));
  driver->getErrorMessage(name);
  EXPECT_EQ(name[0], 'x');  // no text, the host's buffer untouched
  driver->getDriverName(name);
  // However long the device name, getDriverName stays within the host's 32-byte field.
  EXPECT_LT(std::strlen(name), 32u);
  ReleaseDriver();
}

// controlPanel starts the panel from the "ASIOCPL" folder or, when that value cannot be
// read, from the folder the driver module was loaded from; a running panel is asked to come
// to the front through the block.
TEST_F(DriverTest, ControlPanelStartsThePanelOrBringsItToTheFront) {
  Plug();
  IASIO* driver = CreateInitialized();
  ASSERT_NE(driver, nullptr);
  ASSERT_TRUE(m_block.OpenExisting());
  char modulePath[MAX_PATH];
  const DWORD n = GetModuleFileNameA(t32asio::ModuleInstance(), modulePath, MAX_PATH);
  ASSERT_GT(n, 0u);
  std::string moduleFolder(modulePath, n);
  // The folder is kept with its trailing separator, so the panel's file name can be appended
  // directly.
  moduleFolder.resize(moduleFolder.find_last_of("\\/") + 1);

  const struct {
    const char* folder;  // "ASIOCPL", or null for none
    std::string started;
  } cases[] = {{nullptr, moduleFolder + "Ternix32ACPL.exe"},
               {"", moduleFolder + "Ternix32ACPL.exe"},
               {"C:\\Program Files\\Ternix32\\", "C:\\Program Files\\Ternix32\\Ternix32ACPL.exe"}};
  // Cases run in order and the key value persists between them. The first case leaves the value
  // unset, the second sets it empty, and the third names a folder.
  for (const auto& c : cases) {
    if (c.folder) {
      HKEY hKey;
      ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, t32::kAsioDriverKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey,
                                nullptr),
                ERROR_SUCCESS);
      RegSetValueExA(hKey, t32::kValueAsioCpl, 0, REG_SZ, reinterpret_cast<const BYTE*>(c.folder),
                     static_cast<DWORD>(std::strlen(c.folder) + 1));
      RegCloseKey(hKey);
    }
    t32posix::ClearLaunchLog();
    // Changed is cleared first, so the check below shows that starting a new panel does not signal
    // through the block.
    m_block.Block()->Changed = 0;
    EXPECT_EQ(driver->controlPanel(), ASE_OK);
    const std::vector<t32posix::LaunchRecord> launches = t32posix::LaunchLog();
    ASSERT_EQ(launches.size(), 1u) << c.started;
    EXPECT_EQ(launches[0].strVerb, "open");
    EXPECT_EQ(launches[0].strFile, c.started);
    EXPECT_EQ(m_block.Block()->ShowPanel, 0u);  // no panel window came up
    EXPECT_EQ(m_block.Block()->Changed, 0u);
  }

  // A window with the panel's title counts as a running panel. controlPanel then launches nothing
  // and raises ShowPanel and Changed instead.
  HWND hPanel = t32posix::RegisterTestWindow(t32::kPanelWindowTitle);
  ASSERT_NE(hPanel, nullptr);
  t32posix::ClearLaunchLog();
  EXPECT_EQ(driver->controlPanel(), ASE_OK);
  EXPECT_TRUE(t32posix::LaunchLog().empty());
  EXPECT_EQ(m_block.Block()->ShowPanel, 1u);
  EXPECT_EQ(m_block.Block()->Changed, 1u);
  t32posix::UnregisterTestWindow(hPanel);
  ReleaseDriver();
}

// Before buffers exist, stop, start and outputReady all return ASE_OK yet leave the driver in
// state 2.
TEST_F(DriverTest, TransportCallsInTheWrongStateChangeNothing) {
  Plug();
  IASIO* driver = CreateInitialized();
  ASSERT_NE(driver, nullptr);
  EXPECT_EQ(driver->stop(), ASE_OK);
  EXPECT_EQ(driver->start(), ASE_OK);
  EXPECT_EQ(driver->outputReady(), ASE_OK);
  ASSERT_TRUE(m_block.OpenExisting());
  EXPECT_EQ(m_block.Block()->DriverState, 2u);
  ReleaseDriver();
}

}  // namespace
}  // namespace drvtest

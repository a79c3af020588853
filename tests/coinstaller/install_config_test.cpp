// Reading the package configuration: lists from their end, the two-key rule, which values
// each step makes required, and values of the wrong type or size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "coinstaller/install_config.h"
#include "registry_fixture.h"
#include "support/fresh_root.h"

namespace {

using t32test::SetDword;
using t32test::SetText;

const char kKey[] = "SOFTWARE\\HALVERON\\Ternix32";
// The twin under Wow6432Node supplies values the main key lacks.
const char kTwin[] = "SOFTWARE\\Wow6432Node\\HALVERON\\Ternix32";

// nCount starts at -1, so a failing read is checked to have reset it to 0. The entries come back
// in the order ReadListValue stores them, last entry first.
std::vector<std::string> List(const char* pszValue, HRESULT* phr = nullptr, DWORD cbMax = kMaxText) {
  ListEntries entries;
  int nCount = -1;
  HRESULT hr = ReadListValue(kKey, pszValue, &entries, &nCount, cbMax);
  if (phr) *phr = hr;
  std::vector<std::string> v;
  for (int i = 0; i < nCount; ++i) v.push_back(entries[i]);
  if (FAILED(hr)) {
    EXPECT_EQ(nCount, 0);
  }
  return v;
}

class InstallConfig : public ::testing::Test {
 protected:
  t32test::FreshRoot m_root;
};

TEST_F(InstallConfig, ListsAreReadFromTheirEnd) {
  std::string strSeventeen;
  for (int i = 1; i <= 17; ++i) strSeventeen += (i > 1 ? ";e" : "e") + std::to_string(i);
  // Empty entries between or after separators are kept. At most 16 entries are kept, so "e1" of
  // the 17 is dropped. A single 259-character entry plus its zero fits the 260-byte default.
  struct Case {
    std::string strValue;
    std::vector<std::string> vEntries;
  } cases[] = {
      {"A;B;C", {"C", "B", "A"}},
      {"only", {"only"}},
      {"A;;B", {"B", "", "A"}},
      {"A;B;", {"", "B", "A"}},
      {strSeventeen, {"e17", "e16", "e15", "e14", "e13", "e12", "e11", "e10", "e9", "e8", "e7", "e6", "e5", "e4", "e3", "e2"}},
      {std::string(259, 'x'), {std::string(259, 'x')}},
  };
  for (const Case& c : cases) {
    SetText(kKey, "DrvSysFileName", c.strValue);
    HRESULT hr = E_FAIL;
    EXPECT_EQ(List("DrvSysFileName", &hr), c.vEntries) << c.strValue;
    EXPECT_EQ(hr, S_OK);
  }
}

TEST_F(InstallConfig, ListsThatDoNotFitOrCannotBeReadFail) {
  HRESULT hr = S_OK;
  List("Missing", &hr);  // the key does not exist yet
  EXPECT_EQ(hr, E_FAIL);
  SetText(kKey, "Long", "a;" + std::string(260, 'y'), REG_SZ);  // one entry of 260 characters
  // The whole value fits kMaxHwIdListBytes, but a single entry of 260 characters is still refused.
  List("Long", &hr, kMaxHwIdListBytes);
  EXPECT_EQ(hr, E_FAIL);
  SetText(kKey, "Big", std::string(300, 'z').replace(100, 1, ";"));  // 301 bytes, over 260
  List("Big", &hr);
  EXPECT_EQ(hr, E_FAIL);
  // With the larger limit the value splits at index 100 into entries of 100 and 199 characters.
  EXPECT_EQ(List("Big", &hr, kMaxHwIdListBytes).size(), 2u);  // "UsbAudioHwID" may have 1024
  EXPECT_EQ(hr, S_OK);
  // nCount is preset to 5 so its reset to 0 shows even when no entries buffer is given.
  int nCount = 5;
  ListEntries entries;
  EXPECT_EQ(ReadListValue(kKey, "Big", nullptr, &nCount), E_FAIL);
  EXPECT_EQ(nCount, 0);
  EXPECT_EQ(ReadListValue(kKey, "Big", &entries, nullptr), E_FAIL);
  // Text is read whatever the value's type.
  SetText(kKey, "Binary", "P;Q", REG_BINARY, false);
  // The value is stored as REG_BINARY without a terminating zero, yet it still reads as two
  // entries, last first.
  EXPECT_EQ(List("Binary", &hr), (std::vector<std::string>{"Q", "P"}));
}

TEST_F(InstallConfig, RemovalIsChosenByUAnywhereInAnyCase) {
  // "/u" counts in either case anywhere in the line; "-U", an empty line and a null pointer do
  // not.
  struct Case {
    const char* pszLine;
    BOOL bRemoval;
  } cases[] = {{"/U", TRUE}, {"/u", TRUE}, {"x /u y", TRUE}, {"-U", FALSE}, {"", FALSE}, {nullptr, FALSE}, {"/S", FALSE}};
  for (const Case& c : cases) EXPECT_EQ(IsRemovalCommandLine(c.pszLine), c.bRemoval) << (c.pszLine ? c.pszLine : "null");
  std::string strLong = std::string(300, ' ') + "/U";  // beyond the 260-character buffer
  EXPECT_FALSE(IsRemovalCommandLine(strLong.c_str()));
}

// Each case: the values in the key and in the twin, and whether the configuration reads.
TEST_F(InstallConfig, RequiredValuesFollowTheStepFlags) {
  // bTwin writes the value to kTwin instead of kKey.
  struct Value {
    bool bTwin;
    const char* pszName;
    std::string strText;  // empty: a DWORD
    DWORD dw;
  };
  // InstallPath and CoInstallFlags are always required, may come from the twin, and the flags must
  // be a DWORD. Bits 1 to 4 each require their own names. With bit 1, UsbAudioHwID,
  // AudioDrvSrvName and DrvInfFileName must have equal counts (2,2,2 reads; 3,2,3 fails), and
  // DrvSysFileName must exist.
  struct Case {
    const char* pszWhat;
    std::vector<Value> vValues;
    HRESULT hr;
  } cases[] = {
      {"nothing", {}, E_FAIL},
      {"flags only", {{false, "CoInstallFlags", "", 0}}, E_FAIL},
      {"path and flags in the twin", {{true, "InstallPath", "C:\\P\\", 0}, {true, "CoInstallFlags", "", 0x100}}, S_OK},
      {"0x100: no step", {{false, "InstallPath", "C:\\P\\", 0}, {false, "CoInstallFlags", "", 0x100}}, S_OK},
      {"flags of the wrong type", {{false, "InstallPath", "C:\\P\\", 0}, {false, "CoInstallFlags", "4", 0}}, E_FAIL},
      {"path over 260 bytes",
       {{false, "InstallPath", std::string(261, 'p'), 0}, {false, "CoInstallFlags", "", 0}},
       E_FAIL},
      {"bit 1 clear, no device list", {{false, "InstallPath", "C:\\P\\", 0}, {false, "CoInstallFlags", "", 0x21}}, S_OK},
      {"bit 3 without AutoRunRegKeyName",
       {{false, "InstallPath", "C:\\P\\", 0}, {false, "CoInstallFlags", "", 0x08}, {false, "AcplExecFileName", "a.exe", 0}},
       E_FAIL},
      {"bit 3, name in the twin",
       {{false, "InstallPath", "C:\\P\\", 0},
        {false, "CoInstallFlags", "", 0x08},
        {false, "AcplExecFileName", "a.exe", 0},
        {true, "AutoRunRegKeyName", "T32", 0}},
       S_OK},
      {"bit 4 without AcplExecFileName", {{false, "InstallPath", "C:\\P\\", 0}, {false, "CoInstallFlags", "", 0x10}}, E_FAIL},
      {"bit 2 without AsioDllFileName", {{false, "InstallPath", "C:\\P\\", 0}, {false, "CoInstallFlags", "", 0x04}}, E_FAIL},
      {"bit 1 with lists",
       {{false, "InstallPath", "C:\\P\\", 0},
        {false, "CoInstallFlags", "", 0x02},
        {false, "UsbAudioHwID", "H1;H2", 0},
        {false, "AudioDrvSrvName", "S1;S2", 0},
        {true, "DrvInfFileName", "I1;I2", 0},
        {false, "DrvSysFileName", "x.sys", 0}},
       S_OK},
      {"bit 1 with lists that do not pair",
       {{false, "InstallPath", "C:\\P\\", 0},
        {false, "CoInstallFlags", "", 0x02},
        {false, "UsbAudioHwID", "H1;H2;H3", 0},
        {false, "AudioDrvSrvName", "S1;S2", 0},
        {false, "DrvInfFileName", "I1;I2;I3", 0},
        {false, "DrvSysFileName", "x.sys", 0}},
       E_FAIL},
      {"bit 1 without DrvSysFileName",
       {{false, "InstallPath", "C:\\P\\", 0},
        {false, "CoInstallFlags", "", 0x02},
        {false, "UsbAudioHwID", "H1", 0},
        {false, "AudioDrvSrvName", "S1", 0},
        {false, "DrvInfFileName", "I1", 0}},
       E_FAIL},
  };
  for (const Case& c : cases) {
    // Each case gets a new root, so values from earlier cases do not carry over.
    t32test::FreshRoot root;
    for (const Value& v : c.vValues) {
      if (v.strText.empty())
        SetDword(v.bTwin ? kTwin : kKey, v.pszName, v.dw);
      else
        SetText(v.bTwin ? kTwin : kKey, v.pszName, v.strText);
    }
    CInstallConfig config;
    EXPECT_EQ(config.Read(), c.hr) << c.pszWhat;
  }
}

// InstallPath comes from the key even though the twin has one. AsioDllFileName is missing from the
// key but required, so it is taken from the twin; AcplExecFileName is not required and stays
// empty.
TEST_F(InstallConfig, TheKeyWinsAndTheTwinIsReadOnlyForWhatIsRequired) {
  SetText(kKey, "InstallPath", "C:\\Main\\");
  SetText(kTwin, "InstallPath", "C:\\Twin\\");
  SetDword(kKey, "CoInstallFlags", kStepAsioDriver);
  SetText(kTwin, "AsioDllFileName", "Ternix32ASIO.dll");
  SetText(kTwin, "AcplExecFileName", "Ternix32ACPL.exe");  // not required: not read
  SetText(kKey, "UsbAudioHwID", "A;B;C");
  SetText(kKey, "AudioDrvSrvName", "X;Y;Z");
  CInstallConfig config;
  ASSERT_EQ(config.Read(), S_OK);
  EXPECT_STREQ(config.m_szInstallPath, "C:\\Main\\");
  EXPECT_STREQ(config.m_szAsioDll, "Ternix32ASIO.dll");
  EXPECT_STREQ(config.m_szPanelExe, "");
  // The three entries are read last first, so m_aszHwIds[0] is "C" and pairs with
  // m_aszSections[0], "Z".
  ASSERT_EQ(config.m_nHwIds, 3);
  EXPECT_STREQ(config.m_aszHwIds[0], "C");
  EXPECT_STREQ(config.m_aszSections[0], "Z");  // the lists pair from their ends
  EXPECT_STREQ(config.m_aszHwIds[2], "A");
}

TEST_F(InstallConfig, StatusGoesToTheKeyOrElseTheTwin) {
  // The status goes to the main key if it exists, otherwise to the twin if that exists, otherwise
  // nowhere.
  WriteCoInstallStatus();  // neither key exists: nothing is created
  EXPECT_FALSE(t32test::KeyExists(kKey));
  EXPECT_FALSE(t32test::KeyExists(kTwin));
  SetText(kTwin, "InstallPath", "C:\\P\\");
  WriteCoInstallStatus();
  EXPECT_EQ(t32test::GetDword(kTwin, "CoInstallStatus"), 80u);
  SetText(kKey, "InstallPath", "C:\\P\\");
  WriteCoInstallStatus();
  EXPECT_EQ(t32test::GetDword(kKey, "CoInstallStatus"), 80u);
}

}  // namespace

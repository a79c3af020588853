// INF files, file queues and the INF store as the co-installer relies on them: parse
// errors with their lines, a section's files copied through a queue with the callback's
// notifications, SP_COPY_FORCE_NEWER, copy errors the default callback skips, oemN.inf
// copies (an identical INF keeps its name) and their removal, and the privilege calls of
// a restart request. Built for Windows too and run under Wine, which holds our subset
// against a real one.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "support/fresh_root.h"

namespace {

// Compares case-insensitively for at most n characters and returns true as soon as both strings
// end together. For example, SameText("OEM12.inf", "oem", 3) compares o, e, m and returns true.
// With the default n, the whole strings must match, and a shorter string fails when its NUL meets
// a letter.
bool SameText(const char* a, const char* b, size_t n = (size_t)-1) {
  for (size_t i = 0; i < n; ++i) {
    // Casting to unsigned char first keeps tolower defined for bytes above 127.
    char ca = (char)tolower((unsigned char)a[i]), cb = (char)tolower((unsigned char)b[i]);
    if (ca != cb) return false;
    if (!ca) return true;
  }
  return true;
}

// A fixed folder shared by every test. SetUp deletes the two copy targets so that a copy left from
// an earlier run cannot pass a check.
const char kFolder[] = "C:\\t32setup";

// ASSERT_NE returns only from this helper; the calling test carries on. CREATE_ALWAYS truncates a
// file that already exists.
void WriteFileText(const std::string& strPath, const std::string& strText) {
  HANDLE h = CreateFileA(strPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << strPath;
  DWORD cb = 0;
  WriteFile(h, strText.data(), (DWORD)strText.size(), &cb, nullptr);
  CloseHandle(h);
}

// A file that cannot be opened gives "(missing)", so a comparison fails showing that text.
// Otherwise it reads 4 KB at a time until a read returns zero bytes.
std::string ReadFileText(const std::string& strPath) {
  HANDLE h = CreateFileA(strPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) return "(missing)";
  std::string strText;
  char buffer[4096];
  DWORD cb = 0;
  while (ReadFile(h, buffer, sizeof(buffer), &cb, nullptr) && cb > 0) strText.append(buffer, cb);
  CloseHandle(h);
  return strText;
}

// Builds a minimal MEDIA-class INF with one model. strExtra goes in before [Strings]. Dirid 1 is
// the INF's own folder, so Drivers lands in kFolder\drivers and default copies in kFolder\out. The
// "; the driver files" comment on CopyFiles must be ignored by the parser.
std::string Inf(const std::string& strModel, const std::string& strExtra = "") {
  return "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=MEDIA\r\n"
         "ClassGuid={4d36e96c-e325-11ce-bfc1-08002be10318}\r\nProvider=%Mfg%\r\n\r\n"
         "[Manufacturer]\r\n%Mfg%=Models,NTamd64\r\n\r\n[Models.NTamd64]\r\n%Desc%=T32Audio," +
         strModel + "\r\n\r\n[T32Audio]\r\nCopyFiles=Drivers ; the driver files\r\n\r\n" +
         "[DestinationDirs]\r\nDefaultDestDir=1,out\r\nDrivers=1,drivers\r\n\r\n[Drivers]\r\nt32usb.sys\r\n\r\n" +
         strExtra + "[Strings]\r\nMfg=\"HALVERON\"\r\nDesc=\"Ternix-32 USB Audio\"\r\n";
}

class SetupFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateDirectoryA(kFolder, nullptr);
    for (const char* psz : {"\\out\\t32help.txt", "\\drivers\\t32usb.sys"})
      DeleteFileA((std::string(kFolder) + psz).c_str());
  }
  t32test::FreshRoot m_root;
};

TEST_F(SetupFiles, InfFilesThatDoNotParseAreRefused) {
  std::string strPath = std::string(kFolder) + "\\case.inf";
  // A [Version] section without a Signature line is refused for INF_STYLE_WIN4.
  WriteFileText(strPath, "[Version]\r\nClass=MEDIA\r\n");
  EXPECT_EQ(SetupOpenInfFileA(strPath.c_str(), nullptr, INF_STYLE_WIN4, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_WRONG_INF_STYLE);
  // An empty file is refused too; its error code is not checked.
  WriteFileText(strPath, "");
  EXPECT_EQ(SetupOpenInfFileA(strPath.c_str(), nullptr, INF_STYLE_WIN4, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(SetupOpenInfFileA("C:\\t32setup\\missing.inf", nullptr, INF_STYLE_WIN4, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
  WriteFileText(strPath, Inf("USB\\VID_1234&PID_5678&MI_00"));
  if (!RunningUnderWine()) {  // Wine does not compare the class
    EXPECT_EQ(SetupOpenInfFileA(strPath.c_str(), "Net", INF_STYLE_WIN4, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_CLASS_MISMATCH);
  }
  // The class is compared case-insensitively: "media" matches Class=MEDIA.
  HINF hInf = SetupOpenInfFileA(strPath.c_str(), "media", INF_STYLE_WIN4, nullptr);
  EXPECT_NE(hInf, INVALID_HANDLE_VALUE);
  SetupCloseInfFile(hInf);
}

struct CNotice {
  UINT uNotification;
  std::string strTarget;
  UINT uError;
};

// Records every notification. For the copy notifications p1 is a FILEPATHS_A, and for NEEDMEDIA it
// is a SOURCE_MEDIA_A whose SourceFile is recorded. It returns FILEOP_SKIP for copy errors and for
// nothere.sys, FILEOP_DOIT to start a copy, and TRUE otherwise.
UINT CALLBACK RecordingCallback(PVOID pContext, UINT uNotification, UINT_PTR p1, UINT_PTR p2) {
  auto* pvNotices = static_cast<std::vector<CNotice>*>(pContext);
  CNotice notice{uNotification, std::string(), 0};
  if (uNotification == SPFILENOTIFY_STARTCOPY || uNotification == SPFILENOTIFY_ENDCOPY ||
      uNotification == SPFILENOTIFY_COPYERROR) {
    auto* pPaths = reinterpret_cast<FILEPATHS_A*>(p1);
    notice.strTarget = pPaths->Target;
    notice.uError = pPaths->Win32Error;
  }
  if (uNotification == SPFILENOTIFY_NEEDMEDIA) notice.strTarget = reinterpret_cast<SOURCE_MEDIA_A*>(p1)->SourceFile;
  pvNotices->push_back(notice);
  // Skipping the error lets the commit go on with the next file instead of failing.
  if (uNotification == SPFILENOTIFY_COPYERROR) return FILEOP_SKIP;
  // A missing file is asked for as media: skip it.
  if (uNotification == SPFILENOTIFY_NEEDMEDIA && notice.strTarget == "nothere.sys") return FILEOP_SKIP;
  return uNotification == SPFILENOTIFY_STARTCOPY ? FILEOP_DOIT : TRUE;
}

TEST_F(SetupFiles, QueueCopiesASectionsFilesAndTellsTheCallback) {
  std::string strInf = std::string(kFolder) + "\\t32.inf";
  // The extra section copies one file from the Missing section, whose source does not exist, and
  // names t32help.txt directly with @, so it goes to DefaultDestDir.
  WriteFileText(strInf, Inf("USB\\VID_1234&PID_5678&MI_00",
                            "[T32Extra]\r\nCopyFiles=Missing,@t32help.txt\r\n[Missing]\r\nnothere.sys\r\n"));
  WriteFileText(std::string(kFolder) + "\\t32usb.sys", "driver");
  WriteFileText(std::string(kFolder) + "\\t32help.txt", "help");
  HINF hInf = SetupOpenInfFileA(strInf.c_str(), nullptr, INF_STYLE_WIN4, nullptr);
  ASSERT_NE(hInf, INVALID_HANDLE_VALUE);
  HSPFILEQ hQueue = SetupOpenFileQueue();
  ASSERT_NE(hQueue, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(SetupInstallFilesFromInfSectionA(hInf, nullptr, hQueue, "T32Audio", nullptr, SP_COPY_FORCE_NEWER));
  std::vector<CNotice> vNotices;
  ASSERT_TRUE(SetupCommitFileQueueA(nullptr, hQueue, RecordingCallback, &vNotices));
  EXPECT_EQ(ReadFileText(std::string(kFolder) + "\\drivers\\t32usb.sys"), "driver");
  std::vector<UINT> vKinds;
  for (const CNotice& n : vNotices) vKinds.push_back(n.uNotification);
  // Exactly seven notifications in this order. NEEDMEDIA comes before the copy even though the
  // source is already in kFolder.
  EXPECT_EQ(vKinds, (std::vector<UINT>{SPFILENOTIFY_STARTQUEUE, SPFILENOTIFY_STARTSUBQUEUE, SPFILENOTIFY_NEEDMEDIA,
                                       SPFILENOTIFY_STARTCOPY, SPFILENOTIFY_ENDCOPY, SPFILENOTIFY_ENDSUBQUEUE,
                                       SPFILENOTIFY_ENDQUEUE}));
  // Makes sure index 3, the STARTCOPY notice, exists before its target is read.
  ASSERT_GE(vNotices.size(), 4u);
  EXPECT_EQ(vNotices[3].strTarget, std::string(kFolder) + "\\drivers\\t32usb.sys");
  SetupCloseFileQueue(hQueue);

  // A missing source is asked for as media; a callback that skips it lets the commit go on.
  hQueue = SetupOpenFileQueue();
  ASSERT_TRUE(SetupInstallFilesFromInfSectionA(hInf, nullptr, hQueue, "T32Extra", nullptr, 0));
  vNotices.clear();
  EXPECT_TRUE(SetupCommitFileQueueA(nullptr, hQueue, RecordingCallback, &vNotices));
  EXPECT_EQ(ReadFileText(std::string(kFolder) + "\\out\\t32help.txt"), "help");
  bool bAsked = false;
  for (const CNotice& n : vNotices) bAsked |= n.uNotification == SPFILENOTIFY_NEEDMEDIA && n.strTarget == "nothere.sys";
  EXPECT_TRUE(bAsked);
  SetupCloseFileQueue(hQueue);

  // The default callback copies what is there and skips what is not.
  DeleteFileA((std::string(kFolder) + "\\drivers\\t32usb.sys").c_str());
  hQueue = SetupOpenFileQueue();
  ASSERT_TRUE(SetupInstallFilesFromInfSectionA(hInf, nullptr, hQueue, "T32Audio", nullptr, SP_COPY_FORCE_NEWER));
  PVOID pContext = SetupInitDefaultQueueCallback(nullptr);
  ASSERT_NE(pContext, nullptr);
  EXPECT_TRUE(SetupCommitFileQueueA(nullptr, hQueue, SetupDefaultQueueCallbackA, pContext));
  SetupTermDefaultQueueCallback(pContext);
  EXPECT_EQ(ReadFileText(std::string(kFolder) + "\\drivers\\t32usb.sys"), "driver");
  SetupCloseFileQueue(hQueue);
  SetupCloseInfFile(hInf);
}

TEST_F(SetupFiles, OemCopiesKeepTheirNameAndOnlyOemNamesAreRemoved) {
  std::string strA = std::string(kFolder) + "\\a.inf", strB = std::string(kFolder) + "\\b.inf";
  // The trailing comment lines make the two INFs differ in their bytes, so b.inf must get an OEM
  // name of its own.
  WriteFileText(strA, Inf("USB\\VID_1234&PID_5678&MI_0A") + "; a\r\n");
  WriteFileText(strB, Inf("USB\\VID_1234&PID_5678&MI_0B") + "; b\r\n");
  char szFirst[MAX_PATH] = {0}, szAgain[MAX_PATH] = {0}, szOther[MAX_PATH] = {0};
  PSTR pszName = nullptr;
  ASSERT_TRUE(SetupCopyOEMInfA(strA.c_str(), nullptr, SPOST_PATH, 0, szFirst, sizeof(szFirst), nullptr, &pszName));
  ASSERT_NE(pszName, nullptr);
  if (!RunningUnderWine()) {  // Wine keeps the INF's own name
    EXPECT_TRUE(SameText(pszName, "oem", 3)) << szFirst;
  }
  // Copying the identical INF again must report the same path, not a new OEM name.
  ASSERT_TRUE(SetupCopyOEMInfA(strA.c_str(), nullptr, SPOST_PATH, 0, szAgain, sizeof(szAgain), nullptr, nullptr));
  EXPECT_STREQ(szAgain, szFirst);
  DWORD cchNeeded = 0;
  // A 4-character buffer is too small; the call fails and reports the size it needs in cchNeeded.
  EXPECT_FALSE(SetupCopyOEMInfA(strB.c_str(), nullptr, SPOST_PATH, 0, szOther, 4, &cchNeeded, nullptr));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
  EXPECT_GT(cchNeeded, 4u);
  ASSERT_TRUE(SetupCopyOEMInfA(strB.c_str(), nullptr, SPOST_PATH, 0, szOther, sizeof(szOther), nullptr, nullptr));
  EXPECT_STRNE(szOther, szFirst);
  // The OEM copy holds exactly the bytes of b.inf.
  EXPECT_EQ(ReadFileText(szOther), ReadFileText(strB));

  // A name that is not an installed OEM INF cannot be removed.
  EXPECT_FALSE(SetupUninstallOEMInfA("nosuch.inf", SUOI_FORCEDELETE, nullptr));
  for (const char* psz : {szFirst, szOther}) {
    // SetupUninstallOEMInfA takes the bare file name, the text after the last backslash.
    const char* pszFile = strrchr(psz, '\\') + 1;
    EXPECT_TRUE(SetupUninstallOEMInfA(pszFile, SUOI_FORCEDELETE, nullptr)) << pszFile;
    EXPECT_EQ(GetFileAttributesA(psz), INVALID_FILE_ATTRIBUTES) << psz;
  }
}

TEST_F(SetupFiles, PrivilegesAreLookedUpAndEnabledThroughTheProcessToken) {
  HANDLE hToken = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &hToken));
  TOKEN_PRIVILEGES tp{};
  tp.PrivilegeCount = 1;
  ASSERT_TRUE(LookupPrivilegeValueA(nullptr, SE_SHUTDOWN_NAME, &tp.Privileges[0].Luid));
  EXPECT_EQ(tp.Privileges[0].Luid.LowPart, 19u);
  tp.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  // AdjustTokenPrivileges can succeed and still set an error in the last-error value, so a stale
  // value is planted here to show the call itself set ERROR_SUCCESS.
  SetLastError(12345);
  ASSERT_TRUE(AdjustTokenPrivileges(hToken, FALSE, &tp, 0, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_SUCCESS);
  // Turns the privilege off again with the same structure.
  tp.Privileges[0].Attributes = 0;
  EXPECT_TRUE(AdjustTokenPrivileges(hToken, FALSE, &tp, 0, nullptr, nullptr));
  LUID luid;
  EXPECT_FALSE(LookupPrivilegeValueA(nullptr, "SeNoSuchPrivilege", &luid));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_NO_SUCH_PRIVILEGE);
  CloseHandle(hToken);
  HANDLE hQuery = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &hQuery));
  // A token opened without TOKEN_ADJUST_PRIVILEGES must be refused with ERROR_ACCESS_DENIED.
  EXPECT_FALSE(AdjustTokenPrivileges(hQuery, FALSE, &tp, 0, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  CloseHandle(hQuery);

  char szSystem[MAX_PATH] = {0}, szWindows[MAX_PATH] = {0};
  UINT cchSystem = GetSystemDirectoryA(szSystem, sizeof(szSystem));
  UINT cchWindows = GetWindowsDirectoryA(szWindows, sizeof(szWindows));
  EXPECT_EQ(cchSystem, strlen(szSystem));
  // The system directory must be the Windows directory followed by \System32, compared to the end
  // of both strings.
  EXPECT_TRUE(SameText(szSystem + cchWindows, "\\System32")) << szSystem;
  // When the buffer is too small, the call returns the size it needs including the NUL, which is
  // one more than the length returned before.
  EXPECT_EQ(GetWindowsDirectoryA(szWindows, 3), cchWindows + 1);
}

}  // namespace

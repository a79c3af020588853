// SetupAPI INF handles and file queues: an opened INF lists the files of an install
// section; a queue collects them and its commit copies them, telling a callback.
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "inf_file.h"
#include "root_folder.h"
#include "setupapi.h"

namespace t32posix {
namespace {

// An open INF together with its folder. The folder serves as DIRID 1 and as the default source
// folder for copies.
struct CInfHandle {
  CInfFile inf;
  std::string strFolder;  // the Windows folder the INF lies in, without a trailing backslash
};

// Both paths stay in Windows form and are mapped to Linux paths only when a copy is checked or
// made. uFlags is the CopyFlags of the call that queued the copy.
struct CQueuedCopy {
  std::string strSource;  // Windows paths
  std::string strTarget;
  UINT uFlags;
};

struct CFileQueue {
  std::vector<CQueuedCopy> vCopies;
};

// How often one missing source file is asked for before the commit gives up.
constexpr int kMaxMediaRequests = 8;

// Allocated only so that the context handed out is a tracked pointer that
// SetupTermDefaultQueueCallback can recognise and free.
struct CDefaultCallback {
  DWORD dwMagic = 0x51434244;  // marks a context this module made
};

// One set holds INF handles, queues and callback contexts alike. A pointer is valid only while it
// is in the set.
std::mutex g_lock;
std::set<void*> g_setHandles;

template <typename T>
T* Lookup(void* h) {
  std::lock_guard<std::mutex> guard(g_lock);
  // Null and unknown pointers give null. Only membership is checked before the cast.
  if (h == nullptr || g_setHandles.count(h) == 0) return nullptr;
  return static_cast<T*>(h);
}

void* Track(void* p) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_setHandles.insert(p);
  return p;
}

bool Untrack(void* p) {
  std::lock_guard<std::mutex> guard(g_lock);
  // True only for the call that actually removed the pointer. The close functions delete only on
  // true, so two closes of one handle free it once.
  return g_setHandles.erase(p) != 0;
}

std::string FolderOf(const std::string& strPath) {
  // Example: "C:\dir\a.inf" gives "C:\dir". A name with no separator gives ".".
  size_t nCut = strPath.find_last_of("\\/");
  return nCut == std::string::npos ? std::string(".") : strPath.substr(0, nCut);
}

// The Windows folder of a DIRID; empty for one this subset does not know.
std::string DirectoryOfId(const std::string& strDirId, const std::string& strInfFolder) {
  // strtol reads "01" and "1" alike as 1. A field that is not a number reads as 0 and falls to the
  // default, giving empty.
  long nId = strtol(strDirId.c_str(), nullptr, 10);
  switch (nId) {
    case 1: return strInfFolder;
    case 10: return "C:\\Windows";
    case 11: return "C:\\Windows\\System32";
    case 12: return "C:\\Windows\\System32\\drivers";
    case 17: return "C:\\Windows\\inf";
    default: return std::string();
  }
}

// The destination of a file list: its own line in [DestinationDirs], else DefaultDestDir.
bool DestinationOf(const CInfHandle& handle, const std::string& strList, std::string* pFolder) {
  // Without a [DestinationDirs] section no list has a destination, and the caller fails with
  // ERROR_LINE_NOT_FOUND.
  const InfSection* pDirs = handle.inf.Find("DestinationDirs");
  if (!pDirs) return false;
  const InfLine* pLine = nullptr;
  for (const InfLine& line : pDirs->vLines)
    if (line.bHasKey && strcasecmp(line.strKey.c_str(), strList.c_str()) == 0) pLine = &line;
  if (!pLine)
    for (const InfLine& line : pDirs->vLines)
      if (line.bHasKey && strcasecmp(line.strKey.c_str(), "DefaultDestDir") == 0) pLine = &line;
  if (!pLine || pLine->vFields.empty()) return false;
  std::string strFolder = DirectoryOfId(pLine->vFields[0], handle.strFolder);
  if (strFolder.empty()) return false;
  // An optional second field is a subfolder: "11,foo" gives "C:\Windows\System32\foo".
  if (pLine->vFields.size() > 1 && !pLine->vFields[1].empty()) strFolder += "\\" + pLine->vFields[1];
  *pFolder = strFolder;
  return true;
}

bool IsNewer(const std::string& strA, const std::string& strB) {
  struct stat a, b;
  // If either file cannot be stat'ed, the answer is false, so the target does not count as newer
  // and the copy is not skipped for age.
  if (stat(MapWindowsPath(strA).c_str(), &a) != 0 || stat(MapWindowsPath(strB).c_str(), &b) != 0) return false;
  return a.st_mtim.tv_sec > b.st_mtim.tv_sec ||
         (a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec > b.st_mtim.tv_nsec);
}

// Copies one file; a Windows error code.
DWORD CopyOne(const CQueuedCopy& copy) {
  std::string strSource = MapWindowsPath(copy.strSource), strTarget = MapWindowsPath(copy.strTarget);
  // The source is opened before anything is created at the target, so a missing source leaves the
  // target untouched.
  std::ifstream in(strSource, std::ios::binary);
  if (!in) return ERROR_FILE_NOT_FOUND;
  // The result is not checked here. If the folder could not be made, opening the target fails and
  // gives ERROR_PATH_NOT_FOUND.
  MakeFolders(FolderOf(strTarget));
  std::ofstream out(strTarget, std::ios::binary | std::ios::trunc);
  if (!out) return ERROR_PATH_NOT_FOUND;
  out << in.rdbuf();
  return out.good() || in.eof() ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
}

bool Skipped(const CQueuedCopy& copy) {
  struct stat st;
  bool bExists = stat(MapWindowsPath(copy.strTarget).c_str(), &st) == 0;
  // A missing target is skipped only under SP_COPY_REPLACEONLY. An existing one is skipped under
  // NOOVERWRITE, or under either NEWER flag when it is newer than its source.
  if (!bExists) return (copy.uFlags & SP_COPY_REPLACEONLY) != 0;
  if (copy.uFlags & SP_COPY_NOOVERWRITE) return true;
  if (copy.uFlags & (SP_COPY_FORCE_NEWER | SP_COPY_NEWER)) return IsNewer(copy.strTarget, copy.strSource);
  return false;
}

}  // namespace
}  // namespace t32posix

using namespace t32posix;

extern "C" {

HINF WINAPI SetupOpenInfFileA(PCSTR FileName, PCSTR InfClass, DWORD InfStyle, PUINT ErrorLine) {
  // ErrorLine is zeroed first, so it stays 0 on success and is set from the parser only on
  // failure.
  if (ErrorLine) *ErrorLine = 0;
  if (!FileName || !*FileName) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  CInfHandle* pHandle = new CInfHandle;
  UINT uLine = 0;
  DWORD dwError = pHandle->inf.Load(MapWindowsPath(FileName), &uLine);
  // Both conditions must hold: the caller must accept INF_STYLE_WIN4 and the file must be that
  // style. Either failing gives ERROR_WRONG_INF_STYLE.
  if (dwError == ERROR_SUCCESS && !(InfStyle & INF_STYLE_WIN4)) dwError = ERROR_WRONG_INF_STYLE;
  if (dwError == ERROR_SUCCESS && !pHandle->inf.IsWin4Style()) dwError = ERROR_WRONG_INF_STYLE;
  // The class in [Version] is compared case-insensitively. A null or empty InfClass skips the
  // check.
  if (dwError == ERROR_SUCCESS && InfClass && *InfClass &&
      strcasecmp(pHandle->inf.Value("Version", "Class").c_str(), InfClass) != 0)
    dwError = ERROR_CLASS_MISMATCH;
  if (dwError != ERROR_SUCCESS) {
    if (ErrorLine) *ErrorLine = uLine;
    delete pHandle;
    SetLastError(dwError);
    return INVALID_HANDLE_VALUE;
  }
  // The folder is taken from the name as the caller gave it, not from the mapped path, so queued
  // source paths stay in Windows form.
  pHandle->strFolder = FolderOf(FileName);
  return Track(pHandle);
}

void WINAPI SetupCloseInfFile(HINF InfHandle) {
  // An unknown handle is ignored without an error.
  if (Lookup<CInfHandle>(InfHandle) && Untrack(InfHandle)) delete static_cast<CInfHandle*>(InfHandle);
}

HSPFILEQ WINAPI SetupOpenFileQueue(void) { return Track(new CFileQueue); }

BOOL WINAPI SetupCloseFileQueue(HSPFILEQ QueueHandle) {
  if (!Lookup<CFileQueue>(QueueHandle) || !Untrack(QueueHandle)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  delete static_cast<CFileQueue*>(QueueHandle);
  return TRUE;
}

BOOL WINAPI SetupInstallFilesFromInfSectionA(HINF InfHandle, HINF LayoutInfHandle, HSPFILEQ FileQueue,
                                             PCSTR SectionName, PCSTR SourceRootPath, UINT CopyFlags) {
  CInfHandle* pInf = Lookup<CInfHandle>(InfHandle);
  CFileQueue* pQueue = Lookup<CFileQueue>(FileQueue);
  if (!pInf || !pQueue) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // A null section name is treated like a missing section.
  const InfSection* pSection = SectionName ? pInf->inf.Find(SectionName) : nullptr;
  if (!pSection) {
    SetLastError(ERROR_SECTION_NOT_FOUND);
    return FALSE;
  }
  std::string strSourceFolder = SourceRootPath && *SourceRootPath ? std::string(SourceRootPath) : pInf->strFolder;
  // Trailing separators are trimmed so joining with "\" never doubles them: "D:\src\" becomes
  // "D:\src".
  while (!strSourceFolder.empty() && (strSourceFolder.back() == '\\' || strSourceFolder.back() == '/'))
    strSourceFolder.pop_back();
  // All copies are collected here and appended only at the end, so a failing section leaves the
  // queue unchanged.
  std::vector<CQueuedCopy> vCopies;
  for (const InfLine& line : pSection->vLines) {
    // Only CopyFiles lines count. Each of their fields names a file-list section or, with "@", a
    // single file.
    if (!line.bHasKey || strcasecmp(line.strKey.c_str(), "CopyFiles") != 0) continue;
    for (const std::string& strItem : line.vFields) {
      if (strItem.empty()) continue;
      if (strItem[0] == '@') {  // one file, to the default destination
        std::string strFolder;
        if (!DestinationOf(*pInf, std::string(), &strFolder)) {
          SetLastError(ERROR_LINE_NOT_FOUND);
          return FALSE;
        }
        std::string strName = strItem.substr(1);
        // Example: "@a.sys" with DefaultDestDir=12 copies <source folder>\a.sys to
        // C:\Windows\System32\drivers\a.sys.
        vCopies.push_back({strSourceFolder + "\\" + strName, strFolder + "\\" + strName, CopyFlags});
        continue;
      }
      const InfSection* pList = pInf->inf.Find(strItem);
      std::string strFolder;
      if (!pList) {
        SetLastError(ERROR_SECTION_NOT_FOUND);
        return FALSE;
      }
      if (!DestinationOf(*pInf, strItem, &strFolder)) {
        SetLastError(ERROR_LINE_NOT_FOUND);
        return FALSE;
      }
      for (const InfLine& entry : pList->vLines) {
        // "target[,source[,temporary[,flags]]]": a list line has no key.
        std::vector<std::string> vFields = entry.vFields;
        // A line the parser read with a key gets the key back as its first field, so both line
        // forms index the same way.
        if (entry.bHasKey) vFields.insert(vFields.begin(), entry.strKey);
        if (vFields.empty() || vFields[0].empty()) continue;
        // An empty or missing source field means the source has the target's name.
        // "new.sys,old.sys" copies old.sys to new.sys.
        std::string strSource = vFields.size() > 1 && !vFields[1].empty() ? vFields[1] : vFields[0];
        vCopies.push_back({strSourceFolder + "\\" + strSource, strFolder + "\\" + vFields[0], CopyFlags});
      }
    }
  }
  pQueue->vCopies.insert(pQueue->vCopies.end(), vCopies.begin(), vCopies.end());
  return TRUE;
}

PVOID WINAPI SetupInitDefaultQueueCallback(HWND OwnerWindow) { return Track(new CDefaultCallback); }

void WINAPI SetupTermDefaultQueueCallback(PVOID Context) {
  if (Lookup<CDefaultCallback>(Context) && Untrack(Context)) delete static_cast<CDefaultCallback*>(Context);
}

// Context and Param2 are not read. Any other notification gets TRUE, which lets the commit's
// start-of-queue and start-of-subqueue checks pass.
UINT WINAPI SetupDefaultQueueCallbackA(PVOID Context, UINT Notification, UINT_PTR Param1, UINT_PTR Param2) {
  switch (Notification) {
    case SPFILENOTIFY_COPYERROR: return FILEOP_SKIP;
    case SPFILENOTIFY_STARTCOPY: return FILEOP_DOIT;
    case SPFILENOTIFY_NEEDMEDIA: {
      // Media that holds its file is taken; for a file that is not there nobody can be
      // asked to insert a disk, so it is skipped.
      const SOURCE_MEDIA_A* pMedia = reinterpret_cast<const SOURCE_MEDIA_A*>(Param1);
      if (!pMedia || !pMedia->SourceFile) return FILEOP_SKIP;
      // Without a SourcePath, the file name alone is checked, mapped like any other Windows path.
      std::string strPath = pMedia->SourcePath && *pMedia->SourcePath
                                ? std::string(pMedia->SourcePath) + "\\" + pMedia->SourceFile
                                : std::string(pMedia->SourceFile);
      struct stat st;
      return stat(MapWindowsPath(strPath).c_str(), &st) == 0 ? FILEOP_DOIT : FILEOP_SKIP;
    }
    default: return TRUE;
  }
}

// The queue is not emptied by a commit, so committing it again copies every file again.
BOOL WINAPI SetupCommitFileQueueA(HWND Owner, HSPFILEQ QueueHandle, PSP_FILE_CALLBACK_A MsgHandler, PVOID Context) {
  CFileQueue* pQueue = Lookup<CFileQueue>(QueueHandle);
  if (!pQueue || !MsgHandler) {
    SetLastError(pQueue ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  auto aborted = [](DWORD dwError) {
    SetLastError(dwError);
    return FALSE;
  };
  // A zero answer to STARTQUEUE cancels the commit. An empty queue skips the subqueue
  // notifications but still ends with ENDQUEUE.
  if (!MsgHandler(Context, SPFILENOTIFY_STARTQUEUE, 0, 0)) return aborted(ERROR_CANCELLED);
  if (!pQueue->vCopies.empty()) {
    if (!MsgHandler(Context, SPFILENOTIFY_STARTSUBQUEUE, FILEOP_COPY, pQueue->vCopies.size()))
      return aborted(ERROR_CANCELLED);
    // Source folders confirmed so far, with the folder to use for each.
    std::vector<std::pair<std::string, std::string>> vMedia;
    // Each copy is taken by value, because strSource is rewritten below for the folder actually
    // used and the queue must keep its own entry.
    for (CQueuedCopy copy : pQueue->vCopies) {
      size_t nCut = copy.strSource.find_last_of("\\/");
      std::string strFolder = nCut == std::string::npos ? std::string() : copy.strSource.substr(0, nCut);
      std::string strName = copy.strSource.substr(nCut == std::string::npos ? 0 : nCut + 1);
      // A source folder is asked about only at its first file, and later files reuse the answer. A
      // skipped folder is not recorded, so its next file asks again.
      auto itMedia = std::find_if(vMedia.begin(), vMedia.end(), [&](const auto& m) { return m.first == strFolder; });
      if (itMedia == vMedia.end()) {
        // The first file of a source folder asks for its media; skipping it skips that file.
        SOURCE_MEDIA_A media{nullptr, nullptr, nullptr, strFolder.c_str(), strName.c_str(), 0};
        char szNewPath[MAX_PATH] = {0};
        UINT uMedia = MsgHandler(Context, SPFILENOTIFY_NEEDMEDIA, reinterpret_cast<UINT_PTR>(&media),
                                 reinterpret_cast<UINT_PTR>(szNewPath));
        if (uMedia == FILEOP_ABORT) return aborted(ERROR_CANCELLED);
        if (uMedia == FILEOP_SKIP) continue;
        // Forces a terminator in case the callback filled the whole buffer.
        szNewPath[MAX_PATH - 1] = 0;
        std::string strUse = uMedia == FILEOP_NEWPATH ? std::string(szNewPath) : strFolder;
        while (!strUse.empty() && (strUse.back() == '\\' || strUse.back() == '/')) strUse.pop_back();
        // The entry is keyed by the queued folder and holds the folder the callback chose.
        itMedia = vMedia.insert(vMedia.end(), {strFolder, strUse});
      }
      // A source that is not there is asked for as media again, as the system asks for
      // the disk that holds it; a bounded number of times, then the commit fails.
      std::string strUse = itMedia->second;
      bool bSkipFile = false;
      int nAsked = 0;
      // Each pass announces the copy with STARTCOPY and then checks the source. A missing source
      // is asked for as media at most 8 times; the ninth miss fails the commit with
      // ERROR_FILE_NOT_FOUND.
      for (;;) {
        copy.strSource = strUse.empty() ? strName : strUse + "\\" + strName;
        FILEPATHS_A start{copy.strTarget.c_str(), copy.strSource.c_str(), 0, 0};
        UINT uStart = MsgHandler(Context, SPFILENOTIFY_STARTCOPY, reinterpret_cast<UINT_PTR>(&start), FILEOP_COPY);
        if (uStart == FILEOP_ABORT) return aborted(ERROR_CANCELLED);
        if (uStart == FILEOP_SKIP) {
          bSkipFile = true;
          break;
        }
        struct stat st;
        if (stat(MapWindowsPath(copy.strSource).c_str(), &st) == 0) break;
        if (++nAsked > kMaxMediaRequests) return aborted(ERROR_FILE_NOT_FOUND);
        SOURCE_MEDIA_A media{nullptr, nullptr, nullptr, strUse.c_str(), strName.c_str(), 0};
        char szNewPath[MAX_PATH] = {0};
        UINT uMedia = MsgHandler(Context, SPFILENOTIFY_NEEDMEDIA, reinterpret_cast<UINT_PTR>(&media),
                                 reinterpret_cast<UINT_PTR>(szNewPath));
        if (uMedia == FILEOP_ABORT) return aborted(ERROR_CANCELLED);
        if (uMedia == FILEOP_SKIP) {
          bSkipFile = true;
          break;
        }
        szNewPath[MAX_PATH - 1] = 0;
        // The new path applies only to this file, not to the vMedia entry. A FILEOP_DOIT answer
        // retries the same folder.
        if (uMedia == FILEOP_NEWPATH) strUse = szNewPath;
        while (!strUse.empty() && (strUse.back() == '\\' || strUse.back() == '/')) strUse.pop_back();
      }
      // A file skipped by the callback or by its copy flags gets no ENDCOPY.
      if (bSkipFile || Skipped(copy)) continue;
      FILEPATHS_A paths{copy.strTarget.c_str(), copy.strSource.c_str(), 0, 0};
      UINT uAnswer = FILEOP_DOIT;
      // A callback may ask for a retry; a bounded number of them, then the copy fails.
      DWORD dwError = ERROR_SUCCESS;
      // At most 8 attempts, each failure reported with COPYERROR. FILEOP_DOIT retries, FILEOP_SKIP
      // moves on, and any other answer stops retrying.
      for (int nTry = 0; nTry < 8; ++nTry) {
        dwError = CopyOne(copy);
        if (dwError == ERROR_SUCCESS) break;
        paths.Win32Error = dwError;
        uAnswer = MsgHandler(Context, SPFILENOTIFY_COPYERROR, reinterpret_cast<UINT_PTR>(&paths), 0);
        if (uAnswer != FILEOP_DOIT) break;
      }
      // A failure ends the commit unless it was skipped; that includes 8 failed attempts all
      // answered with FILEOP_DOIT.
      if (dwError != ERROR_SUCCESS && uAnswer != FILEOP_SKIP) return aborted(dwError);
      // Zero after a success, or the last error when a failure was skipped.
      paths.Win32Error = dwError;
      MsgHandler(Context, SPFILENOTIFY_ENDCOPY, reinterpret_cast<UINT_PTR>(&paths), 0);
    }
    MsgHandler(Context, SPFILENOTIFY_ENDSUBQUEUE, FILEOP_COPY, 0);
  }
  // The answers to the END notifications are ignored.
  MsgHandler(Context, SPFILENOTIFY_ENDQUEUE, TRUE, 0);
  return TRUE;
}

}  // extern "C"

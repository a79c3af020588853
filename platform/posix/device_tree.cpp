/*
 * Keeps each device node in two places: a registry key under Enum, with a driver key under
 * Control\Class, and a presence file under devnodes that a process holds share-locked while the
 * device is present. PresentDeviceNode writes the description into that file, records the node and
 * returns the descriptor as a cookie; WithdrawDeviceNode closes the descriptor, which drops the
 * lock. IsDeviceNodePresent tests for presence by failing to take an exclusive lock.
 * ReenumerateDeviceTree reads the presence files, records the nodes whose holders are alive, and
 * installs the best INF match where a node lacks a driver. The best match is chosen by scanning
 * INF Models sections, with earlier IDs ranking higher.
 */
#include "device_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "advapi32.h"
#include "device_manager.h"
#include "device_interfaces.h"
#include "inf_file.h"
#include "root_folder.h"

namespace t32posix {
namespace {

constexpr char kEnumRoot[] = "SYSTEM\\CurrentControlSet\\Enum";
constexpr char kClassRoot[] = "SYSTEM\\CurrentControlSet\\Control\\Class";

std::string Lower(std::string s) {
  for (char& c : s) c = (char)tolower((unsigned char)c);
  return s;
}

// Flattens an instance ID into a file name by lowering its case and turning separators into '#':
// "ROOT\Net\0000" becomes devnodes/root#net#0000.node, so IDs that differ only in case share one
// file.
std::string PresenceFile(const std::string& strInstanceId) {
  std::string strName;
  for (char c : Lower(strInstanceId)) strName.push_back(c == '\\' || c == '/' ? '#' : c);
  return RootPath("devnodes/" + strName + ".node");
}

// The description as lines: instance ID, description, class GUID, class name, then
// "H <id>" and "C <id>" for each hardware and compatible ID.
std::string Serialize(const DeviceNodeDescription& desc) {
  std::string s = desc.strInstanceId + "\n" + desc.strDeviceDesc + "\n" + GuidToLowerString(desc.guidClass) + "\n" +
                  desc.strClassName + "\n";
  for (const std::string& id : desc.vHardwareIds) s += "H " + id + "\n";
  for (const std::string& id : desc.vCompatibleIds) s += "C " + id + "\n";
  return s;
}

// Fails without the four header lines or a parseable GUID, and on an empty instance ID. After the
// header, a line shorter than 3 characters is skipped, and any line not starting with 'H' counts
// as a compatible ID.
bool Deserialize(const std::string& s, DeviceNodeDescription* pDesc) {
  std::istringstream in(s);
  std::string strGuid;
  if (!std::getline(in, pDesc->strInstanceId) || !std::getline(in, pDesc->strDeviceDesc) ||
      !std::getline(in, strGuid) || !std::getline(in, pDesc->strClassName) || !GuidFromText(strGuid.c_str(), &pDesc->guidClass))
    return false;
  std::string strLine;
  while (std::getline(in, strLine)) {
    if (strLine.size() < 3) continue;
    (strLine[0] == 'H' ? pDesc->vHardwareIds : pDesc->vCompatibleIds).push_back(strLine.substr(2));
  }
  return !pDesc->strInstanceId.empty();
}

// Builds the REG_MULTI_SZ form: each item zero-terminated, then one more zero. {"a","b"} gives
// a\0b\0\0 (5 bytes), and an empty list gives a single zero byte.
std::string MultiString(const std::vector<std::string>& v) {
  std::string s;
  for (const std::string& item : v) s += item + '\0';
  s.push_back('\0');
  return s;
}

// Multi-string data already carries its terminators, so it is stored at its exact size; a single
// string is stored with one more byte for the terminator that std::string keeps after its data.
void SetText(HKEY hKey, const char* pszName, DWORD dwType, const std::string& strData, bool bMulti = false) {
  RegSetValueExA(hKey, pszName, 0, dwType, reinterpret_cast<const BYTE*>(strData.data()),
                 (DWORD)(bMulti ? strData.size() : strData.size() + 1));
}

// Keeps one byte free so the result can always be terminated; a missing value, or any failed
// query, gives an empty string.
std::string ReadText(HKEY hKey, const char* pszName) {
  char sz[1024];
  DWORD cb = sizeof(sz) - 1;
  if (RegQueryValueExA(hKey, pszName, nullptr, nullptr, reinterpret_cast<BYTE*>(sz), &cb) != ERROR_SUCCESS)
    return std::string();
  sz[cb] = 0;
  return sz;
}

// Returns the key's direct subkeys in enumeration order; a key that cannot be opened gives an
// empty list.
std::vector<std::string> SubkeyNames(HKEY hRoot, const std::string& strPath) {
  std::vector<std::string> vNames;
  HKEY hKey = NULL;
  if (RegOpenKeyExA(hRoot, strPath.c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS) return vNames;
  char sz[512];
  for (DWORD i = 0;; ++i) {
    DWORD cch = sizeof(sz);
    if (RegEnumKeyExA(hKey, i, sz, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    vNames.push_back(sz);
  }
  RegCloseKey(hKey);
  return vNames;
}

// nRank is the index of the matched ID in the hardware-then-compatible list; the all-ones start
// value means no match yet.
struct CDriverMatch {
  std::string strInfName;  // file name in the INF folder
  std::string strSection;
  std::string strDescription;
  std::string strMatchingId;
  std::string strProvider;
  std::string strClassGuid;  // lower case, with braces
  std::string strClassName;
  size_t nRank = (size_t)-1;
};

// Sorting the names without regard to case fixes the scan order, and with it which INF wins a tie
// in FindBestDriver.
std::vector<std::string> InfNames() {
  std::vector<std::string> vNames;
  DIR* dir = opendir(WindowsInfFolder().c_str());
  if (!dir) return vNames;
  while (dirent* entry = readdir(dir)) {
    std::string strName = entry->d_name;
    if (strName.size() > 4 && strcasecmp(strName.c_str() + strName.size() - 4, ".inf") == 0) vNames.push_back(strName);
  }
  closedir(dir);
  std::sort(vNames.begin(), vNames.end(),
            [](const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; });
  return vNames;
}

// Because r stops below pBest->nRank, only a strictly better rank replaces the current match, and
// among equal ranks the first INF in sorted order wins. For example, with IDs {A, B}: an INF
// matching B sets rank 1, a later INF matching A sets rank 0, and after that nothing can replace
// it.
bool FindBestDriver(const DeviceNodeDescription& desc, CDriverMatch* pBest) {
  std::vector<std::string> vIds = desc.vHardwareIds;
  vIds.insert(vIds.end(), desc.vCompatibleIds.begin(), desc.vCompatibleIds.end());
  for (const std::string& strName : InfNames()) {
    CInfFile inf;
    if (inf.Load(WindowsInfFolder() + "/" + strName, nullptr) != ERROR_SUCCESS || !inf.IsWin4Style()) continue;
    for (const InfSection* pModels : inf.ModelsSections()) {
      for (const InfLine& line : pModels->vLines) {
        // A Models line reads "description = section, id, id, ...": field 0 is the install
        // section, and the fields from 1 on are the IDs to compare.
        if (!line.bHasKey || line.vFields.size() < 2) continue;
        for (size_t f = 1; f < line.vFields.size(); ++f) {
          for (size_t r = 0; r < vIds.size() && r < pBest->nRank; ++r) {
            if (strcasecmp(vIds[r].c_str(), line.vFields[f].c_str()) != 0) continue;
            pBest->nRank = r;
            pBest->strInfName = strName;
            pBest->strSection = line.vFields[0];
            pBest->strDescription = line.strKey;
            pBest->strMatchingId = Lower(vIds[r]);
            pBest->strProvider = inf.Value("Version", "Provider");
            pBest->strClassGuid = Lower(inf.Value("Version", "ClassGuid"));
            pBest->strClassName = inf.Value("Version", "Class");
          }
        }
      }
    }
  }
  return pBest->nRank != (size_t)-1;
}

// Installs the best matching driver onto an existing node; nothing when none matches.
void InstallBestDriver(const DeviceNodeDescription& desc) {
  CDriverMatch match;
  if (!FindBestDriver(desc, &match)) return;
  GUID guidClass = desc.guidClass;
  std::string strClassGuid = match.strClassGuid;
  // If the INF's ClassGuid does not parse, the node's own class GUID names the driver key.
  if (!GuidFromText(strClassGuid.c_str(), &guidClass)) strClassGuid = GuidToLowerString(desc.guidClass);
  // The first free instance number of the class.
  std::vector<std::string> vTaken = SubkeyNames(HKEY_LOCAL_MACHINE, std::string(kClassRoot) + "\\" + strClassGuid);
  char szNumber[8];
  for (unsigned n = 0; n < 10000; ++n) {
    snprintf(szNumber, sizeof(szNumber), "%04u", n);
    if (std::none_of(vTaken.begin(), vTaken.end(),
                     [&](const std::string& s) { return strcasecmp(s.c_str(), szNumber) == 0; }))
      break;
  }
  std::string strDriver = strClassGuid + "\\" + szNumber;
  HKEY hDriver = NULL;
  // The driver key is filled first, and only then does the node's Driver value point to it.
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, DriverKeyPath(strDriver).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                      &hDriver, nullptr) != ERROR_SUCCESS)
    return;
  SetText(hDriver, "InfPath", REG_SZ, match.strInfName);
  SetText(hDriver, "InfSection", REG_SZ, match.strSection);
  SetText(hDriver, "MatchingDeviceId", REG_SZ, match.strMatchingId);
  SetText(hDriver, "DriverDesc", REG_SZ, match.strDescription);
  SetText(hDriver, "ProviderName", REG_SZ, match.strProvider);
  RegCloseKey(hDriver);
  HKEY hNode = NULL;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, DeviceNodeKeyPath(desc.strInstanceId).c_str(), 0, KEY_ALL_ACCESS, &hNode) !=
      ERROR_SUCCESS)
    return;
  SetText(hNode, "Driver", REG_SZ, strDriver);
  SetText(hNode, "ClassGUID", REG_SZ, strClassGuid);
  // Class is overwritten only when the INF names one; otherwise the node keeps the class it was
  // recorded with.
  if (!match.strClassName.empty()) SetText(hNode, "Class", REG_SZ, match.strClassName);
  RegCloseKey(hNode);
}

bool HasDriver(const std::string& strInstanceId) {
  HKEY hNode = NULL;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, DeviceNodeKeyPath(strInstanceId).c_str(), 0, KEY_READ, &hNode) !=
      ERROR_SUCCESS)
    return false;
  bool bHas = !ReadText(hNode, "Driver").empty();
  RegCloseKey(hNode);
  return bHas;
}

// Guards the cookie map only; access to the presence files is governed by flock.
std::mutex g_lockPresence;
std::map<int, std::string> g_mapPresence;  // cookie (descriptor) -> presence file

}  // namespace

// Needs the braced, hyphenated form that ends in '}'. Each %x field takes up to its width, and
// nothing after the '}' is checked.
bool GuidFromText(const char* pszText, GUID* pGuid) {
  unsigned a, b, c, d[8];
  char chEnd = 0;
  if (!pszText || sscanf(pszText, "{%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x%c", &a, &b, &c, &d[0], &d[1], &d[2], &d[3],
                         &d[4], &d[5], &d[6], &d[7], &chEnd) != 12 || chEnd != '}')
    return false;
  pGuid->Data1 = a;
  pGuid->Data2 = (WORD)b;
  pGuid->Data3 = (WORD)c;
  for (int i = 0; i < 8; ++i) pGuid->Data4[i] = (BYTE)d[i];
  return true;
}

std::string DeviceNodeKeyPath(const std::string& strInstanceId) {
  return std::string(kEnumRoot) + "\\" + strInstanceId;
}

std::string DriverKeyPath(const std::string& strDriver) { return std::string(kClassRoot) + "\\" + strDriver; }

// Creating the folder on every call means InfNames finds an empty folder rather than a missing
// one.
std::string WindowsInfFolder() {
  std::string strFolder = MapWindowsPath("C:\\Windows\\inf");
  MakeFolders(strFolder);
  return strFolder;
}

// An ID without a backslash is refused. Returns true only when this call created the key, so an
// existing node is left untouched and gets no driver here; ReenumerateDeviceTree relies on that
// false result.
bool RecordDeviceNode(const DeviceNodeDescription& desc) {
  if (desc.strInstanceId.empty() || desc.strInstanceId.find('\\') == std::string::npos) return false;
  HKEY hNode = NULL;
  DWORD dwDisposition = 0;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, DeviceNodeKeyPath(desc.strInstanceId).c_str(), 0, nullptr, 0,
                      KEY_ALL_ACCESS, nullptr, &hNode, &dwDisposition) != ERROR_SUCCESS)
    return false;
  if (dwDisposition != REG_CREATED_NEW_KEY) {
    RegCloseKey(hNode);
    return false;
  }
  SetText(hNode, "HardwareID", REG_MULTI_SZ, MultiString(desc.vHardwareIds), true);
  if (!desc.vCompatibleIds.empty())
    SetText(hNode, "CompatibleIDs", REG_MULTI_SZ, MultiString(desc.vCompatibleIds), true);
  SetText(hNode, "DeviceDesc", REG_SZ, desc.strDeviceDesc);
  SetText(hNode, "ClassGUID", REG_SZ, GuidToLowerString(desc.guidClass));
  SetText(hNode, "Class", REG_SZ, desc.strClassName);
  RegCloseKey(hNode);
  InstallBestDriver(desc);
  return true;
}

// The shared lock marks the node as present and lets several processes present the same node at
// once. Returns the descriptor as the cookie, or 0 when the ID is empty or the file cannot be
// opened.
int PresentDeviceNode(const DeviceNodeDescription& desc) {
  if (desc.strInstanceId.empty()) return 0;
  std::string strFile = PresenceFile(desc.strInstanceId);
  int fd = open(strFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return 0;
  flock(fd, LOCK_SH);
  std::string strData = Serialize(desc);
  // Truncating first means a shorter description leaves no tail of an older one.
  if (ftruncate(fd, 0) == 0) {
    ssize_t n = pwrite(fd, strData.data(), strData.size(), 0);
    (void)n;
  }
  // The result is ignored: a node that is already in the registry is fine here.
  RecordDeviceNode(desc);
  std::lock_guard<std::mutex> guard(g_lockPresence);
  g_mapPresence[fd] = strFile;
  return fd;
}

// Closing the descriptor releases the shared lock, so the node reads as absent unless another
// holder remains; the file stays in place, and re-enumeration skips it.
void WithdrawDeviceNode(int nCookie) {
  std::lock_guard<std::mutex> guard(g_lockPresence);
  auto it = g_mapPresence.find(nCookie);
  if (it == g_mapPresence.end()) return;
  close(it->first);
  g_mapPresence.erase(it);
}

// A missing file means the node was never presented. An exclusive lock that is granted here is
// released again by the close.
bool IsDeviceNodePresent(const std::string& strInstanceId) {
  int fd = open(PresenceFile(strInstanceId).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // A holder's shared lock keeps an exclusive one out: the node is present.
  bool bPresent = flock(fd, LOCK_EX | LOCK_NB) != 0;
  close(fd);
  return bPresent;
}

// Only a single enumerator name is accepted; the IDs are built as enumerator\device\instance from
// two levels of subkeys.
std::vector<std::string> ListDeviceNodes(const std::string& strEnumerator) {
  std::vector<std::string> vIds;
  if (strEnumerator.empty() || strEnumerator.find('\\') != std::string::npos) return vIds;
  std::string strBase = std::string(kEnumRoot) + "\\" + strEnumerator;
  for (const std::string& strDevice : SubkeyNames(HKEY_LOCAL_MACHINE, strBase))
    for (const std::string& strInstance : SubkeyNames(HKEY_LOCAL_MACHINE, strBase + "\\" + strDevice))
      vIds.push_back(strEnumerator + "\\" + strDevice + "\\" + strInstance);
  return vIds;
}

// Deletes the driver key named by the node's Driver value first, then the node key; the result
// reflects only the deletion of the node key.
bool RemoveDeviceNode(const std::string& strInstanceId) {
  HKEY hNode = NULL;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, DeviceNodeKeyPath(strInstanceId).c_str(), 0, KEY_READ, &hNode) !=
      ERROR_SUCCESS)
    return false;
  std::string strDriver = ReadText(hNode, "Driver");
  RegCloseKey(hNode);
  if (!strDriver.empty()) RegDeleteKeyA(HKEY_LOCAL_MACHINE, DriverKeyPath(strDriver).c_str());
  return RegDeleteKeyA(HKEY_LOCAL_MACHINE, DeviceNodeKeyPath(strInstanceId).c_str()) == ERROR_SUCCESS;
}

void ReenumerateDeviceTree() {
  SyncDevices();  // the devices of the root folder are present for this process too
  std::string strFolder = RootPath("devnodes");
  MakeFolders(strFolder);
  DIR* dir = opendir(strFolder.c_str());
  if (!dir) return;
  std::vector<std::string> vFiles;
  while (dirent* entry = readdir(dir)) {
    std::string strName = entry->d_name;
    if (strName.size() > 5 && strName.compare(strName.size() - 5, 5, ".node") == 0)
      vFiles.push_back(strFolder + "/" + strName);
  }
  closedir(dir);
  // Nodes are handled in file-name order.
  std::sort(vFiles.begin(), vFiles.end());
  for (const std::string& strFile : vFiles) {
    std::ifstream in(strFile);
    std::stringstream text;
    text << in.rdbuf();
    DeviceNodeDescription desc;
    // A file whose holder has withdrawn or exited no longer has a shared lock, so it is skipped.
    if (!Deserialize(text.str(), &desc) || !IsDeviceNodePresent(desc.strInstanceId)) continue;
    // A newly recorded node has already had its driver installed. An existing node gets one only
    // when its Driver value is empty, for example when a matching INF has been added to the store
    // since.
    if (!RecordDeviceNode(desc) && !HasDriver(desc.strInstanceId)) InstallBestDriver(desc);
  }
}

}  // namespace t32posix

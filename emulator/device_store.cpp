/*
 * Turns the root folder's device list into one binary file and reads it back with checks. The file
 * starts with a 12-byte header (magic, version, count). Each device then takes five DWORDs (id,
 * plugged, plug-in count, description size, checksum), followed by its description bytes. Writers
 * go through ChangeStoredDevices, which does its read, change and write under an flock and
 * replaces the file by rename; readers take no lock.
 */
#include "emulator/device_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "emulator/description_codec.h"
#include "platform/posix/root_folder.h"

namespace t32emu {
namespace {

constexpr DWORD kMagic = 0x53443354;  // "T3DS"
constexpr DWORD kVersion = 1;
constexpr DWORD kMaxDescriptionBytes = 1u << 20;

// FNV-1a over the description, so a record damaged inside its bytes is noticed.
DWORD Checksum(const std::vector<BYTE>& vb) {
  DWORD h = 2166136261u;
  for (BYTE b : vb) h = (h ^ b) * 16777619u;
  return h;
}

void Put(std::vector<BYTE>* pvb, DWORD dw) {
  const BYTE* pb = reinterpret_cast<const BYTE*>(&dw);
  pvb->insert(pvb->end(), pb, pb + 4);
}

bool Get(const BYTE* pb, size_t cb, size_t* pAt, DWORD* pdw) {
  // at only grows after this check, so it never passes cb and the subtraction cannot wrap.
  if (cb - *pAt < 4) return false;
  std::memcpy(pdw, pb + *pAt, 4);
  *pAt += 4;
  return true;
}

bool ReadFile(const std::string& strPath, std::vector<BYTE>* pvb) {
  FILE* file = std::fopen(strPath.c_str(), "rb");
  if (!file) return false;
  BYTE ab[65536];
  size_t n;
  // Stops taking chunks once the buffer already exceeds the cap, so a huge file is not read whole.
  while ((n = std::fread(ab, 1, sizeof(ab), file)) > 0 && pvb->size() <= kMaxStoredDevices * kMaxDescriptionBytes)
    pvb->insert(pvb->end(), ab, ab + n);
  std::fclose(file);
  return true;
}

bool WriteFileAtomically(const std::string& strPath, const std::vector<BYTE>& vb) {
  std::string strTemp = strPath + ".new";
  FILE* file = std::fopen(strTemp.c_str(), "wb");
  if (!file) return false;
  bool bOk = std::fwrite(vb.data(), 1, vb.size(), file) == vb.size();
  bOk = std::fclose(file) == 0 && bOk;
  // The rename replaces the file in one step, so a reader sees the old state or the new one whole.
  // On failure the temporary file goes and the old state stays.
  if (!bOk || std::rename(strTemp.c_str(), strPath.c_str()) != 0) {
    std::remove(strTemp.c_str());
    return false;
  }
  return true;
}

}  // namespace

bool StoredDevice::Description(DeviceDescription* pDesc) const {
  return DecodeDescription(vbDescription.data(), vbDescription.size(), pDesc);
}

std::string DeviceStatePath() { return t32posix::RootPath("device/state"); }

std::vector<BYTE> EncodeStoredDevices(const std::vector<StoredDevice>& vDevices) {
  std::vector<BYTE> vb;
  Put(&vb, kMagic);
  Put(&vb, kVersion);
  Put(&vb, static_cast<DWORD>(vDevices.size()));
  for (const StoredDevice& device : vDevices) {
    Put(&vb, device.dwId);
    Put(&vb, device.bPlugged ? 1 : 0);
    Put(&vb, device.ulPlugIn);
    Put(&vb, static_cast<DWORD>(device.vbDescription.size()));
    Put(&vb, Checksum(device.vbDescription));
    vb.insert(vb.end(), device.vbDescription.begin(), device.vbDescription.end());
  }
  return vb;
}

bool DecodeStoredDevices(const BYTE* pb, size_t cb, std::vector<StoredDevice>* pvDevices) {
  pvDevices->clear();
  size_t at = 0;
  DWORD dwMagic, dwVersion, dwCount;
  if (!pb || !Get(pb, cb, &at, &dwMagic) || !Get(pb, cb, &at, &dwVersion) || !Get(pb, cb, &at, &dwCount) ||
      dwMagic != kMagic || dwVersion != kVersion || dwCount > kMaxStoredDevices)
    return false;
  std::vector<StoredDevice> vDevices;
  for (DWORD i = 0; i < dwCount; ++i) {
    StoredDevice device;
    DWORD dwPlugged, cbDescription, dwChecksum;
    if (!Get(pb, cb, &at, &device.dwId) || !Get(pb, cb, &at, &dwPlugged) || !Get(pb, cb, &at, &device.ulPlugIn) ||
        !Get(pb, cb, &at, &cbDescription) || !Get(pb, cb, &at, &dwChecksum))
      return false;
    // The size is compared with the bytes left rather than added to at, so it cannot overflow. Id
    // 0, a plugged value other than 0 or 1, and duplicate ids all reject the whole file.
    if (device.dwId == 0 || dwPlugged > 1 || cbDescription > kMaxDescriptionBytes || cbDescription > cb - at)
      return false;
    for (const StoredDevice& other : vDevices)
      if (other.dwId == device.dwId) return false;
    device.bPlugged = dwPlugged == 1;
    device.vbDescription.assign(pb + at, pb + at + cbDescription);
    at += cbDescription;
    // A description damaged inside: the device is there, but cannot be plugged in.
    if (Checksum(device.vbDescription) != dwChecksum) {
      device.vbDescription.clear();
      device.bPlugged = false;
    }
    vDevices.push_back(std::move(device));
  }
  // Trailing bytes reject the file too: one device with a 100-byte description must be exactly 12
  // + 20 + 100 = 132 bytes.
  if (at != cb) return false;
  *pvDevices = std::move(vDevices);
  return true;
}

std::vector<StoredDevice> ReadStoredDevices() {
  std::vector<BYTE> vb;
  std::vector<StoredDevice> vDevices;
  if (ReadFile(DeviceStatePath(), &vb)) DecodeStoredDevices(vb.data(), vb.size(), &vDevices);
  return vDevices;
}

bool ChangeStoredDevices(const std::function<bool(std::vector<StoredDevice>&)>& fnChange) {
  std::string strPath = DeviceStatePath();
  // The lock is on a separate file because the state file is replaced by rename, and a lock on it
  // would stay with the old file.
  int fd = open((strPath + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  while (flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) {
      close(fd);
      return false;
    }
  }
  std::vector<StoredDevice> vDevices = ReadStoredDevices();
  // Nothing is written when fnChange refuses or leaves more than kMaxStoredDevices devices.
  bool bOk = fnChange(vDevices) && vDevices.size() <= kMaxStoredDevices &&
             WriteFileAtomically(strPath, EncodeStoredDevices(vDevices));
  close(fd);  // lets the lock go
  return bOk;
}

}  // namespace t32emu

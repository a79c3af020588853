#include "emulator/device_follower.h"

#include <vector>

#include "emulator/device_store.h"
#include "platform/posix/process_bus.h"
#include "platform/posix/root_folder.h"

namespace t32emu {

CDeviceFollower& CDeviceFollower::Instance() {
  // Never destroyed: bus handlers and device threads may still run while the process ends.
  static CDeviceFollower* pFollower = new CDeviceFollower;
  return *pFollower;
}

void CDeviceFollower::OnPlugState(DWORD, const void*, size_t, DWORD, void* pContext) {
  CDeviceFollower& follower = Instance();
  std::lock_guard<std::mutex> guard(follower.m_lock);
  follower.ApplyLocked(*static_cast<const std::string*>(pContext));
}

bool CDeviceFollower::FollowsCurrentRoot() {
  std::string strRoot = t32posix::RootFolder();
  std::lock_guard<std::mutex> guard(m_lock);
  return m_strRoot == strRoot && m_dwCookie != 0;
}

void CDeviceFollower::Sync() {
  std::string strRoot = t32posix::RootFolder();
  DWORD dwOldCookie = 0;
  std::string* pOldContext = nullptr;
  std::vector<std::shared_ptr<CDeviceCore>> vRetired;
  bool bSubscribe = false;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_strRoot != strRoot || m_dwCookie == 0) {
      // Another root folder (tests change it between cases): the devices of the old one
      // go from this process.
      if (m_strRoot != strRoot)
        for (auto& entry : m_mapInstances) {
        vRetired.push_back(entry.second.pCore);
        entry.second.pNodes->Withdraw();
      }
      if (m_strRoot != strRoot) m_mapInstances.clear();
      dwOldCookie = m_dwCookie;
      pOldContext = m_pContext;
      m_dwCookie = 0;
      m_pContext = nullptr;
      m_strRoot = strRoot;
      bSubscribe = true;
    }
  }
  // Outside the lock: unsubscribing waits for a running handler, which takes the lock.
  if (dwOldCookie) t32posix::BusUnsubscribe(dwOldCookie);
  delete pOldContext;  // its handler will not run again
  for (const auto& pCore : vRetired) pCore->Unplug();
  if (bSubscribe) {
    // Subscribed before the state is read, so no change falls between the two. The
    // handler's context names the root folder it listens in; it goes with the subscription.
    auto* pRoot = new std::string(strRoot);
    DWORD dwCookie = t32posix::BusSubscribe(t32posix::kBusTopicPlugState, OnPlugState, pRoot);
    bool bKeep = false;
    {
      std::lock_guard<std::mutex> guard(m_lock);
      if (m_strRoot == strRoot && m_dwCookie == 0 && dwCookie) {
        m_dwCookie = dwCookie;
        m_pContext = pRoot;
        bKeep = true;
      }
    }
    if (!bKeep) {
      if (dwCookie) t32posix::BusUnsubscribe(dwCookie);
      delete pRoot;
    }
  }
  std::lock_guard<std::mutex> guard(m_lock);
  ApplyLocked(strRoot);
}

std::shared_ptr<CDeviceCore> CDeviceFollower::Core(DWORD dwId) {
  Sync();
  std::lock_guard<std::mutex> guard(m_lock);
  auto it = m_mapInstances.find(dwId);
  return it == m_mapInstances.end() ? nullptr : it->second.pCore;
}

void CDeviceFollower::ApplyLocked(const std::string& strRoot) {
  if (strRoot != m_strRoot || strRoot != t32posix::RootFolder()) return;
  std::vector<StoredDevice> vStored = ReadStoredDevices();
  std::map<DWORD, CInstance> mapKept;
  for (const StoredDevice& stored : vStored) {
    auto it = m_mapInstances.find(stored.dwId);
    CInstance instance;
    if (it != m_mapInstances.end()) {
      instance = it->second;
      m_mapInstances.erase(it);
    } else {
      DeviceDescription desc;
      if (!stored.Description(&desc)) desc = DeviceDescription();
      instance.pCore = std::make_shared<CDeviceCore>(desc);
    }
    bool bFresh = !instance.bPlugged || instance.ulPlugIn != stored.ulPlugIn;
    if (stored.bPlugged && bFresh) {
      DeviceDescription desc;
      // A plug-in this process has not seen: the one before it (if any) went first.
      if (instance.bPlugged) {
        instance.pCore->Unplug();
        instance.pNodes->Withdraw();
      }
      instance.bPlugged = false;
      if (stored.Description(&desc)) {
        instance.pCore->Plug(&desc);
        instance.pNodes->Present(desc);
        instance.bPlugged = true;
        instance.ulPlugIn = stored.ulPlugIn;
      }
    } else if (!stored.bPlugged && instance.bPlugged) {
      instance.pCore->Unplug();
      instance.pNodes->Withdraw();
      instance.bPlugged = false;
    }
    mapKept[stored.dwId] = instance;
  }
  // Devices taken out of the root folder.
  for (auto& entry : m_mapInstances) {
    entry.second.pCore->Unplug();
    entry.second.pNodes->Withdraw();
  }
  m_mapInstances.swap(mapKept);
}

}  // namespace t32emu

// What the Win32 subset calls before it looks for devices (platform/posix/device_manager.h).
extern "C" __attribute__((visibility("default"))) void T32EmuSyncDevices() { t32emu::CDeviceFollower::Instance().Sync(); }

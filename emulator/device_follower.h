// This process's instances of the root folder's devices. Each process serves the handles
// it opens from instances of its own (device_core.h), and the follower keeps them in line
// with the root folder's state (device_store.h): a device plugged in there is plugged in
// here, one that went is unplugged here (a surprise removal: pending requests fail, and
// the handles of that plug-in stay dead). It follows at once when a change is announced on
// the process bus (topic kBusTopicPlugState), and whenever the Win32 subset is about to
// look for devices (SetupAPI lists, CreateFileA of a device path).
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "emulator/device_core.h"
#include "emulator/usb_device_nodes.h"

namespace t32emu {

class CDeviceFollower {
 public:
  static CDeviceFollower& Instance();

  // Brings this process in line with the current root folder, subscribing to its
  // announcements first when this is the first time in that root folder.
  void Sync();
  // Whether this process follows the current root folder already.
  bool FollowsCurrentRoot();
  // This process's instance of device dwId of the current root folder, made (not plugged
  // in) when there is none; null when the root folder has no such device.
  std::shared_ptr<CDeviceCore> Core(DWORD dwId);

 private:
  struct CInstance {
    std::shared_ptr<CDeviceCore> pCore;
    // The device's USB nodes in the device tree: this process holds their presence while
    // its instance is plugged in (any process that follows the device keeps them present).
    std::shared_ptr<CUsbDeviceNodes> pNodes = std::make_shared<CUsbDeviceNodes>();
    bool bPlugged = false;
    ULONG ulPlugIn = 0;
  };
  static void OnPlugState(DWORD dwTopic, const void* pData, size_t cbData, DWORD dwSender, void* pContext);
  // With m_lock held: applies the stored state, when strRoot is still the root followed.
  void ApplyLocked(const std::string& strRoot);

  std::mutex m_lock;
  std::string m_strRoot;
  DWORD m_dwCookie = 0;
  std::string* m_pContext = nullptr;  // the subscription's context: the root it listens in
  std::map<DWORD, CInstance> m_mapInstances;
};

}  // namespace t32emu

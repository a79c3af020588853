// Endpoint notifications: the process's registered callbacks and the bus that reaches
// every process's (see mmdevapi_notify.h).
#include "mmdevapi_notify.h"

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

#include "process_bus.h"

namespace t32posix {
namespace mmdev {
namespace {

struct CVolumeRegistration {
  IVolumeNotifySource* pSource;
  IAudioEndpointVolumeCallback* pCallback;
};

// The registrations and the callback running right now. m_lock is never held while a
// callback runs; m_subscriptionLock is never taken by the bus handler.
struct CRegistry {
  std::mutex m_lock;
  std::condition_variable m_cvIdle;
  std::vector<IMMNotificationClient*> m_vClients;
  std::vector<CVolumeRegistration> m_vVolume;
  const void* m_pRunning = nullptr;        // the client or callback being called
  const void* m_pRunningSource = nullptr;  // and the endpoint volume it is called for
  std::thread::id m_runningThread;

  std::mutex m_subscriptionLock;
  DWORD m_dwCookie = 0;
};

CRegistry& Registry() {
  static CRegistry* registry = new CRegistry;  // outlives every static destructor
  return *registry;
}

size_t RegistrationCountLocked(CRegistry& r) { return r.m_vClients.size() + r.m_vVolume.size(); }

// Waits until the callback running on another thread, if it matches, has returned: a
// client (pSource null), a callback for one endpoint volume, or anything for a source
// (pTarget null).
void WaitIdleLocked(CRegistry& r, std::unique_lock<std::mutex>& guard, const void* pTarget, const void* pSource) {
  r.m_cvIdle.wait(guard, [&] {
    bool bMatches = (pTarget == nullptr || r.m_pRunning == pTarget) && r.m_pRunningSource == pSource &&
                    r.m_pRunning != nullptr;
    return !bMatches || r.m_runningThread == std::this_thread::get_id();
  });
}

// Calls fn when still() holds under the lock, marking pTarget as running meanwhile.
template <typename Still, typename Fn>
void CallRegistered(CRegistry& r, const void* pTarget, const void* pSource, Still still, Fn fn) {
  {
    std::lock_guard<std::mutex> guard(r.m_lock);
    if (!still()) return;
    r.m_pRunning = pTarget;
    r.m_pRunningSource = pSource;
    r.m_runningThread = std::this_thread::get_id();
  }
  fn();
  std::lock_guard<std::mutex> guard(r.m_lock);
  r.m_pRunning = nullptr;
  r.m_pRunningSource = nullptr;
  r.m_runningThread = std::thread::id();
  r.m_cvIdle.notify_all();
}

bool ClientStillRegistered(CRegistry& r, const void* p) {
  return std::find(r.m_vClients.begin(), r.m_vClients.end(), p) != r.m_vClients.end();
}

void DispatchClientEvent(const EndpointEvent& event) {
  CRegistry& r = Registry();
  std::vector<IMMNotificationClient*> vClients;
  {
    std::lock_guard<std::mutex> guard(r.m_lock);
    vClients = r.m_vClients;
  }
  for (IMMNotificationClient* pClient : vClients) {
    CallRegistered(r, pClient, nullptr, [&] { return ClientStillRegistered(r, pClient); }, [&] {
      switch (event.dwKind) {
        case kEventStateChanged:
          pClient->OnDeviceStateChanged(event.wszId, event.dwState);
          break;
        case kEventAdded:
          pClient->OnDeviceAdded(event.wszId);
          break;
        case kEventRemoved:
          pClient->OnDeviceRemoved(event.wszId);
          break;
        case kEventPropertyChanged:
          pClient->OnPropertyValueChanged(event.wszId, event.key);
          break;
      }
    });
  }
}

void DispatchControlEvent(const EndpointEvent& event) {
  ControlScope scope;
  scope.strKeyPath = event.szScope;
  scope.nPart = event.nPart;
  CRegistry& r = Registry();
  std::vector<CVolumeRegistration> vTargets;
  {
    std::lock_guard<std::mutex> guard(r.m_lock);
    vTargets = r.m_vVolume;
  }
  for (const CVolumeRegistration& target : vTargets) {
    auto still = [&] {
      for (const CVolumeRegistration& reg : r.m_vVolume)
        if (reg.pSource == target.pSource && reg.pCallback == target.pCallback) return true;
      return false;
    };
    CallRegistered(r, target.pCallback, target.pSource, still, [&] {
      if (!target.pSource->Follows(scope)) return;
      union {
        AUDIO_VOLUME_NOTIFICATION_DATA data;
        BYTE ab[offsetof(AUDIO_VOLUME_NOTIFICATION_DATA, afChannelVolumes) + kMaxPartChannels * sizeof(float)];
      } u;
      std::memset(&u, 0, sizeof(u));
      float afChannels[kMaxPartChannels] = {};
      target.pSource->Snapshot(&u.data, afChannels);
      if (u.data.nChannels > kMaxPartChannels) u.data.nChannels = kMaxPartChannels;
      std::memcpy(u.ab + offsetof(AUDIO_VOLUME_NOTIFICATION_DATA, afChannelVolumes), afChannels,
                  u.data.nChannels * sizeof(float));
      u.data.guidEventContext = event.guidContext;
      target.pCallback->OnNotify(&u.data);
    });
  }
}

void OnBus(DWORD dwTopic, const void* pData, size_t cbData, DWORD dwSender, void* pContext) {
  if (cbData != sizeof(EndpointEvent)) return;
  EndpointEvent event;
  std::memcpy(&event, pData, sizeof(event));
  event.szScope[sizeof(event.szScope) - 1] = 0;
  event.wszId[sizeof(event.wszId) / sizeof(WCHAR) - 1] = 0;
  if (event.dwKind == kEventControlChanged)
    DispatchControlEvent(event);
  else
    DispatchClientEvent(event);
}

// The process listens while anything is registered. Registering subscribes and adds under
// the subscription lock, and the last unregistration drops the subscription under it, so
// neither can slip between the other's steps; the bus itself is left outside the lock,
// because ending a subscription waits for a handler that may be registering.
template <typename Fn>
void AddSubscribed(Fn add) {
  CRegistry& r = Registry();
  std::lock_guard<std::mutex> guard(r.m_subscriptionLock);
  if (r.m_dwCookie == 0) r.m_dwCookie = BusSubscribe(kBusTopicEndpoint, OnBus, nullptr);
  std::lock_guard<std::mutex> inner(r.m_lock);
  add(r);
}

void UnsubscribeWhenUnused() {
  CRegistry& r = Registry();
  DWORD dwCookie = 0;
  {
    std::lock_guard<std::mutex> guard(r.m_subscriptionLock);
    std::lock_guard<std::mutex> inner(r.m_lock);
    if (RegistrationCountLocked(r) != 0) return;
    dwCookie = r.m_dwCookie;
    r.m_dwCookie = 0;
  }
  if (dwCookie != 0) BusUnsubscribe(dwCookie);
}

}  // namespace

EndpointEvent MakeEvent(DWORD dwKind, LPCWSTR pwszId) {
  EndpointEvent event;
  std::memset(&event, 0, sizeof(event));
  event.dwKind = dwKind;
  if (pwszId) {
    size_t n = std::min(std::wcslen(pwszId), sizeof(event.wszId) / sizeof(WCHAR) - 1);
    std::memcpy(event.wszId, pwszId, n * sizeof(WCHAR));
  }
  return event;
}

void BroadcastEndpointEvent(const EndpointEvent& event) { BusBroadcast(kBusTopicEndpoint, &event, sizeof(event)); }

void BroadcastControlChange(const ControlScope& scope, LPCGUID pguidContext) {
  EndpointEvent event = MakeEvent(kEventControlChanged, nullptr);
  size_t n = std::min(scope.strKeyPath.size(), sizeof(event.szScope) - 1);
  std::memcpy(event.szScope, scope.strKeyPath.data(), n);
  event.nPart = scope.nPart;
  event.guidContext = pguidContext ? *pguidContext : GUID_NULL;
  BroadcastEndpointEvent(event);
}

void RegisterNotificationClient(IMMNotificationClient* pClient) {
  AddSubscribed([&](CRegistry& r) { r.m_vClients.push_back(pClient); });
}

bool UnregisterNotificationClient(IMMNotificationClient* pClient) {
  CRegistry& r = Registry();
  {
    std::unique_lock<std::mutex> guard(r.m_lock);
    auto it = std::find(r.m_vClients.begin(), r.m_vClients.end(), pClient);
    if (it == r.m_vClients.end()) return false;
    r.m_vClients.erase(it);
    if (!ClientStillRegistered(r, pClient)) WaitIdleLocked(r, guard, pClient, nullptr);
  }
  UnsubscribeWhenUnused();
  return true;
}

HRESULT RegisterVolumeCallback(IVolumeNotifySource* pSource, IAudioEndpointVolumeCallback* pCallback) {
  if (!pCallback) return E_POINTER;
  AddSubscribed([&](CRegistry& r) {
    for (const CVolumeRegistration& reg : r.m_vVolume)
      if (reg.pSource == pSource && reg.pCallback == pCallback) return;
    r.m_vVolume.push_back({pSource, pCallback});
  });
  return S_OK;
}

HRESULT UnregisterVolumeCallback(IVolumeNotifySource* pSource, IAudioEndpointVolumeCallback* pCallback) {
  if (!pCallback) return E_POINTER;
  CRegistry& r = Registry();
  {
    std::unique_lock<std::mutex> guard(r.m_lock);
    auto it = std::find_if(r.m_vVolume.begin(), r.m_vVolume.end(), [&](const CVolumeRegistration& reg) {
      return reg.pSource == pSource && reg.pCallback == pCallback;
    });
    if (it == r.m_vVolume.end()) return S_OK;
    r.m_vVolume.erase(it);
    WaitIdleLocked(r, guard, pCallback, pSource);
  }
  UnsubscribeWhenUnused();
  return S_OK;
}

void UnregisterVolumeSource(IVolumeNotifySource* pSource) {
  CRegistry& r = Registry();
  {
    std::unique_lock<std::mutex> guard(r.m_lock);
    for (auto it = r.m_vVolume.begin(); it != r.m_vVolume.end();)
      it = it->pSource == pSource ? r.m_vVolume.erase(it) : it + 1;
    // Also a call already under way for a registration removed before: the source is
    // about to be freed.
    WaitIdleLocked(r, guard, nullptr, pSource);
  }
  UnsubscribeWhenUnused();
}

}  // namespace mmdev
}  // namespace t32posix

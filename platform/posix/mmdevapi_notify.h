// Endpoint notifications across the processes of a root folder. Whoever changes an
// endpoint (its state, a property, a control) broadcasts an event on the process bus; each
// process that has registered callbacks receives it on the bus's thread and calls them
// there, never on the thread that made the change, as the Windows audio service does.
//
// Unregistering waits until a callback that is running for that client has returned
// (unless it is called from inside that callback), so a client may be freed as soon as
// its unregistration returns.
#pragma once

#include "mmdevapi.h"
#include "mmdevapi_store.h"

namespace t32posix {
namespace mmdev {

enum : DWORD {
  kEventStateChanged = 1,
  kEventAdded = 2,
  kEventRemoved = 3,
  kEventPropertyChanged = 4,
  kEventControlChanged = 5,
};

struct EndpointEvent {
  DWORD dwKind;
  DWORD dwState;               // kEventStateChanged
  PROPERTYKEY key;             // kEventPropertyChanged
  GUID guidContext;            // kEventControlChanged: the caller's event context
  UINT nPart;                  // kEventControlChanged: the part (0: an endpoint's software control)
  char szScope[160];           // kEventControlChanged: the key that holds the control's state
  WCHAR wszId[64];             // the endpoint (not for kEventControlChanged)
};

EndpointEvent MakeEvent(DWORD dwKind, LPCWSTR pwszId);
void BroadcastEndpointEvent(const EndpointEvent& event);
// Announces a control change of a part or software control, with the caller's context
// (GUID_NULL when it gave none).
void BroadcastControlChange(const ControlScope& scope, LPCGUID pguidContext);

void RegisterNotificationClient(IMMNotificationClient* pClient);
// False when the client was not registered.
bool UnregisterNotificationClient(IMMNotificationClient* pClient);

// What an endpoint-volume object answers to a control change of its endpoint.
class IVolumeNotifySource {
 public:
  // True when the scope is one of the endpoint's volume or mute controls.
  virtual bool Follows(const ControlScope& scope) = 0;
  // The notification data for the callback (nChannels at most kMaxPartChannels).
  virtual void Snapshot(AUDIO_VOLUME_NOTIFICATION_DATA* pData, float* afChannels) = 0;

 protected:
  ~IVolumeNotifySource() = default;
};

// E_POINTER for no callback; the same callback twice on one source is kept once.
HRESULT RegisterVolumeCallback(IVolumeNotifySource* pSource, IAudioEndpointVolumeCallback* pCallback);
// E_POINTER for no callback; a callback that is not registered there is ignored (S_OK).
HRESULT UnregisterVolumeCallback(IVolumeNotifySource* pSource, IAudioEndpointVolumeCallback* pCallback);
// Drops every registration of a source that goes away.
void UnregisterVolumeSource(IVolumeNotifySource* pSource);

}  // namespace mmdev
}  // namespace t32posix

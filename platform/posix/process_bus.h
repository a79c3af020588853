// Notifications between the processes of one root folder: what Windows carries between
// processes by itself (posted window messages, device-change broadcasts, endpoint
// callbacks, the device's plug state) travels here as datagrams.
//
// A process that subscribes to anything listens on a datagram socket named after the root
// folder and its process ID, and enters itself in the root folder's "bus" folder; senders
// look there for the processes to reach. A process that has ended is dropped by the first
// sender that finds it gone.
#pragma once

#include <cstddef>

#include "win_types.h"

namespace t32posix {

// Topics in use. Each subscriber sees only the datagrams of its topic.
enum : DWORD {
  kBusTopicWindowMessage = 1,    // posted window messages (user32)
  kBusTopicDeviceInterface = 2,  // device-interface arrivals and removals
  kBusTopicEndpoint = 3,         // endpoint changes (Core Audio)
  kBusTopicPlugState = 4,        // the device's plug state
};

// The largest payload one datagram carries.
constexpr size_t kBusMaxPayload = 60000;

// Handlers run on the bus's own receiver thread of the receiving process (never on the
// sender's thread, also when a process sends to itself), one at a time, in the order the
// datagrams arrived.
typedef void (*BusHandler)(DWORD dwTopic, const void* pData, size_t cbData,
                           DWORD dwSenderProcessId, void* pContext);

// Subscribes this process to a topic in the current root folder; returns a cookie, 0 on
// failure (no handler, or no socket could be had).
DWORD BusSubscribe(DWORD dwTopic, BusHandler pfnHandler, void* pContext);
// When it returns, the handler is not running and will not run again. Called from inside
// a handler it only marks the subscription gone. An unknown cookie is ignored.
void BusUnsubscribe(DWORD dwCookie);
// Sends to every live process of the current root folder that listens (this one
// included); returns how many processes it reached. Payloads over kBusMaxPayload reach
// nobody.
int BusBroadcast(DWORD dwTopic, const void* pData, size_t cbData);
// Sends to one process of the current root folder; FALSE when it has ended or listens to
// nothing, or the payload is too large.
BOOL BusSendTo(DWORD dwProcessId, DWORD dwTopic, const void* pData, size_t cbData);

}  // namespace t32posix

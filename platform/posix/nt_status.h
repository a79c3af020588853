// The status values the system keeps in an OVERLAPPED's Internal field, and their
// conversion to and from Win32 error codes (what RtlNtStatusToDosError does on Windows).
// A request that completes stores its status there: 0 for success, a warning such as
// STATUS_BUFFER_OVERFLOW for a partial answer, or an error such as STATUS_CANCELLED.
#pragma once

#include "win_types.h"

namespace t32posix {

constexpr ULONG kStatusSuccess = 0x00000000u;
constexpr ULONG kStatusBufferOverflow = 0x80000005u;  // ERROR_MORE_DATA: a warning
constexpr ULONG kStatusUnsuccessful = 0xC0000001u;
constexpr ULONG kStatusInvalidParameter = 0xC000000Du;
constexpr ULONG kStatusInvalidDeviceRequest = 0xC0000010u;
constexpr ULONG kStatusEndOfFile = 0xC0000011u;
constexpr ULONG kStatusBufferTooSmall = 0xC0000023u;
constexpr ULONG kStatusDeviceNotConnected = 0xC000009Du;
constexpr ULONG kStatusPipeBusy = 0xC00000AEu;
constexpr ULONG kStatusInvalidUserBuffer = 0xC00000E8u;
constexpr ULONG kStatusCancelled = 0xC0000120u;
constexpr ULONG kStatusPipeBroken = 0xC000014Bu;
constexpr ULONG kStatusInvalidDeviceState = 0xC0000184u;
constexpr ULONG kStatusNotFound = 0xC0000225u;
constexpr ULONG kStatusPropsetNotFound = 0xC0000230u;

// The status of a request that ended with dwError. Codes without a status of their own
// travel in a private error range and come back unchanged.
ULONG StatusFromError(DWORD dwError);
DWORD ErrorFromStatus(ULONG ulStatus);
// Error severity (the top two bits set). The system neither fills in the caller's
// OVERLAPPED nor signals its event for a request that fails this way at once; a
// warning or a success it reports through both.
inline bool IsErrorStatus(ULONG ulStatus) { return (ulStatus >> 30) == 3; }

}  // namespace t32posix

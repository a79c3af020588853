/*
 * Translates between Win32 error codes and the status values kept in an OVERLAPPED, using one
 * table of known pairs that is searched linearly in both directions. An error with no entry is
 * packed into the private range by keeping its low 16 bits, and ErrorFromStatus unpacks that range
 * again, so such codes survive the round trip if they fit in 16 bits.
 */
#include "nt_status.h"

#include "ks.h"

namespace t32posix {
namespace {

// Win32 codes of the private range: error severity, "customer" bit, the code below.
constexpr ULONG kPrivateErrorBase = 0xE0000000u;

struct CStatusPair {
  DWORD dwError;
  ULONG ulStatus;
};

// The first match wins in each direction, so each error and each status should appear only once.
const CStatusPair kPairs[] = {
    {ERROR_SUCCESS, kStatusSuccess},
    {ERROR_MORE_DATA, kStatusBufferOverflow},
    {ERROR_GEN_FAILURE, kStatusUnsuccessful},
    {ERROR_INVALID_PARAMETER, kStatusInvalidParameter},
    {ERROR_INVALID_FUNCTION, kStatusInvalidDeviceRequest},
    {ERROR_HANDLE_EOF, kStatusEndOfFile},
    {ERROR_INSUFFICIENT_BUFFER, kStatusBufferTooSmall},
    {ERROR_DEVICE_NOT_CONNECTED, kStatusDeviceNotConnected},
    {ERROR_PIPE_BUSY, kStatusPipeBusy},
    {ERROR_INVALID_USER_BUFFER, kStatusInvalidUserBuffer},
    {ERROR_OPERATION_ABORTED, kStatusCancelled},
    {ERROR_BROKEN_PIPE, kStatusPipeBroken},
    {ERROR_INVALID_DEVICE_STATE, kStatusInvalidDeviceState},
    {ERROR_NOT_FOUND, kStatusNotFound},
    {ERROR_SET_NOT_FOUND, kStatusPropsetNotFound},
};

}  // namespace

ULONG StatusFromError(DWORD dwError) {
  for (const CStatusPair& pair : kPairs)
    if (pair.dwError == dwError) return pair.ulStatus;
  // dwError 0x1234 gives 0xE0001234, while 0x12345 loses its high bits and gives 0xE0002345.
  return kPrivateErrorBase | (dwError & 0xFFFFu);
}

DWORD ErrorFromStatus(ULONG ulStatus) {
  for (const CStatusPair& pair : kPairs)
    if (pair.ulStatus == ulStatus) return pair.dwError;
  if ((ulStatus & 0xFFFF0000u) == kPrivateErrorBase) return ulStatus & 0xFFFFu;
  // A status with no table entry outside the private range ends up here.
  return ERROR_GEN_FAILURE;
}

}  // namespace t32posix

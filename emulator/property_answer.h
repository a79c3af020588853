// How the emulated device answers a KS request, following the conventions of KS drivers:
// a property read with no output buffer is a size query (the warning ERROR_MORE_DATA with
// the size), a short buffer gets the error ERROR_INSUFFICIENT_BUFFER (with the size too,
// which the system does not pass on for an error), and so on. The answer is then given
// at once, or (with the pending fault) later through the OVERLAPPED.
#pragma once

#include <vector>

#include "platform/posix/kernel_object.h"
#include "platform/win32.h"

namespace t32emu {

using t32posix::CIoStatus;

// Copies an answer into the caller's buffer under the size-query conventions. With
// bZeroSizeQuery a size query reports 0 bytes.
CIoStatus AnswerBytes(const void* pvAnswer, ULONG cbAnswer, LPVOID pvOut, DWORD cbOut, bool bZeroSizeQuery);
CIoStatus Fail(DWORD dwError);

// A KSMULTIPLE_ITEM answer: header {Size, Count} and the items' bytes.
std::vector<BYTE> MultipleItem(ULONG ulCount, const void* pvItems, size_t cbItems);

}  // namespace t32emu

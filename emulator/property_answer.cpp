/*
 * Builds byte answers for KS requests: AnswerBytes applies the size-query and short-buffer rules,
 * Fail wraps an error, and MultipleItem lays out a KSMULTIPLE_ITEM.
 */
#include "emulator/property_answer.h"

namespace t32emu {

CIoStatus AnswerBytes(const void* pvAnswer, ULONG cbAnswer, LPVOID pvOut, DWORD cbOut, bool bZeroSizeQuery) {
  // cbOut 0 is tested before the null check, so a null buffer of size 0 counts as a size query.
  if (cbOut == 0) return t32posix::IoError(ERROR_MORE_DATA, bZeroSizeQuery ? 0 : cbAnswer);
  if (pvOut == nullptr) return Fail(ERROR_INVALID_USER_BUFFER);
  if (cbOut < cbAnswer) return t32posix::IoError(ERROR_INSUFFICIENT_BUFFER, cbAnswer);
  memcpy(pvOut, pvAnswer, cbAnswer);
  return t32posix::IoSuccess(cbAnswer);
}

CIoStatus Fail(DWORD dwError) { return t32posix::IoError(dwError); }

std::vector<BYTE> MultipleItem(ULONG ulCount, const void* pvItems, size_t cbItems) {
  std::vector<BYTE> vb(sizeof(KSMULTIPLE_ITEM) + cbItems);
  KSMULTIPLE_ITEM header;
  header.Size = (ULONG)vb.size();
  header.Count = ulCount;
  memcpy(vb.data(), &header, sizeof(header));
  if (cbItems) memcpy(vb.data() + sizeof(header), pvItems, cbItems);
  return vb;
}

}  // namespace t32emu

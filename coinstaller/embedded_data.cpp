/*
 * Finds a raw-data resource by its number in the running program's own module and returns a
 * pointer to its bytes and its size, both cleared first.
 */
#include "coinstaller/embedded_data.h"

BOOL LoadEmbeddedData(int nId, const BYTE** ppData, DWORD* pcbData) {
  *ppData = NULL;
  *pcbData = 0;
  HMODULE hModule = GetModuleHandleA(NULL);
  HRSRC hInfo = FindResourceA(hModule, MAKEINTRESOURCEA(nId), MAKEINTRESOURCEA(10) /* RT_RCDATA */);
  if (!hInfo) return FALSE;
  HGLOBAL hData = LoadResource(hModule, hInfo);
  DWORD cb = SizeofResource(hModule, hInfo);
  const BYTE* pData = hData ? static_cast<const BYTE*>(LockResource(hData)) : NULL;
  if (!pData || cb == 0) return FALSE;
  *ppData = pData;
  *pcbData = cb;
  return TRUE;
}

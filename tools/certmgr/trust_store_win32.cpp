/*
 * Adds the certificate through crypt32. It opens the named system store of the chosen location and
 * adds the encoded bytes, replacing an equal certificate already there, and it reports any failure
 * with its Windows error code.
 */
#include <windows.h>
#include <wincrypt.h>

#include <cstdio>

#include "tools/certmgr/trust_store.h"

bool AddToSystemStore(bool bLocalMachine, const char* pszStore, const std::vector<unsigned char>& vCert,
                      std::string* pError) {
  DWORD dwLocation = bLocalMachine ? CERT_SYSTEM_STORE_LOCAL_MACHINE : CERT_SYSTEM_STORE_CURRENT_USER;
  HCERTSTORE hStore = CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0, dwLocation, pszStore);
  char sz[96];
  if (!hStore) {
    snprintf(sz, sizeof(sz), "cannot open the store (error %lu)", (unsigned long)GetLastError());
    *pError = sz;
    return false;
  }
  BOOL bAdded = CertAddEncodedCertificateToStore(hStore, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, vCert.data(),
                                                 (DWORD)vCert.size(), CERT_STORE_ADD_REPLACE_EXISTING, NULL);
  // Taken before CertCloseStore, which could change the last error.
  DWORD dwError = GetLastError();
  CertCloseStore(hStore, 0);
  if (!bAdded) {
    snprintf(sz, sizeof(sz), "cannot add the certificate (error 0x%08lx)", (unsigned long)dwError);
    *pError = sz;
    return false;
  }
  return true;
}

// Where CertMgr puts a certificate. On Windows: the named system store of the local
// machine or the current user, through crypt32. On Linux: the root folder's trust store,
// "truststore/<localmachine|currentuser>/<store in lower case>/<SHA-1 thumbprint>.cer",
// each file the certificate's DER bytes (adding one again replaces it).
#pragma once

#include <string>
#include <vector>

bool AddToSystemStore(bool bLocalMachine, const char* pszStore, const std::vector<unsigned char>& vCert,
                      std::string* pError);

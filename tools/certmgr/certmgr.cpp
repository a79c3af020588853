// Our certificate manager tool, started as "CertMgr.EXE" with the command line the
// co-installer uses:
//
//   CertMgr.EXE -add CERTFILE -s -r localmachine root|trustedpublisher
//
// It adds a DER-encoded certificate to a system store of the local machine (or, with
// "currentuser", of the user). On Windows through crypt32's system stores; on Linux to
// the root folder's trust store (see trust_store.h). Exit code 0 on success, 1 otherwise,
// with the reason on standard error; "-h" or "--help" prints the usage.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "tools/certmgr/trust_store.h"

namespace {

void Usage(FILE* out) {
  fprintf(out,
          "usage: CertMgr.EXE -add CERTFILE -s -r localmachine|currentuser STORE\n"
          "  adds a DER-encoded X.509 certificate to a system store (root, trustedpublisher, ...)\n");
}

// Read through the Windows API, so that a "C:\\..." path names the same file in a Linux
// root folder as on Windows.
bool ReadFileBytes(const char* pszPath, std::vector<unsigned char>* pBytes) {
  HANDLE hFile = CreateFileA(pszPath, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
  if (hFile == INVALID_HANDLE_VALUE) return false;
  unsigned char buffer[4096];
  DWORD cb = 0;
  while (ReadFile(hFile, buffer, sizeof(buffer), &cb, NULL) && cb > 0) pBytes->insert(pBytes->end(), buffer, buffer + cb);
  CloseHandle(hFile);
  return true;
}

bool SameText(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if ((*a | 0x20) != (*b | 0x20)) return false;
  return *a == *b;
}

}  // namespace

int main(int argc, char** argv) {
  const char* pszFile = nullptr;
  const char* pszLocation = nullptr;
  const char* pszStore = nullptr;
  bool bAdd = false, bSystem = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (SameText(arg, "-h") || SameText(arg, "--help") || SameText(arg, "/?")) {
      Usage(stdout);
      return 0;
    }
    if (SameText(arg, "-add") && i + 1 < argc) {
      bAdd = true;
      pszFile = argv[++i];
    } else if (SameText(arg, "-s")) {
      bSystem = true;
    } else if (SameText(arg, "-r") && i + 1 < argc) {
      pszLocation = argv[++i];
    } else if (!pszStore && arg[0] != '-') {
      pszStore = arg;
    } else {
      fprintf(stderr, "CertMgr: unexpected argument \"%s\"\n", arg);
      Usage(stderr);
      return 1;
    }
  }
  if (!bAdd || !bSystem || !pszStore || !pszLocation) {
    Usage(stderr);
    return 1;
  }
  bool bMachine = SameText(pszLocation, "localmachine");
  if (!bMachine && !SameText(pszLocation, "currentuser")) {
    fprintf(stderr, "CertMgr: unknown store location \"%s\"\n", pszLocation);
    return 1;
  }
  std::vector<unsigned char> vCert;
  if (!ReadFileBytes(pszFile, &vCert) || vCert.empty()) {
    fprintf(stderr, "CertMgr: cannot read \"%s\"\n", pszFile);
    return 1;
  }
  std::string strError;
  if (!AddToSystemStore(bMachine, pszStore, vCert, &strError)) {
    fprintf(stderr, "CertMgr: %s\n", strError.c_str());
    return 1;
  }
  printf("CertMgr Succeeded\n");
  return 0;
}

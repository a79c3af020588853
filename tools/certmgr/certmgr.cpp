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

#include "tools/certmgr/trust_store.h"

namespace {

void Usage(FILE* out) {
  fprintf(out,
          "usage: CertMgr.EXE -add CERTFILE -s -r localmachine|currentuser STORE\n"
          "  adds a DER-encoded X.509 certificate to a system store (root, trustedpublisher, ...)\n");
}

bool ReadFileBytes(const char* pszPath, std::vector<unsigned char>* pBytes) {
  FILE* file = fopen(pszPath, "rb");
  if (!file) return false;
  unsigned char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), file)) > 0) pBytes->insert(pBytes->end(), buffer, buffer + n);
  fclose(file);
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

/*
 * Stores a certificate as a file under the root folder's trust store. AddToSystemStore checks that
 * the bytes start like DER and turns the store name into a lower-case folder name. It then creates
 * the folders and writes the bytes to a file named by Thumbprint, the upper-case hex SHA-1 of
 * those bytes, so adding the same bytes again overwrites the same file.
 */
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <fstream>

#include "platform/posix/root_folder.h"
#include "tools/certmgr/trust_store.h"

namespace {

uint32_t Rotate(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// SHA-1 of the certificate's bytes: the thumbprint Windows names certificates by.
std::string Thumbprint(const std::vector<unsigned char>& vData) {
  uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
  std::vector<unsigned char> v(vData);
  uint64_t nBits = (uint64_t)vData.size() * 8;
  // Pads as SHA-1 requires: a 0x80 byte, zeros until the length is 56 modulo 64, then the bit
  // length as 8 big-endian bytes; 100 input bytes become 101, then 120, then 128, which is two
  // blocks.
  v.push_back(0x80);
  while (v.size() % 64 != 56) v.push_back(0);
  for (int i = 7; i >= 0; --i) v.push_back((unsigned char)(nBits >> (i * 8)));
  for (size_t block = 0; block < v.size(); block += 64) {
    uint32_t w[80];
    for (int i = 0; i < 16; ++i)
      w[i] = (uint32_t)v[block + 4 * i] << 24 | (uint32_t)v[block + 4 * i + 1] << 16 |
             (uint32_t)v[block + 4 * i + 2] << 8 | v[block + 4 * i + 3];
    for (int i = 16; i < 80; ++i) w[i] = Rotate(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    for (int i = 0; i < 80; ++i) {
      uint32_t f, k;
      if (i < 20) f = (b & c) | (~b & d), k = 0x5A827999;
      else if (i < 40) f = b ^ c ^ d, k = 0x6ED9EBA1;
      else if (i < 60) f = (b & c) | (b & d) | (c & d), k = 0x8F1BBCDC;
      else f = b ^ c ^ d, k = 0xCA62C1D6;
      uint32_t t = Rotate(a, 5) + f + e + k + w[i];
      e = d, d = c, c = Rotate(b, 30), b = a, a = t;
    }
    h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e;
  }
  char sz[41];
  // Each of the five words becomes 8 upper-case hex digits; the 9 leaves room for snprintf's
  // terminator, and the last one ends the 40-character name in sz.
  for (int i = 0; i < 5; ++i) snprintf(sz + 8 * i, 9, "%08X", h[i]);
  return sz;
}

}  // namespace

bool AddToSystemStore(bool bLocalMachine, const char* pszStore, const std::vector<unsigned char>& vCert,
                      std::string* pError) {
  // A DER certificate is one SEQUENCE; anything else is refused as crypt32 refuses it.
  if (vCert.size() < 4 || vCert[0] != 0x30) {
    *pError = "cannot add the certificate (not a DER-encoded certificate)";
    return false;
  }
  std::string strStore;
  // Only letters and digits pass, so separators or dots cannot lead the path out of the store
  // folder; lower-casing puts Root and root in one folder.
  for (const char* p = pszStore; *p; ++p) {
    if (!isalnum((unsigned char)*p)) {
      *pError = std::string("cannot open the store \"") + pszStore + "\"";
      return false;
    }
    strStore.push_back((char)tolower((unsigned char)*p));
  }
  std::string strFolder = t32posix::RootPath(std::string("truststore/") +
                                             (bLocalMachine ? "localmachine/" : "currentuser/") + strStore);
  t32posix::MakeFolders(strFolder);
  std::string strPath = strFolder + "/" + Thumbprint(vCert) + ".cer";
  std::ofstream out(strPath, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(vCert.data()), (std::streamsize)vCert.size());
  if (!out.good()) {
    *pError = "cannot write " + strPath;
    return false;
  }
  return true;
}

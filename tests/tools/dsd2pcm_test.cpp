// dsd2pcm as a user runs it: its output must be what one converter gives when called with
// the tool's call lengths (all of -n bytes, the last one what is left), whether the data
// comes from a file or through a pipe, however many threads filter its blocks, and a bad
// input is reported with a non-zero exit.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "asio_driver/dsd_converter.h"

namespace {

std::vector<BYTE> Noise(size_t cb, uint32_t uState) {
  std::vector<BYTE> vb(cb);
  for (BYTE& b : vb) {
    uState = uState * 1664525u + 1013904223u;
    b = BYTE(uState >> 24);
  }
  return vb;
}

std::vector<BYTE> Expected(const std::vector<BYTE>& vbIn, int nBytes, int nLength) {
  CDsdConverter converter;
  EXPECT_EQ(converter.Initialize(nLength, nBytes), S_OK);
  std::vector<BYTE> vbOut;
  std::vector<BYTE> vbCall(static_cast<size_t>(nLength / 4) * nBytes);
  for (size_t i = 0; i < vbIn.size(); i += nLength) {
    const int n = vbIn.size() - i < static_cast<size_t>(nLength) ? static_cast<int>(vbIn.size() - i) : nLength;
    converter.Convert(vbIn.data() + i, n, vbCall.data());
    vbOut.insert(vbOut.end(), vbCall.begin(), vbCall.begin() + static_cast<size_t>(n / 4) * nBytes);
  }
  return vbOut;
}

struct Folder {
  Folder() {
    char sz[] = "/tmp/t32dsd2pcm-test-XXXXXX";
    path = mkdtemp(sz) ? sz : "";
  }
  ~Folder() {
    std::string command = "rm -rf '" + path + "'";
    (void)!std::system(command.c_str());
  }
  std::string path;
};

bool WriteFile(const std::string& path, const std::vector<BYTE>& vb) {
  FILE* pf = fopen(path.c_str(), "wb");
  if (!pf) return false;
  const bool bOk = vb.empty() || fwrite(vb.data(), 1, vb.size(), pf) == vb.size();
  return fclose(pf) == 0 && bOk;
}

std::vector<BYTE> ReadFile(const std::string& path) {
  std::vector<BYTE> vb;
  FILE* pf = fopen(path.c_str(), "rb");
  if (!pf) return vb;
  BYTE rgb[65536];
  for (size_t cb; (cb = fread(rgb, 1, sizeof(rgb), pf)) > 0;) vb.insert(vb.end(), rgb, rgb + cb);
  fclose(pf);
  return vb;
}

int Shell(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Dsd2Pcm, OutputIsTheConvertersOverTheToolsCalls) {
  struct Case {
    int nBytes;
    int nLength;  // 0: the default, 3528
    size_t cbInput;
    bool bPipe;
    int nThreads;  // 0: the default, one per processor
  } cases[] = {
      {3, 0, 3528 * 3 + 1001, false, 0},          // a short last call that drops a byte
      {2, 0, (1 << 20) * 2 + 12345, true, 0},     // many blocks, through pipes
      {2, 0, (1 << 20) + 3528 * 7, false, 3},     // more threads than blocks at a time
      {4, 3527, 3527 * 400 + 7, false, 1},        // calls that are not a multiple of four bytes
      {3, 5, 700001, true, 2},                    // calls shorter than the filters' reach
      {2, 1 << 21, (1 << 21) + 4000, false, 0},   // calls too long for blocks
      {3, 8, 0, true, 0},                         // no input at all
  };
  Folder folder;
  ASSERT_FALSE(folder.path.empty());
  const std::string input = folder.path + "/in.dsd", output = folder.path + "/out.pcm";
  for (const Case& c : cases) {
    const int nLength = c.nLength ? c.nLength : 3528;
    SCOPED_TRACE(std::to_string(c.nBytes) + " bytes, calls of " + std::to_string(nLength) + ", " +
                 std::to_string(c.cbInput) + " input bytes, " + std::to_string(c.nThreads) + " threads" +
                 (c.bPipe ? ", through pipes" : ""));
    const std::vector<BYTE> vbIn = Noise(c.cbInput, static_cast<uint32_t>(c.cbInput + c.nBytes));
    ASSERT_TRUE(WriteFile(input, vbIn));
    std::string command = std::string(T32_DSD2PCM) + " -b " + std::to_string(c.nBytes);
    if (c.nLength) command += " -n " + std::to_string(c.nLength);
    if (c.nThreads) command += " -j " + std::to_string(c.nThreads);
    command += c.bPipe ? " < '" + input + "' | cat > '" + output + "'" : " -o '" + output + "' '" + input + "'";
    ASSERT_EQ(Shell(command), 0);
    EXPECT_TRUE(ReadFile(output) == Expected(vbIn, c.nBytes, nLength));
  }
}

TEST(Dsd2Pcm, BadInputOrArgumentsFail) {
  Folder folder;
  const std::string dsd2pcm = T32_DSD2PCM;
  EXPECT_EQ(Shell(dsd2pcm + " '" + folder.path + "/missing.dsd' > /dev/null 2>&1"), 1);
  EXPECT_EQ(Shell(dsd2pcm + " '" + folder.path + "' > /dev/null 2>&1"), 1);  // a folder reads as an error
  EXPECT_EQ(Shell(dsd2pcm + " -b 5 < /dev/null > /dev/null 2>&1"), 2);
  EXPECT_EQ(Shell(dsd2pcm + " -o '" + folder.path + "/no/such/folder/out.pcm' < /dev/null 2>/dev/null"), 1);
  // A write that fails part of the way, on one thread and on several.
  const std::string input = folder.path + "/in.dsd";
  ASSERT_TRUE(WriteFile(input, Noise(3 << 20, 9)));
  for (const char* threads : {"1", "2"})
    EXPECT_EQ(Shell(dsd2pcm + " -j " + threads + " -o /dev/full '" + input + "' 2>/dev/null"), 1) << threads;
}

}  // namespace

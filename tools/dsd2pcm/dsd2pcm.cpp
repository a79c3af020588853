// dsd2pcm: converts a raw one-channel DSD64 stream (eight samples per byte, earliest in the
// most significant bit) into raw little-endian PCM at 88200 Hz, using the driver's
// converter with the per-call length the driver would use.
//
//   dsd2pcm [-b 2|3|4] [-n BYTES] [-j THREADS] [-o OUTPUT] [INPUT]
//
// INPUT is a file or "-" for standard input (the default); the PCM goes to OUTPUT or to
// standard output. -b: bytes per sample (default 3); -n: DSD bytes per converter call
// (default 3528, one 28224-frame buffer). Every call gives one sample per four bytes, and
// each call starts its four-byte grouping at its own first byte, so the last, shorter call
// drops up to three bytes, as the driver does. -j: threads that run the filters (default
// one per processor); the output is the same whatever their number.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/dsd2pcm/block_pipeline.h"

namespace {

// The usage text: on standard output when asked for (--help), else on standard error.
int Usage(FILE* out = stderr) {
  fprintf(out,
          "usage: dsd2pcm [-b 2|3|4] [-n BYTES] [-j THREADS] [-o OUTPUT] [INPUT]\n"
          "  raw one-channel DSD64 (MSB first) from INPUT or standard input to raw\n"
          "  little-endian 88200 Hz PCM on OUTPUT or standard output\n"
          "  -b  bytes per PCM sample: 2 (16-bit, noise-shaped), 3 (default) or 4\n"
          "  -n  DSD bytes per conversion call, default 3528\n"
          "  -j  threads that run the filters, default one per processor\n");
  return 2;
}

bool ParseInt(const char* psz, long lMin, long lMax, int* pn) {
  char* pEnd = nullptr;
  errno = 0;
  long l = strtol(psz, &pEnd, 10);
  if (errno != 0 || pEnd == psz || *pEnd != '\0' || l < lMin || l > lMax) return false;
  *pn = (int)l;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int nBytes = 3;
  int nLength = 3528;
  long lProcessors = sysconf(_SC_NPROCESSORS_ONLN);
  int nThreads = lProcessors > 0 && lProcessors < 64 ? (int)lProcessors : 1;
  const char* pszInput = "-";
  const char* pszOutput = nullptr;
  for (int i = 1; i < argc; i++) {
    if (strcmp(argv[i], "-b") == 0 && i + 1 < argc) {
      if (!ParseInt(argv[++i], 2, 4, &nBytes)) return Usage();
    } else if (strcmp(argv[i], "-n") == 0 && i + 1 < argc) {
      if (!ParseInt(argv[++i], 1, 1 << 24, &nLength)) return Usage();
    } else if (strcmp(argv[i], "-j") == 0 && i + 1 < argc) {
      if (!ParseInt(argv[++i], 1, 64, &nThreads)) return Usage();
    } else if (strcmp(argv[i], "-o") == 0 && i + 1 < argc) {
      pszOutput = argv[++i];
    } else if (strcmp(argv[i], "-h") == 0 || strcmp(argv[i], "--help") == 0) {
      Usage(stdout);
      return 0;
    } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
      return Usage();
    } else {
      pszInput = argv[i];
    }
  }

  const int fdIn = strcmp(pszInput, "-") == 0 ? STDIN_FILENO : open(pszInput, O_RDONLY);
  if (fdIn < 0) {
    fprintf(stderr, "dsd2pcm: %s: %s\n", pszInput, strerror(errno));
    return 1;
  }
  const int fdOut = pszOutput ? open(pszOutput, O_WRONLY | O_CREAT | O_TRUNC, 0666) : STDOUT_FILENO;
  if (fdOut < 0) {
    fprintf(stderr, "dsd2pcm: %s: %s\n", pszOutput, strerror(errno));
    return 1;
  }

  std::string strError;
  if (!t32dsd2pcm::ConvertStream(fdIn, fdOut, nLength, nBytes, nThreads, &strError)) {
    fprintf(stderr, "dsd2pcm: %s\n", strError.c_str());
    return 1;
  }
  if (pszOutput && close(fdOut) != 0) {
    fprintf(stderr, "dsd2pcm: write failed: %s\n", strerror(errno));
    return 1;
  }
  return 0;
}

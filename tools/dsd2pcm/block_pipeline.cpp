#include "tools/dsd2pcm/block_pipeline.h"

#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "asio_driver/dsd_converter.h"

namespace t32dsd2pcm {
namespace {

const int kLongestCall = 65536;      // longer calls are converted one after the other
const size_t kBlockBytes = 1 << 18;  // about this much input per block or read
const int kPrimeBytes = 100;         // the filters' reach back, rounded up

// Reads up to cb bytes, fewer only at the end of the input; -1 on an error.
ssize_t ReadFull(int fd, BYTE* pb, size_t cb) {
  size_t cbDone = 0;
  while (cbDone < cb) {
    ssize_t cbRead = read(fd, pb + cbDone, cb - cbDone);
    if (cbRead < 0 && errno == EINTR) continue;
    if (cbRead < 0) return -1;
    if (cbRead == 0) break;
    cbDone += (size_t)cbRead;
  }
  return (ssize_t)cbDone;
}

bool WriteFull(int fd, const BYTE* pb, size_t cb) {
  while (cb > 0) {
    ssize_t cbWritten = write(fd, pb, cb);
    if (cbWritten < 0 && errno == EINTR) continue;
    if (cbWritten <= 0) return false;
    pb += cbWritten;
    cb -= (size_t)cbWritten;
  }
  return true;
}

struct CBlock {
  enum EState { kFree, kRead, kFiltering, kFiltered };
  EState eState = kFree;
  long long nIndex = -1;
  bool bLast = false;           // no block follows this one
  std::vector<BYTE> vbData;     // the priming calls, then the block's own
  size_t cbPrime = 0;
  size_t cbBlock = 0;
  std::vector<double> vdValues;  // the block's values, n / 4 for each call of n bytes
  size_t nValues = 0;
};

class CPipeline {
 public:
  CPipeline(int fdIn, int fdOut, int nLength, int nBytes, int nWorkers)
      : m_fdIn(fdIn), m_fdOut(fdOut), m_nLength(nLength), m_nBytes(nBytes), m_nWorkers(nWorkers) {
    m_nPrimeCalls = (kPrimeBytes + nLength - 1) / nLength;
    size_t nCalls = kBlockBytes / (size_t)nLength;
    if (nCalls < (size_t)m_nPrimeCalls) nCalls = (size_t)m_nPrimeCalls;
    m_cbBlock = nCalls * (size_t)nLength;
    m_cbPrime = (size_t)m_nPrimeCalls * (size_t)nLength;
    m_vBlocks.resize((size_t)(2 * nWorkers + 2));
    for (CBlock& block : m_vBlocks) {
      block.vbData.resize(m_cbPrime + m_cbBlock);
      block.vdValues.resize(nCalls * (size_t)(nLength / 4) + m_cbPrime / 4 + 1);
    }
  }

  bool Run(std::string* pstrError) {
    std::thread reader([this] { Read(); });
    std::vector<std::thread> workers;
    for (int i = 0; i < m_nWorkers; i++) workers.emplace_back([this] { Filter(); });
    Emit();
    {
      std::lock_guard<std::mutex> guard(m_lock);
      m_bStop = true;
      m_cv.notify_all();
    }
    for (std::thread& worker : workers) worker.join();
    {
      std::lock_guard<std::mutex> guard(m_lock);
      *pstrError = m_strError;
    }
    // After a failed write the reader may sit in a read of a pipe whose writer waits for
    // us; it is left there, and the process ends with the error.
    if (pstrError->empty()) {
      reader.join();
    } else {
      reader.detach();
      m_bReaderLeft = true;
    }
    return pstrError->empty();
  }

  bool ReaderLeft() const { return m_bReaderLeft; }

 private:
  void Fail(const char* pszWhat, int nErrno) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_strError.empty()) m_strError = std::string(pszWhat) + ": " + strerror(nErrno);
    m_bStop = true;
    m_cv.notify_all();
  }

  // Reads the blocks in order, each with the last calls of the block before in front.
  void Read() {
    std::vector<BYTE> vbTail;  // the previous block's last m_nPrimeCalls calls
    for (long long k = 0;; k++) {
      CBlock& block = m_vBlocks[(size_t)(k % (long long)m_vBlocks.size())];
      {
        std::unique_lock<std::mutex> lock(m_lock);
        m_cv.wait(lock, [&] { return m_bStop || block.eState == CBlock::kFree; });
        if (m_bStop) return;
      }
      block.cbPrime = vbTail.size();
      if (!vbTail.empty()) memcpy(block.vbData.data(), vbTail.data(), vbTail.size());
      ssize_t cbRead = ReadFull(m_fdIn, block.vbData.data() + block.cbPrime, m_cbBlock);
      if (cbRead < 0) {
        Fail("read failed", errno);
        return;
      }
      block.cbBlock = (size_t)cbRead;
      block.bLast = block.cbBlock < m_cbBlock;
      block.nIndex = k;
      if (!block.bLast) {
        const BYTE* pbEnd = block.vbData.data() + block.cbPrime + block.cbBlock;
        vbTail.assign(pbEnd - m_cbPrime, pbEnd);
      }
      {
        std::lock_guard<std::mutex> guard(m_lock);
        block.eState = CBlock::kRead;
        m_cv.notify_all();
      }
      if (block.bLast) return;
    }
  }

  // Filters whichever block is read and waiting, the earliest first.
  void Filter() {
    std::vector<double> vdPrime(m_cbPrime / 4 + 1);
    for (;;) {
      CBlock* pBlock = nullptr;
      {
        std::unique_lock<std::mutex> lock(m_lock);
        m_cv.wait(lock, [&] {
          if (m_bStop) return true;
          for (CBlock& block : m_vBlocks)
            if (block.eState == CBlock::kRead && (!pBlock || block.nIndex < pBlock->nIndex)) pBlock = &block;
          return pBlock != nullptr;
        });
        if (m_bStop) return;
        pBlock->eState = CBlock::kFiltering;
      }
      CDsdConverter converter;
      if (FAILED(converter.Initialize(m_nLength, m_nBytes))) {
        Fail("out of memory", ENOMEM);
        return;
      }
      const BYTE* pb = pBlock->vbData.data();
      for (size_t i = 0; i < pBlock->cbPrime; i += (size_t)m_nLength) converter.Filter(pb + i, m_nLength, vdPrime.data());
      pb += pBlock->cbPrime;
      size_t nValues = 0;
      for (size_t i = 0; i < pBlock->cbBlock; i += (size_t)m_nLength) {
        const int n = pBlock->cbBlock - i < (size_t)m_nLength ? (int)(pBlock->cbBlock - i) : m_nLength;
        converter.Filter(pb + i, n, pBlock->vdValues.data() + nValues);
        nValues += (size_t)(n / 4);
      }
      pBlock->nValues = nValues;
      std::lock_guard<std::mutex> guard(m_lock);
      pBlock->eState = CBlock::kFiltered;
      m_cv.notify_all();
    }
  }

  // Turns the blocks' values into samples in order, with one noise shaper, and writes them.
  void Emit() {
    CDsdConverter converter;
    std::vector<BYTE> vbOut;
    if (FAILED(converter.Initialize(m_nLength, m_nBytes))) {
      Fail("out of memory", ENOMEM);
      return;
    }
    for (long long k = 0;; k++) {
      CBlock& block = m_vBlocks[(size_t)(k % (long long)m_vBlocks.size())];
      {
        std::unique_lock<std::mutex> lock(m_lock);
        m_cv.wait(lock, [&] { return m_bStop || (block.eState == CBlock::kFiltered && block.nIndex == k); });
        if (m_bStop) return;
      }
      vbOut.resize(block.nValues * (size_t)m_nBytes + 1);
      converter.Quantize(block.vdValues.data(), (int)block.nValues, vbOut.data());
      if (!WriteFull(m_fdOut, vbOut.data(), block.nValues * (size_t)m_nBytes)) {
        Fail("write failed", errno);
        return;
      }
      if (block.bLast) return;
      std::lock_guard<std::mutex> guard(m_lock);
      block.eState = CBlock::kFree;
      m_cv.notify_all();
    }
  }

  const int m_fdIn, m_fdOut, m_nLength, m_nBytes, m_nWorkers;
  int m_nPrimeCalls;
  size_t m_cbBlock, m_cbPrime;
  std::vector<CBlock> m_vBlocks;
  std::mutex m_lock;
  std::condition_variable m_cv;
  bool m_bStop = false;
  bool m_bReaderLeft = false;
  std::string m_strError;
};

// One converter on this thread, one call after the other; the input and output still move
// in blocks of whole calls, a few system calls per block.
bool ConvertInOrder(int fdIn, int fdOut, int nLength, int nBytes, std::string* pstrError) {
  CDsdConverter converter;
  if (FAILED(converter.Initialize(nLength, nBytes))) {
    *pstrError = "out of memory";
    return false;
  }
  const size_t nCalls = kBlockBytes / (size_t)nLength > 0 ? kBlockBytes / (size_t)nLength : 1;
  std::vector<BYTE> vbIn(nCalls * (size_t)nLength);
  std::vector<BYTE> vbOut(nCalls * (size_t)(nLength / 4) * nBytes + 1);
  for (;;) {
    ssize_t cbRead = ReadFull(fdIn, vbIn.data(), vbIn.size());
    if (cbRead < 0) {
      *pstrError = std::string("read failed: ") + strerror(errno);
      return false;
    }
    const size_t cb = (size_t)cbRead;
    size_t cbOut = 0;
    for (size_t i = 0; i < cb; i += (size_t)nLength) {
      const int n = cb - i < (size_t)nLength ? (int)(cb - i) : nLength;
      converter.Convert(vbIn.data() + i, n, vbOut.data() + cbOut);
      cbOut += (size_t)(n / 4) * nBytes;
    }
    if (!WriteFull(fdOut, vbOut.data(), cbOut)) {
      *pstrError = std::string("write failed: ") + strerror(errno);
      return false;
    }
    if (cb < vbIn.size()) return true;
  }
}

}  // namespace

bool ConvertStream(int fdIn, int fdOut, int nLength, int nBytes, int nWorkers, std::string* pstrError) {
  // On one thread, Convert's own interleaving of the filters with the noise shaper beats
  // the two run apart.
  if (nWorkers <= 1 || nLength > kLongestCall) return ConvertInOrder(fdIn, fdOut, nLength, nBytes, pstrError);
  std::unique_ptr<CPipeline> pPipeline(new CPipeline(fdIn, fdOut, nLength, nBytes, nWorkers));
  const bool bOk = pPipeline->Run(pstrError);
  if (pPipeline->ReaderLeft()) pPipeline.release();  // the reader may still use it until the process ends
  return bOk;
}

}  // namespace t32dsd2pcm

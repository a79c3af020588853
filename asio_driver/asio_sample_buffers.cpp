// The driver object's buffer and transport operations: createBuffers, disposeBuffers,
// start, stop, outputReady, and controlPanel.
#include <cstdio>

#include "asio_driver/asio_sample.h"
#include "asio_driver/module_heap.h"
#include "common/driver_state.h"
#include "common/registry_names.h"
#include "common/settings_store.h"

namespace t32asio {

ASIOError CAsioSample::createBuffers(ASIOBufferInfo* bufferInfos, LONG numChannels, LONG bufferSize,
                                     ASIOCallbacks* callbacks) {
  // A second set of buffers over the first would orphan the running engine and its pins.
  if (m_nState == t32::kStatePrepared || m_nState == t32::kStateRunning) return ASE_InvalidMode;
  LONG numInputs = 0, numOutputs = 0;
  ASIOError result = getChannels(&numInputs, &numOutputs);
  if (result != ASE_OK) return result;  // nothing was touched

  const ASIOCallbacks previousCallbacks = m_callbacks;
  const BOOL bHadCallbacks = m_bHaveCallbacks;
  m_apActive[0] = m_apCurrent[0];
  m_apActive[1] = m_apCurrent[1];
  result = SetUpBuffers(bufferInfos, numChannels, bufferSize, callbacks, numInputs, numOutputs);
  if (result != ASE_OK) {
    // Whatever failed, the driver is left as the call found it: no buffers, pins, threads,
    // converters or scratch, and the callbacks of the host's last successful call. The
    // host's array gets no pointers to the buffers that were freed.
    disposeBuffers();
    m_callbacks = previousCallbacks;
    m_bHaveCallbacks = bHadCallbacks;
    for (LONG i = 0; bufferInfos && i < numChannels; ++i)
      bufferInfos[i].buffers[0] = bufferInfos[i].buffers[1] = nullptr;
  }
  return result;
}

ASIOError CAsioSample::SetUpBuffers(ASIOBufferInfo* bufferInfos, LONG numChannels, LONG bufferSize,
                                    ASIOCallbacks* callbacks, LONG numInputs, LONG numOutputs) {
  // The host must give its callbacks, a positive size, and an array for its channels.
  if (!callbacks || (!callbacks->bufferSwitch && !callbacks->bufferSwitchTimeInfo) || bufferSize <= 0 ||
      numChannels < 0 || (numChannels > 0 && !bufferInfos))
    return ASE_InvalidParameter;

  const BOOL bDsd = IsDsdMode();
  // Sizes the stream cannot run are refused instead of accepted into a stream that only
  // resets: longer than the largest size getBufferSize reports (a half much longer than
  // that outlasts the two-second watchdog), and in DSD mode sizes that are not whole
  // 88200 Hz frames of 32 one-bit samples (the remainder would be dropped every buffer).
  LONG maxSize = 0;
  getBufferSize(nullptr, &maxSize, nullptr, nullptr);
  if (bufferSize > maxSize || (bDsd && bufferSize % 32 != 0)) return ASE_InvalidMode;

  // A channel of a direction the device does not have would be left without buffers.
  bool bWantsInput = false;
  for (LONG i = 0; i < numChannels; ++i) {
    const bool bInput = bufferInfos[i].isInput != 0;
    if ((bInput ? numInputs : numOutputs) == 0) return ASE_InvalidParameter;
    bWantsInput = bWantsInput || bInput;
  }

  // The buffers keep this depth until they are disposed of, whatever a later
  // getChannelInfo does to the driver's bits: the copies and the pins work with it.
  m_nBufferBits = m_nBits;
  const ULONG bits = static_cast<ULONG>(m_nBufferBits);
  ASIOError result = ASE_OK;
  if (numInputs != 0 && bWantsInput) {
    result = m_apActive[1] ? SetUpDirection(m_apActive[1], TRUE, bufferInfos, numChannels, bufferSize, bits, bDsd)
                           : ASE_InvalidParameter;
  }
  if (result == ASE_OK && numOutputs != 0) {
    result = m_apActive[0] ? SetUpDirection(m_apActive[0], FALSE, bufferInfos, numChannels, bufferSize, bits, bDsd)
                           : ASE_InvalidParameter;
  }
  if (result != ASE_OK) return result;

  m_callbacks = *callbacks;
  m_bHaveCallbacks = TRUE;
  m_ulBufferSize = static_cast<ULONG>(bufferSize);
  if (StartThreads() != ASE_OK) return ASE_NoMemory;

  ZeroMemory(m_anHostSupport, sizeof(m_anHostSupport));
  if (m_callbacks.asioMessage && m_callbacks.asioMessage(kAsioEngineVersion, 0, nullptr, nullptr) > 1 &&
      m_callbacks.asioMessage(kAsioSupportsTimeInfo, 0, nullptr, nullptr) == 1)
    m_anHostSupport[kHostTimeInfo] = 1;

  if (bDsd) {
    if (!m_bDsdReady) {
      for (CDsdConverter& converter : m_aDsd)
        if (FAILED(converter.Initialize(bufferSize / 8, static_cast<int>(bits / 8)))) return ASE_InvalidParameter;
      m_bDsdReady = TRUE;
    }
    ModuleFree(m_pDsdScratch);
    m_pDsdScratch = static_cast<BYTE*>(ModuleAlloc(static_cast<SIZE_T>(bufferSize / 32) * 4));
    if (!m_pDsdScratch) return ASE_InvalidParameter;
  }

  m_nState = t32::kStatePrepared;
  if (OwnsBlock()) {
    t32::StatusBlock* block = Block();
    block->DriverState = t32::kStatePrepared;
    block->CurrentBuffer = bDsd ? static_cast<DWORD>(bufferSize / 32) : static_cast<DWORD>(bufferSize);
    block->DsdMode = bDsd ? 1 : 0;
    m_block.MarkChanged();
  }
  return ASE_OK;
}

ASIOError CAsioSample::disposeBuffers() {
  ASIOError result = getChannels(nullptr, nullptr);
  // The engine's threads end before anything they use goes: a host that disposes without
  // stopping may have the stream thread inside its buffer switch, whose outputReady
  // converts into the DSD scratch and copies into the packets released below.
  StopThreads();
  // Both converters go, also when a failed setup initialised only the first.
  for (CDsdConverter& converter : m_aDsd) converter.Release();
  m_bDsdReady = FALSE;
  ModuleFree(m_pDsdScratch);
  m_pDsdScratch = nullptr;
  // The entries createBuffers set up go, also when a rate change since has left the
  // current rate without channels in their direction.
  for (CRateEntry* entry : m_apActive)
    if (entry) ReleaseRateEntry(entry);
  m_nBufferBits = 0;
  m_nState = t32::kStateInitialized;
  if (OwnsBlock()) {
    Block()->DriverState = t32::kStateInitialized;
    Block()->DsdMode = 0;
    m_block.MarkChanged();
  }
  m_apActive[0] = m_apActive[1] = nullptr;
  return result;
}

ASIOError CAsioSample::start() {
  ASIOError result = getChannels(nullptr, nullptr);
  if (result != ASE_OK || m_nState != t32::kStatePrepared) return result;
  m_nState = t32::kStateRunning;
  if (OwnsBlock()) {
    Block()->DriverState = t32::kStateRunning;
    m_block.MarkChanged();
  }
  SetEvent(m_ahCommands[kCmdStart]);
  WaitForSingleObject(m_hStateAck, INFINITE);
  return ASE_OK;
}

ASIOError CAsioSample::stop() {
  ASIOError result = getChannels(nullptr, nullptr);
  if (result != ASE_OK || m_nState != t32::kStateRunning) return result;
  SetEvent(m_ahCommands[kCmdStop]);
  WaitForSingleObject(m_hStateAck, INFINITE);
  m_nState = t32::kStatePrepared;
  if (OwnsBlock()) {
    Block()->DriverState = t32::kStatePrepared;
    m_block.MarkChanged();
  }
  return result;
}

ASIOError CAsioSample::outputReady() {
  if (m_nState == t32::kStateRunning) OutputCopy();
  return ASE_OK;
}

namespace {

// The folder the driver module was loaded from, with its trailing separator; empty when
// the module's path cannot be had whole.
void GetModuleFolder(char* pszFolder, DWORD cchFolder) {
  pszFolder[0] = 0;
  char path[MAX_PATH];
  const DWORD n = GetModuleFileNameA(ModuleInstance(), path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return;
  const char* end = nullptr;
  for (const char* p = path; *p; ++p)
    if (*p == '\\' || *p == '/') end = p + 1;
  if (!end || static_cast<DWORD>(end - path) >= cchFolder) return;
  CopyMemory(pszFolder, path, end - path);
  pszFolder[end - path] = 0;
}

}  // namespace

ASIOError CAsioSample::controlPanel() {
  HWND hPanel = FindWindowA(nullptr, t32::kPanelWindowTitle);
  if (!hPanel) {
    // The panel's folder comes from "ASIOCPL" in the settings key. When that cannot be read
    // (or is empty), the panel is still tried from the folder of the registered module, the
    // driver DLL's own folder. A path that does not fit is not started.
    char folder[MAX_PATH];
    char path[MAX_PATH];
    if (!t32::ReadPanelFolder(folder, sizeof(folder)) || !folder[0]) GetModuleFolder(folder, sizeof(folder));
    if (folder[0] &&
        std::snprintf(path, sizeof(path), "%s%s", folder, t32::kPanelProgram) < static_cast<int>(sizeof(path)))
      ShellExecuteA(nullptr, "open", path, nullptr, nullptr, SW_SHOWNORMAL);
    hPanel = FindWindowA(nullptr, t32::kPanelWindowTitle);
  }
  if (hPanel && m_block.IsValid()) {
    // The panel acts on ShowPanel only together with Changed, and writers set Changed last.
    Block()->ShowPanel = 1;
    m_block.MarkChanged();
  }
  return ASE_OK;
}

}  // namespace t32asio

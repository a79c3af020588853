// The remote-control commands: what each reads from and changes in the panel, and the
// reply it builds.
#include "control_panel/remote/remote_commands.h"

#include <cstdlib>

#include "common/rate_table.h"
#include "common/registry_names.h"
#include "common/status_block_view.h"

namespace {

// Sent as the WM_COMMAND identifier to the panel window once RunSetAsioStatus has stored new
// preferences.
const UINT kRefreshAsioPageCommand = 32850;
// RunSetMiscStatus has room for kMaxGpioEntries entries; it skips pins numbered above kMaxGpioPin
// rather than storing them.
const int kMaxGpioEntries = 7;
const int kMaxGpioPin = 6;

// The Playback page's rate and width buttons, in the order get_data lists them.
const struct {
  // m_nId is passed to IsPlaybackButtonEnabled; m_nValue is what get_data lists when that button
  // is enabled.
  int m_nId;
  int m_nValue;
} kRateButtons[] = {{1001, 96000}, {1002, 88200}, {1003, 48000}, {1004, 44100}, {1005, 32000}},
  kWidthButtons[] = {{1006, 32}, {1007, 24}, {1008, 16}};

// Level in dB for a volume in percent, on the scale the panel uses.
float LevelForVolume(int nVolume, float fMaxDb, float fMinDb) {
  // Example with fMaxDb 0 and fMinDb -56: volume 50 gives 0 + -56 * 50 / 100 = -28 dB, and volume
  // 0 or less gives fMinDb outright.
  if (nVolume <= 0) return fMinDb;
  if (nVolume >= 100) return fMaxDb;
  return fMaxDb + fMinDb * (float)(100 - nVolume) / 100.0f;
}

// Opens the outer object and its "output" object; each call must be closed by EndReply, which also
// adds "error":"no".
void BeginReply(CJsonReply* pReply, const char* pszStatus) {
  pReply->StartObject();
  pReply->Key("status");
  pReply->String(pszStatus);
  pReply->Key("output");
  pReply->StartObject();
}

void EndReply(CJsonReply* pReply) {
  pReply->EndObject();
  pReply->Key("error");
  pReply->String("no");
  pReply->EndObject();
}

// The scan every set command makes: "api" must name the command, "input" must be an
// object and each of its members must be one the command knows (pfnMember says so);
// anything else makes the request invalid.
template <typename TMember>
BOOL ParseSettings(CJsonView request, const char* pszApi, TMember pfnMember) {
  // Members are scanned in order, and the first wrong one ends the scan; settings accepted before
  // it are already in the caller's variables, so callers use them only when TRUE comes back. A
  // repeated "input" is scanned again with later values overwriting earlier ones, and an empty
  // request passes.
  for (int i = 0; i < request.MemberCount(); ++i) {
    CJsonView name = request.MemberName(i), value = request.MemberValue(i);
    if (name.StringIs("api")) {
      if (!value.StringIs(pszApi)) return FALSE;
    } else if (name.StringIs("input")) {
      if (!value.IsObject()) return FALSE;
      for (int j = 0; j < value.MemberCount(); ++j)
        if (!pfnMember(value.MemberName(j), value.MemberValue(j))) return FALSE;
    } else {
      return FALSE;
    }
  }
  return TRUE;
}

}  // namespace

int VolumePercent(float fLeftDb, float fMaxDb, float fMinDb) {
  float fRange = fMaxDb - fMinDb;
  // The negated test also catches a NaN range; with max and min both -10, a level of -10 gives 100
  // and a level of -12 gives 0.
  if (!(fRange > 0.0f)) return fLeftDb >= fMaxDb ? 100 : 0;
  // Example: a level of -28 in 0 to -56 dB gives (-28 + 56) / 56 * 100 = 50. A NaN percent fails
  // the next test and becomes -1000000000.
  double dPercent = (double)((fLeftDb - fMinDb) / fRange * 100.0f);
  // A level outside its range still gives a number an int holds.
  if (!(dPercent > -1e9)) return -1000000000;
  if (dPercent > 1e9) return 1000000000;
  return (int)dPercent;
}

DWORD ReadDecimal(const char* pszText) {
  // White space here is the space and tab through carriage return, the same set isspace counts in
  // the C locale.
  const char* p = pszText;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool bNegative = false;
  // A minus sign negates modulo 2^32, as strtoul does: "-5" gives 0xFFFFFFFB.
  if (*p == '+' || *p == '-') bNegative = *p++ == '-';
  unsigned long long ullValue = 0;
  bool bOverflow = false;
  for (; *p >= '0' && *p <= '9'; ++p) {
    ullValue = ullValue * 10 + (unsigned)(*p - '0');
    // Clamping at every digit keeps ullValue from overflowing, however long the run of digits.
    if (ullValue > 0xffffffffull) bOverflow = true, ullValue = 0xffffffffull;
  }
  // Overflow wins over the sign: "4294967296" and "-4294967296" both give 0xffffffff.
  if (bOverflow) return 0xffffffff;
  DWORD dwValue = (DWORD)ullValue;
  return bNegative ? (DWORD)(0u - dwValue) : dwValue;
}

// hr stays S_OK when no render endpoint is found, so the reply is sent without "playback"; a
// failed format or volume read stores the reply but sends nothing.
void RunGetStatus(CRemotePageCore* pPage, const CRemoteSender& sender) {
  CRemotePanel* pPanel = pPage->m_pPanel;
  // Without a panel, nothing is stored or sent.
  if (!pPanel) return;
  HRESULT hr = S_OK;
  BOOL bPlayback = FALSE;
  DWORD dwRate = 0;
  WORD wBits = 0;
  int nVolume = 0;
  if (pPanel->RenderFound()) {
    hr = pPanel->GetRenderFormat(&dwRate, &wBits);
    if (SUCCEEDED(hr)) {
      pPanel->StoreRenderFormat(dwRate, wBits);
      float fLeftDb = 0, fMaxDb = 0, fMinDb = 0;
      hr = pPanel->GetRenderVolume(&fLeftDb, &fMaxDb, &fMinDb);
      if (SUCCEEDED(hr)) {
        nVolume = VolumePercent(fLeftDb, fMaxDb, fMinDb);
        bPlayback = TRUE;
      }
    }
  }
  BOOL bAsio = FALSE;
  DWORD dwBufferMs = 0, dwAsioBits = 0;
  if (pPanel->AsioPageAllowed()) {
    t32::CStatusBlockView block;
    if (block.OpenExisting() && block.IsValid()) {
      // Reported as PreferredBufferTime / 10, which RunSetAsioStatus multiplies back by 10; the
      // division drops any remainder, so 105 is reported as 10.
      dwBufferMs = block.Block()->PreferredBufferTime / 10;
      dwAsioBits = block.Block()->PreferredBits;
      bAsio = TRUE;
    }
  }
  CJsonReply reply;
  BeginReply(&reply, "ok");
  if (bPlayback) {
    reply.Key("playback");
    reply.StartObject();
    reply.Key("rate");
    reply.DecimalString((int)dwRate);
    reply.Key("bit");
    reply.DecimalString(wBits);
    reply.Key("volume");
    reply.DecimalString(nVolume);
    reply.EndObject();
  }
  if (bAsio) {
    reply.Key("asio");
    reply.StartObject();
    reply.Key("buffer_size");
    reply.DecimalString((int)dwBufferMs);
    reply.Key("bit");
    reply.DecimalString((int)dwAsioBits);
    reply.EndObject();
  }
  // The GPIO levels are fixed: the device has no way to report them.
  reply.Key("misc");
  reply.StartObject();
  reply.Key("gpio");
  reply.StartObject();
  // Pin and level pairs; each pin must be a single digit, because its key is built from one
  // character.
  const int kGpio[][2] = {{0, 0}, {2, 1}, {4, 0}, {5, 1}};
  for (const auto& gpio : kGpio) {
    char szPin[4] = {(char)('0' + gpio[0]), '\0'};
    reply.Key(szPin);
    reply.Int(gpio[1]);
  }
  reply.EndObject();
  reply.EndObject();
  EndReply(&reply);
  StoreReply(pPage, reply, SUCCEEDED(hr), sender);
}

// Always sends. Each array lists only the enabled buttons, in table order: with just 1003 and 1004
// enabled, "rate" is ["48000","44100"].
void RunGetData(CRemotePageCore* pPage, const CRemoteSender& sender) {
  CRemotePanel* pPanel = pPage->m_pPanel;
  if (!pPanel) return;
  CJsonReply reply;
  BeginReply(&reply, "ok");
  if (pPanel->RenderFound() && pPanel->HasPlaybackPage()) {
    reply.Key("playback");
    reply.StartObject();
    reply.Key("rate");
    reply.StartArray();
    for (const auto& button : kRateButtons)
      if (pPanel->IsPlaybackButtonEnabled(button.m_nId)) reply.DecimalString(button.m_nValue);
    reply.EndArray();
    reply.Key("bit");
    reply.StartArray();
    for (const auto& button : kWidthButtons)
      if (pPanel->IsPlaybackButtonEnabled(button.m_nId)) reply.DecimalString(button.m_nValue);
    reply.EndArray();
    reply.EndObject();
  }
  // AsioPageBlock is asked only when the page exists, and its block is used only if its Magic
  // matches.
  const t32::StatusBlock* pBlock = pPanel->HasAsioPage() ? pPanel->AsioPageBlock() : NULL;
  if (pPanel->AsioPageAllowed() && pBlock && pBlock->Magic == t32::kStatusBlockMagic) {
    DWORD dwWidths = pBlock->SupportedWidthMask;
    reply.Key("asio");
    reply.StartObject();
    reply.Key("buffer_size");
    reply.StartArray();
    for (DWORD dwMs : t32::kBufferDurationsMs) reply.DecimalString(dwMs);
    reply.EndArray();
    reply.Key("bit");
    reply.StartArray();
    // Widths are listed from 16 upward, the reverse of the Playback table's order.
    if (dwWidths & t32::kWidthMask16) reply.DecimalString(16);
    if (dwWidths & t32::kWidthMask24) reply.DecimalString(24);
    if (dwWidths & t32::kWidthMask32) reply.DecimalString(32);
    reply.EndArray();
    reply.EndObject();
  }
  EndReply(&reply);
  StoreReply(pPage, reply, TRUE, sender);
}

void RunSetPlaybackStatus(CRemotePageCore* pPage, CJsonView request, const CRemoteSender& sender) {
  CRemotePanel* pPanel = pPage->m_pPanel;
  // Start from the endpoint's current settings, so that what the request leaves out stays.
  DWORD dwRate = 0;
  WORD wBits = 0;
  int nVolume = 0;
  float fLeftDb = 0, fMaxDb = 0, fMinDb = -56;
  // A NULL panel makes hr E_FAIL, and the failure branch answers before pPanel is dereferenced.
  HRESULT hr = pPanel ? pPanel->GetRenderFormat(&dwRate, &wBits) : E_FAIL;
  if (SUCCEEDED(hr)) {
    pPanel->StoreRenderFormat(dwRate, wBits);
    BOOL bMuted = FALSE;
    if (FAILED(pPanel->GetRenderMute(&bMuted))) bMuted = FALSE;
    // When the endpoint is muted, nVolume stays 0, so a request without "volume" keeps the
    // endpoint muted at the end.
    if (!bMuted) {
      HRESULT hrVolume = pPanel->GetRenderVolume(&fLeftDb, &fMaxDb, &fMinDb);
      // A failed volume read resets the range to its defaults and fails the whole request.
      if (FAILED(hrVolume)) {
        fLeftDb = 0, fMaxDb = 0, fMinDb = -56;
        hr = hrVolume;
      }
      nVolume = VolumePercent(fLeftDb, fMaxDb, fMinDb);
    }
  }
  DWORD dwBits = wBits;
  BOOL bValid = ParseSettings(request, "set_playback_status", [&](CJsonView name, CJsonView value) {
    // Each accepted member writes its value and yields true through the comma operator; a known
    // name with the wrong type, such as "volume":"50", makes the request invalid.
    if (name.StringIs("rate") && value.IsString()) return (dwRate = ReadDecimal(value.String())), true;
    if (name.StringIs("bit") && value.IsString()) return (dwBits = ReadDecimal(value.String())), true;
    if (name.StringIs("volume") && value.IsInt()) return (nVolume = value.Int()), true;
    return false;
  });
  if (FAILED(hr) || !bValid) {
    SendStatusReply(pPage, FALSE, sender);
    return;
  }
  // Apply; what the endpoint refuses does not change the answer.
  wBits = (WORD)dwBits;
  if (SUCCEEDED(pPanel->SetRenderFormat(wBits, dwRate))) pPanel->StoreRenderFormat(dwRate, wBits);
  pPanel->RefreshPlaybackFormat();
  // The range is read again after the format change, and the level is derived from the requested
  // percent.
  if (SUCCEEDED(pPanel->GetRenderVolume(&fLeftDb, &fMaxDb, &fMinDb))) {
    float fLevel = LevelForVolume(nVolume, fMaxDb, fMinDb);
    if (SUCCEEDED(pPanel->SetRenderVolume(fLevel, fLevel))) pPanel->RefreshPlaybackVolume();
  }
  // Mute follows volume: 0 or below mutes, anything above unmutes.
  if (SUCCEEDED(pPanel->SetRenderMute(nVolume <= 0))) pPanel->RefreshPlaybackMute();
  SendStatusReply(pPage, TRUE, sender);
}

void RunSetAsioStatus(CRemotePageCore* pPage, CJsonView request, const CRemoteSender& sender) {
  if (!pPage->m_pPanel) {
    SendStatusReply(pPage, FALSE, sender);
    return;
  }
  DWORD dwBufferMs = 0, dwBits = 0;
  BOOL bValid = FALSE;
  {
    // This view closes before parsing and is reopened to write; if the block cannot be read here,
    // the reply is fail.
    t32::CStatusBlockView block;
    if (block.OpenExisting() && block.IsValid()) {
      dwBufferMs = block.Block()->PreferredBufferTime / 10;
      dwBits = block.Block()->PreferredBits;
      bValid = TRUE;
    }
  }
  bValid = bValid && ParseSettings(request, "set_asio_status", [&](CJsonView name, CJsonView value) {
             if (name.StringIs("buffer_size") && value.IsString()) return (dwBufferMs = ReadDecimal(value.String())), true;
             if (name.StringIs("bit") && value.IsString()) return (dwBits = ReadDecimal(value.String())), true;
             return false;
           });
  if (bValid) {
    t32::CStatusBlockView block;
    if (block.OpenExisting() && block.IsValid()) {
      // Stored in the block's own units, the reverse of the /10 on reading: buffer_size "10"
      // stores 100.
      t32::CStatusBlockView::Store(&block.Block()->PreferredBufferTime, dwBufferMs * 10);
      t32::CStatusBlockView::Store(&block.Block()->PreferredBits, dwBits);
      // The panel shows the new preferences on its ASIO page.
      HWND hPanel = FindWindowA(NULL, t32::kPanelWindowTitle);
      if (hPanel) SendMessageA(hPanel, WM_COMMAND, kRefreshAsioPageCommand, 0);
    }
  }
  SendStatusReply(pPage, bValid, sender);
}

void RunSetMiscStatus(CRemotePageCore* pPage, CJsonView request, const CRemoteSender& sender) {
  struct {
    BYTE m_bPin;
    int m_nLevel;
  } aEntries[kMaxGpioEntries];
  int nEntries = 0;
  BOOL bValid = pPage->m_pPanel && ParseSettings(request, "set_misc_status", [&](CJsonView name, CJsonView value) {
                  if (!name.StringIs("gpio") || !value.IsObject()) return false;
                  for (int i = 0; i < value.MemberCount(); ++i) {
                    // Pin names go through ReadDecimal and then mod 256: "258" becomes pin 2, "x"
                    // becomes pin 0, and "-1" becomes 255 and is skipped. A skipped pin's value is
                    // never type-checked.
                    BYTE bPin = (BYTE)(ReadDecimal(value.MemberName(i).String()) % 256);
                    if (bPin > kMaxGpioPin) continue;
                    if (!value.MemberValue(i).IsInt()) return false;
                    // Repeated pins can give more entries than there is room for; the extra
                    // ones are dropped.
                    if (nEntries < kMaxGpioEntries) aEntries[nEntries++] = {bPin, value.MemberValue(i).Int()};
                  }
                  return true;
                });
  // The levels are read and checked only: the device offers no way to set them.
  (void)aEntries;
  // The reply reports only whether a panel exists and whether the request passed the scan.
  SendStatusReply(pPage, bValid, sender);
}

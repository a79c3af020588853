// t32device: the root folder's emulated devices, plugged in and pulled out as a user does
// with a real one. Every process of the root folder follows: device-interface arrivals and
// removals reach registered windows, the Windows endpoints become active or not present,
// and the pins of a running driver fail as after a surprise removal.
//
//   t32device plug [--variant NAME] [--speed X] [--capture SOURCE] [--device N]
//   t32device unplug [--device N]
//   t32device status
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "emulator/device_store.h"
#include "emulator/system_device.h"
#include "platform/posix/root_folder.h"

namespace {

// Exit statuses: 0 on success, 1 when the root folder's device state cannot be read, written,
// plugged or unplugged, 2 on a usage error; Usage returns 2 only when it is given an error text.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// A name that --variant accepts, with the text printed beside it in the usage; MakeVariant must
// handle every name listed here, or plug rejects that name.
struct Variant {
  const char* pszName;
  const char* pszText;
};
const Variant kVariants[] = {
    {"ternix32", "the Ternix-32 as it ships"},
    {"render-only", "no capture pin"},
    {"no-hid", "no HID control interface"},
    {"silent-hid", "a HID control interface that never answers the presence query"},
    {"48k-44k", "render and capture at 48000 and 44100 Hz, 24 and 16 bits only"},
};

// With an error text, prints it and the usage to stderr and returns kExitUsage; with nullptr (help
// was asked), prints the usage to stdout and returns kExitOk.
int Usage(const char* pszError) {
  FILE* out = pszError ? stderr : stdout;
  if (pszError) std::fprintf(stderr, "t32device: %s\n\n", pszError);
  std::fprintf(out,
               "usage: t32device plug [--variant NAME] [--speed X] [--capture SOURCE] [--device N]\n"
               "       t32device unplug [--device N]\n"
               "       t32device status\n"
               "\n"
               "Plugs the emulated Ternix-32 into the root folder (TERNIX32_ROOT) or pulls it out;\n"
               "every program of the root folder sees the change.\n"
               "  --device N        which of the root folder's devices (1)\n"
               "  --variant NAME    plug in a variant (the device is pulled out first if it is in):\n");
  for (const Variant& v : kVariants) std::fprintf(out, "                      %-12s %s\n", v.pszName, v.pszText);
  std::fprintf(out,
               "  --speed X         device clock, X times real time (1; 0: as fast as requests come)\n"
               "  --capture SOURCE  what the device records: silence, signal, loopback (silence)\n"
               "Without --variant, --speed or --capture a device the root folder knows comes back as it was.\n");
  return pszError ? kExitUsage : kExitOk;
}

// Builds the shipped description and changes one part of it by name; on an unknown name it returns
// false and leaves *pDesc untouched. main also calls it during parsing with a throwaway
// description, only to check the name.
bool MakeVariant(const std::string& strName, t32emu::DeviceDescription* pDesc) {
  t32emu::DeviceDescription desc = t32emu::Ternix32Description();
  if (strName == "render-only") {
    auto& pins = desc.vFilters[0].vPins;
    // Erases the pin factory at index 1 of the first filter, so the shipped description must have
    // at least two pins there.
    pins.erase(pins.begin() + 1);
  } else if (strName == "no-hid") {
    desc.hid.bPresent = false;
  } else if (strName == "silent-hid") {
    // The HID interface stays present but has no answers, which Status prints as "HID interface
    // that does not answer".
    desc.hid.vAnswers.clear();
  } else if (strName == "48k-44k") {
    // This variant replaces the whole description instead of editing the shipped one.
    desc = t32emu::Ternix32Without32BitsDescription();
  } else if (strName != "ternix32") {
    return false;
  }
  *pDesc = desc;
  return true;
}

// The "?" fallback covers values cast from outside the three enumerators.
const char* SourceName(t32emu::CaptureSource e) {
  switch (e) {
    case t32emu::CaptureSource::kSilence: return "silence";
    case t32emu::CaptureSource::kTestSignal: return "signal";
    case t32emu::CaptureSource::kLoopback: return "loopback";
  }
  return "?";
}

// Prints one block per stored device; a device whose description cannot be read is reported and
// skipped, and the listing goes on. It returns kExitOk in every case.
int Status() {
  std::vector<t32emu::StoredDevice> vDevices = t32emu::ReadStoredDevices();
  if (vDevices.empty()) {
    std::printf("no device in %s\n", t32posix::RootFolder().c_str());
    return kExitOk;
  }
  for (const t32emu::StoredDevice& device : vDevices) {
    t32emu::DeviceDescription desc;
    if (!device.Description(&desc)) {
      std::printf("device %u: description damaged, cannot be plugged in\n", device.dwId);
      continue;
    }
    size_t nPins = 0;
    // Pin factories are summed over all filters, e.g. filters with 2 and 1 pins print 3.
    for (const auto& filter : desc.vFilters) nPins += filter.vPins.size();
    std::printf("device %u: %s (plug-in %u)\n", device.dwId, device.bPlugged ? "plugged in" : "not plugged in",
                device.ulPlugIn);
    std::printf("  %s, %s\n", desc.strFriendlyName.empty() ? "(no name)" : desc.strFriendlyName.c_str(),
                t32emu::InstanceId(desc).c_str());
    std::printf("  %zu KS filter(s) with %zu pin factories, %s, %zu Windows endpoint(s)\n", desc.vFilters.size(), nPins,
                !desc.hid.bPresent            ? "no HID interface"
                : desc.hid.vAnswers.empty() ? "HID interface that does not answer"
                                              : "HID interface",
                desc.endpoints.vEndpoints.size());
    std::printf("  clock %g x real time, capture %s\n", desc.dClockSpeed, SourceName(desc.eCaptureSource));
  }
  return kExitOk;
}

// Accepts decimal text only: an empty string, trailing characters ("2x"), 0 and anything above
// 1000 return false, e.g. "12" gives 12 and "0" is refused.
bool ParseDevice(const char* psz, DWORD* pdwId) {
  char* end = nullptr;
  unsigned long ul = std::strtoul(psz, &end, 10);
  if (!*psz || *end || ul == 0 || ul > 1000) return false;
  *pdwId = static_cast<DWORD>(ul);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage("a command is needed");
  std::string strCommand = argv[1];
  if (strCommand == "--help" || strCommand == "-h" || strCommand == "help") return Usage(nullptr);
  // dSpeed and nSource start at -1 to mean "not given", so the plug path can tell an explicit
  // value from none.
  DWORD dwId = t32emu::kDefaultDeviceId;
  std::string strVariant;
  double dSpeed = -1;
  int nSource = -1;
  for (int i = 2; i < argc; ++i) {
    std::string arg = argv[i];
    // An option that takes a value matches only when a value follows, so "--device" as the last
    // argument ends in the "unknown or incomplete option" error.
    bool bValue = i + 1 < argc;
    if (arg == "--help" || arg == "-h") return Usage(nullptr);
    if (arg == "--device" && bValue) {
      if (!ParseDevice(argv[++i], &dwId)) return Usage("--device needs a number from 1 to 1000");
    } else if (arg == "--variant" && bValue && strCommand == "plug") {
      strVariant = argv[++i];
      t32emu::DeviceDescription unused;
      if (!MakeVariant(strVariant, &unused)) return Usage(("no variant " + strVariant).c_str());
    } else if (arg == "--speed" && bValue && strCommand == "plug") {
      char* end = nullptr;
      dSpeed = std::strtod(argv[++i], &end);
      if (*end || !(dSpeed >= 0 && dSpeed <= 10000)) return Usage("--speed needs a number from 0 to 10000");
    } else if (arg == "--capture" && bValue && strCommand == "plug") {
      std::string s = argv[++i];
      // The numbers are cast straight to CaptureSource when plugging: 0 silence, 1 signal, 2
      // loopback.
      nSource = s == "silence" ? 0 : s == "signal" ? 1 : s == "loopback" ? 2 : -1;
      if (nSource < 0) return Usage("--capture takes silence, signal or loopback");
    } else {
      return Usage(("unknown or incomplete option " + arg).c_str());
    }
  }

  // All options are checked before the command is dispatched, so a bad option fails even for
  // status.
  if (strCommand == "status") return Status();
  if (strCommand == "unplug") {
    if (!t32emu::UnplugDevice(dwId)) {
      std::fprintf(stderr, "t32device: cannot pull device %u out (the root folder cannot be written)\n", dwId);
      return kExitFailed;
    }
    std::printf("t32device: device %u is not plugged in\n", dwId);
    return kExitOk;
  }
  if (strCommand != "plug") return Usage(("unknown command " + strCommand).c_str());

  // The description: a variant asked for, else the one the root folder knows, else the product.
  t32emu::DeviceDescription desc;
  // Any of variant, speed or capture asks for a fresh description, which replaces the one the root
  // folder stores for this id.
  bool bNew = !strVariant.empty() || dSpeed >= 0 || nSource >= 0;
  const t32emu::StoredDevice* pKnown = nullptr;
  std::vector<t32emu::StoredDevice> vDevices = t32emu::ReadStoredDevices();
  // pKnown points into vDevices and stays valid only while that vector lives, which is to the end
  // of main.
  for (const auto& device : vDevices)
    if (device.dwId == dwId) pKnown = &device;
  // Without a new description, a stored device is reused as it is; if its description cannot be
  // read, plugging stops here.
  if (!bNew && pKnown && !pKnown->Description(&desc)) {
    std::fprintf(stderr, "t32device: device %u's description is damaged; plug in a --variant instead\n", dwId);
    return kExitFailed;
  }
  if (bNew || !pKnown) {
    // The variant name was checked while parsing, so MakeVariant succeeds here; speed and capture
    // then override the variant's own values, e.g. "--speed 0" alone gives the shipped device
    // running as fast as requests come.
    MakeVariant(strVariant.empty() ? "ternix32" : strVariant, &desc);
    if (dSpeed >= 0) desc.dClockSpeed = dSpeed;
    if (nSource >= 0) desc.eCaptureSource = static_cast<t32emu::CaptureSource>(nSource);
    // Another device in place of the one plugged in: that one goes first.
    if (pKnown && pKnown->bPlugged) t32emu::UnplugDevice(dwId);
    // The new description is stored before PlugDevice, so the plug uses it, and a later plug of
    // this id without options brings it back.
    if (!t32emu::StoreDescription(dwId, desc)) {
      std::fprintf(stderr, "t32device: cannot write the root folder's device state\n");
      return kExitFailed;
    }
  } else if (pKnown->bPlugged) {
    // Known, unchanged and already plugged in: nothing to do, and the exit status is success.
    std::printf("t32device: device %u is plugged in already\n", dwId);
    return kExitOk;
  }
  if (!t32emu::PlugDevice(dwId)) {
    std::fprintf(stderr, "t32device: cannot plug device %u in\n", dwId);
    return kExitFailed;
  }
  std::printf("t32device: device %u is plugged in: %s (clock %g x real time)\n", dwId,
              strVariant.empty() ? "ternix32" : strVariant.c_str(), desc.dClockSpeed);
  return kExitOk;
}

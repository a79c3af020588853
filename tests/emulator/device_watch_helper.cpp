// A second process of the root folder, as the panel or a host is: it logs to argv[1], one
// line each, every WM_DEVICECHANGE its window gets (for every interface class), every
// endpoint state change its notification client hears (and whether it came on a thread
// other than the one that registered), and the answers to what the test asks by posting:
//   WM_APP + 1  list the KS audio filters and open the first: "list N open ERROR"
//   WM_APP + 2  open the first filter and keep the handle: "kept ERROR"
//   WM_APP + 3  ask the kept handle for its pin count: "ask ERROR"
//   WM_APP + 4  end
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/win32.h"

namespace {

// Opened in append mode by main, so earlier runs' lines stay; Log writes every line through it.
FILE* g_log = nullptr;
// Set once in main before any callback is registered; OnDeviceStateChanged compares the calling
// thread against it to pick its tag.
DWORD g_dwMainThread = 0;
// Stays INVALID_HANDLE_VALUE until WM_APP + 2 stores a handle; main closes it at exit only if one
// was stored.
HANDLE g_hKept = INVALID_HANDLE_VALUE;

// Flushing after every line puts each line in the file as it happens, so another process reading
// the log sees it before this one ends.
void Log(const std::string& line) {
  std::fprintf(g_log, "%s\n", line.c_str());
  std::fflush(g_log);
}

// Keeps only the low byte of each wide character, so text outside ASCII comes out altered; L"ab"
// gives "ab", and a null pointer gives "".
std::string Narrow(LPCWSTR pwsz) {
  std::string s;
  for (; pwsz && *pwsz; ++pwsz) s += static_cast<char>(*pwsz);
  return s;
}

// The client lives on main's stack for the whole message loop, so AddRef and Release return fixed
// counts and never free it; QueryInterface offers no interface.
class CClient : public IMMNotificationClient {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  // Writes a line such as "state <id> 1 main-thread"; other notifications are accepted and not
  // logged.
  HRESULT STDMETHODCALLTYPE OnDeviceStateChanged(LPCWSTR pwstrId, DWORD dwState) override {
    Log("state " + Narrow(pwstrId) + " " + std::to_string(dwState) +
        (GetCurrentThreadId() != g_dwMainThread ? " other-thread" : " main-thread"));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnDeviceAdded(LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnDeviceRemoved(LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnDefaultDeviceChanged(EDataFlow, ERole, LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnPropertyValueChanged(LPCWSTR, const PROPERTYKEY) override { return S_OK; }
};

// The symbolic link of the first KS audio filter, and how many there are.
int FirstFilter(std::string* pstrPath) {
  // When the set cannot be built, the count is 0 and the path is left as it was.
  HDEVINFO hSet = SetupDiGetClassDevsA(&KSCATEGORY_AUDIO, nullptr, nullptr, DIGCF_DEVICEINTERFACE | DIGCF_PRESENT);
  if (hSet == INVALID_HANDLE_VALUE) return 0;
  int n = 0;
  SP_DEVICE_INTERFACE_DATA data = {sizeof(data), {}, 0, 0};
  // The enumeration index doubles as the count: the loop ends at the first index past the last
  // interface.
  while (SetupDiEnumDeviceInterfaces(hSet, nullptr, &KSCATEGORY_AUDIO, n, &data)) {
    if (n == 0) {
      BYTE ab[1024] = {};
      auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(ab);
      // cbSize holds the structure's own size, as the call expects, while the whole 1024-byte
      // buffer is passed as the available size; a path that does not fit leaves pstrPath
      // unchanged.
      detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
      if (SetupDiGetDeviceInterfaceDetailA(hSet, &data, detail, sizeof(ab), nullptr, nullptr))
        *pstrPath = detail->DevicePath;
    }
    ++n;
  }
  SetupDiDestroyDeviceInfoList(hSet);
  return n;
}

HANDLE OpenFirst(DWORD* pdwError) {
  std::string strPath;
  FirstFilter(&strPath);
  // With no filter path a fixed name is opened in its place, so the error that comes back is still
  // reported through pdwError, which is 0 on success.
  HANDLE h = CreateFileA(strPath.empty() ? "\\\\?\\none" : strPath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                         OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
  *pdwError = h == INVALID_HANDLE_VALUE ? GetLastError() : 0;
  return h;
}

LRESULT CALLBACK WatchProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_DEVICECHANGE: {
      // Every WM_DEVICECHANGE is read as a device-interface broadcast; only Data1 of the class
      // GUID is printed, as eight hex digits, and the event code in hex.
      auto* broadcast = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_A*>(lParam);
      char szClass[40];
      const GUID& g = broadcast->dbcc_classguid;
      std::snprintf(szClass, sizeof(szClass), "%08X", static_cast<unsigned>(g.Data1));
      char szEvent[16];
      std::snprintf(szEvent, sizeof(szEvent), "%x", static_cast<unsigned>(wParam));
      Log(std::string("device ") + szEvent + " " + szClass + " " + broadcast->dbcc_name);
      return TRUE;
    }
    // The count and the open come from two separate enumerations, and the opened handle is closed
    // at once.
    case WM_APP + 1: {
      std::string strPath;
      int n = FirstFilter(&strPath);
      DWORD dwError = 0;
      HANDLE h = OpenFirst(&dwError);
      if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
      Log("list " + std::to_string(n) + " open " + std::to_string(dwError));
      return 0;
    }
    case WM_APP + 2: {
      DWORD dwError = 0;
      g_hKept = OpenFirst(&dwError);
      Log("kept " + std::to_string(dwError));
      return 0;
    }
    case WM_APP + 3: {
      KSPROPERTY property = {};
      property.Set = KSPROPSETID_Pin;
      property.Id = KSPROPERTY_PIN_CTYPES;
      property.Flags = KSPROPERTY_TYPE_GET;
      ULONG ulCount = 0;
      DWORD cb = 0;
      OVERLAPPED ov = {};
      ov.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
      BOOL bOk = DeviceIoControl(g_hKept, IOCTL_KS_PROPERTY, &property, sizeof(property), &ulCount, sizeof(ulCount),
                                 &cb, &ov);
      // Waiting in GetOverlappedResult blocks the window's thread until the answer or an error
      // arrives; the logged number is 0 on success.
      if (!bOk && GetLastError() == ERROR_IO_PENDING) bOk = GetOverlappedResult(g_hKept, &ov, &cb, TRUE);
      Log("ask " + std::to_string(bOk ? 0 : GetLastError()));
      CloseHandle(ov.hEvent);
      return 0;
    }
    case WM_APP + 4:
      // Ends the GetMessageA loop in main, which then unregisters everything and closes the log.
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcA(hWnd, uMsg, wParam, lParam);
}

}  // namespace

int main(int argc, char** argv) {
  // Exit code 2 means bad arguments or no log file; 1 means a setup step failed.
  if (argc != 2 || !(g_log = std::fopen(argv[1], "a"))) return 2;
  g_dwMainThread = GetCurrentThreadId();
  WNDCLASSA wc = {};
  wc.lpfnWndProc = WatchProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "T32DeviceWatch";
  if (!RegisterClassA(&wc)) return 1;
  HWND hWnd =
      CreateWindowExA(0, "T32DeviceWatch", "Device Watch", 0, 0, 0, 0, 0, nullptr, nullptr, wc.hInstance, nullptr);
  if (!hWnd) return 1;
  DEV_BROADCAST_DEVICEINTERFACE_A filter = {};
  filter.dbcc_size = sizeof(filter);
  filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  // With DEVICE_NOTIFY_ALL_INTERFACE_CLASSES the filter's class GUID is not used, so interfaces of
  // every class reach WatchProc.
  HDEVNOTIFY hNotify =
      RegisterDeviceNotificationA(hWnd, &filter, DEVICE_NOTIFY_WINDOW_HANDLE | DEVICE_NOTIFY_ALL_INTERFACE_CLASSES);
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  IMMDeviceEnumerator* pEnumerator = nullptr;
  CClient client;
  if (FAILED(CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL, IID_IMMDeviceEnumerator,
                              reinterpret_cast<void**>(&pEnumerator))) ||
      FAILED(pEnumerator->RegisterEndpointNotificationCallback(&client)))
    return 1;
  // Logged only after both registrations succeed, so a test that waits for this line knows
  // notifications are live.
  Log("ready");
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
  // The client must be unregistered before it goes out of scope with main's stack frame.
  pEnumerator->UnregisterEndpointNotificationCallback(&client);
  pEnumerator->Release();
  UnregisterDeviceNotification(hNotify);
  if (g_hKept != INVALID_HANDLE_VALUE) CloseHandle(g_hKept);
  DestroyWindow(hWnd);
  std::fclose(g_log);
  return 0;
}

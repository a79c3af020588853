// What the parts of the headless user32 share: the window and class records of this
// process, the lock that guards them, and the per-thread message queues.
//
// Every window of this process has a record here; its handle comes from the root folder's
// window table, which also knows windows of other processes (messages to those go over
// the process bus, user32_remote.cpp). Window procedures always run without the lock held.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "comctl32.h"
#include "user32.h"
#include "window_view.h"

namespace t32posix {

// The kinds of built-in window procedures; the snapshot and the dialog manager look at it.
enum class EControl { None, Dialog, Button, Static, Edit, ComboBox, Trackbar, Tab, IpAddress };

// State of the built-in controls (only the fields of the window's kind are used).
struct CControlState {
  int m_nCheck = 0;        // buttons
  bool m_bPushed = false;  // buttons, between the mouse going down and up
  std::vector<std::string> m_vItems;  // combo box items, tab titles
  std::vector<LPARAM> m_vItemData;
  int m_nCurSel = -1;  // combo box, tab control
  int m_nCurFocus = -1;
  int m_nMin = 0, m_nMax = 100, m_nPos = 0, m_nLine = 1, m_nPage = 20;  // trackbar
  DWORD m_dwAddress = 0;  // IP address control
  bool m_bBlank = true;
  HICON m_hIcon = nullptr;  // static controls with SS_ICON
};

struct CWindowClass {
  std::string m_strName;
  WNDPROC m_pfnWndProc = nullptr;
  UINT m_uStyle = 0;
  int m_cbWndExtra = 0;
  HINSTANCE m_hInstance = nullptr;
  HICON m_hIcon = nullptr;
  EControl m_eControl = EControl::None;
  bool m_bSystem = false;  // a class of user32/comctl32 itself: found whatever the instance
};

struct CWindow {
  HWND m_hWnd = nullptr;
  DWORD m_dwThreadId = 0;
  std::string m_strClass;
  EControl m_eControl = EControl::None;
  WNDPROC m_pfnProc = nullptr;
  HINSTANCE m_hInstance = nullptr;
  HWND m_hParent = nullptr;  // child windows
  HWND m_hOwner = nullptr;   // top-level windows
  std::vector<HWND> m_vChildren;  // in creation (Z) order
  DWORD m_dwStyle = 0;
  DWORD m_dwExStyle = 0;
  UINT_PTR m_uId = 0;
  std::string m_strText;
  RECT m_rcWindow = {};  // screen coordinates for top-level windows, parent client ones for children
  LONG_PTR m_lUserData = 0;
  std::vector<BYTE> m_vExtra;  // cbWndExtra bytes (dialogs keep their DWLP_ slots here)
  HICON m_hIconBig = nullptr;
  HICON m_hIconSmall = nullptr;
  HFONT m_hFont = nullptr;
  bool m_bDestroying = false;
  // Dialogs.
  bool m_bEnded = false;
  INT_PTR m_nResult = 0;
  WORD m_wDefId = 0;
  HWND m_hLastFocus = nullptr;
  CControlState m_state;
};

// The lock of every record in this file's structures.
std::recursive_mutex& UserLock();
typedef std::unique_lock<std::recursive_mutex> CUserLock;

// The window of this process with this handle, or null (also for destroyed windows).
// Callers hold UserLock while they use the record.
CWindow* FindLocalWindow(HWND hWnd);
// The top-level windows of this process, oldest first.
std::vector<HWND> LocalTopLevelWindows();
// The window's thread, 0 when hWnd names no window of this process.
DWORD LocalWindowThread(HWND hWnd);
// Sizes of a window's frame: how far the client area lies inside the window rectangle.
RECT FrameInsets(DWORD dwStyle, DWORD dwExStyle);
// Handle values as the window table keeps them.
DWORD HandleValue(HWND hWnd);
HWND WindowOf(DWORD dwHandle);
// The class a window of this name (or atom) and instance gets: the program's own first,
// then the system's. False when there is none.
bool LookupClass(LPCSTR lpClassName, HINSTANCE hInstance, CWindowClass* pClass);
// Registers a class of the system (controls, the dialog class) once per process.
void RegisterSystemClass(const char* pszName, WNDPROC pfnProc, EControl eControl, int cbWndExtra = 0);
// Makes sure the built-in classes exist (called before any class lookup).
void EnsureSystemClasses();
// The window procedures of the built-in classes.
LRESULT CALLBACK ButtonProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK StaticProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK EditProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ComboBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK TrackbarProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK TabProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK IpAddressProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK DialogClassProc(HWND, UINT, WPARAM, LPARAM);

// Sends WM_COMMAND with a notification code to a control's parent.
void NotifyParentCommand(HWND hControl, WORD wCode);
// Sends WM_NOTIFY with a bare NMHDR to a control's parent; returns its result.
LRESULT NotifyParent(HWND hControl, UINT uCode);
// The next window in the dialog's group after (or before) hCtl, as GetNextDlgGroupItem.
std::vector<HWND> GroupOf(HWND hControl);
// The resource name an icon handle was loaded from ("#128"), empty for no icon.
std::string IconName(HICON hIcon);
// Marks this process's window snapshot as out of date (user32_snapshot.cpp).
void SnapshotChanged();

// Messages between threads of this process.
struct CQueue;
// The calling thread's queue, made on first use.
std::shared_ptr<CQueue> CurrentQueue();
// Another thread's queue, or null when that thread has none (or has ended).
std::shared_ptr<CQueue> QueueOfThread(DWORD dwThreadId);
// Puts a message into a thread's posted-message queue; false when the thread has none.
bool PostToThread(DWORD dwThreadId, const MSG& msg);
// Hands a message to the window's thread as a sent message and returns at once; the
// thread calls the window procedure when it next looks at its queue, then pfnDone with the
// result (on that thread). False when the thread has ended.
bool SendAsync(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, std::function<void(LRESULT)> fnDone);
// Runs the sent messages waiting for the calling thread (used by every wait that must not
// block other threads' SendMessage to this one).
void ProcessSentMessages();
// Drops the timers of a window that is being destroyed.
void KillWindowTimers(HWND hWnd);
// Calls a window's procedure on the calling thread (the window must belong to it).
LRESULT CallWindowProcedure(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

// Windows of other processes (user32_remote.cpp): delivers a message with plain-number
// parameters (or a WM_DEVICECHANGE broadcast record) to a window of another process of
// the root folder. bSend waits for the result.
bool IsRemoteWindow(HWND hWnd, DWORD* pdwProcessId);
// Makes this process reachable for messages from other processes of the current root
// folder (called when it creates a window).
void ListenForRemoteMessages();
// Messages whose parameters carry pointers: they cannot be posted, nor cross processes.
bool IsPointerMessage(UINT uMsg, WPARAM wParam, LPARAM lParam);
BOOL PostRemote(DWORD dwProcessId, HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
LRESULT SendRemote(DWORD dwProcessId, HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

// Dialog units of the dialogs' font.
constexpr int kDialogBaseX = 6;
constexpr int kDialogBaseY = 13;


}  // namespace t32posix

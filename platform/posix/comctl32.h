// comctl32 for Linux builds: the common controls the programs use (trackbar, tab control,
// IP address control), headless like the rest of user32. Values and layouts are the
// published ones.
#pragma once

#include "user32.h"

// Passed to InitCommonControlsEx; dwICC is a mask of the ICC_ bits below.
typedef struct tagINITCOMMONCONTROLSEX {
  DWORD dwSize;
  DWORD dwICC;
} INITCOMMONCONTROLSEX, *LPINITCOMMONCONTROLSEX;

#define ICC_LISTVIEW_CLASSES 0x00000001
#define ICC_TREEVIEW_CLASSES 0x00000002
#define ICC_BAR_CLASSES 0x00000004
#define ICC_TAB_CLASSES 0x00000008
#define ICC_UPDOWN_CLASS 0x00000010
#define ICC_PROGRESS_CLASS 0x00000020
#define ICC_HOTKEY_CLASS 0x00000040
#define ICC_ANIMATE_CLASS 0x00000080
// ICC_WIN95_CLASSES is the OR of the eight bits above it, 0x01 through 0x80, which gives 0xFF.
#define ICC_WIN95_CLASSES 0x000000FF
#define ICC_INTERNET_CLASSES 0x00000800
#define ICC_STANDARD_CLASSES 0x00004000

#define TRACKBAR_CLASSA "msctls_trackbar32"
#define WC_TABCONTROLA "SysTabControl32"
#define WC_IPADDRESSA "SysIPAddress32"

// Trackbars.
#define TBS_AUTOTICKS 0x0001
// TBS_HORZ, TBS_BOTTOM and TBS_RIGHT are zero, and TBS_TOP and TBS_LEFT share 0x0004, so these
// bits mean different things depending on whether TBS_VERT is set.
#define TBS_VERT 0x0002
#define TBS_HORZ 0x0000
#define TBS_TOP 0x0004
#define TBS_BOTTOM 0x0000
#define TBS_LEFT 0x0004
#define TBS_RIGHT 0x0000
#define TBS_BOTH 0x0008
#define TBS_NOTICKS 0x0010
#define TBS_REVERSED 0x0200
// The trackbar messages are offsets from WM_USER, and the numbering leaves gaps, for example
// between SETRANGEMAX at +8 and SETPAGESIZE at +21.
#define TBM_GETPOS (WM_USER)
#define TBM_GETRANGEMIN (WM_USER + 1)
#define TBM_GETRANGEMAX (WM_USER + 2)
#define TBM_SETPOS (WM_USER + 5)
#define TBM_SETRANGE (WM_USER + 6)
#define TBM_SETRANGEMIN (WM_USER + 7)
#define TBM_SETRANGEMAX (WM_USER + 8)
#define TBM_SETPAGESIZE (WM_USER + 21)
#define TBM_GETPAGESIZE (WM_USER + 22)
#define TBM_SETLINESIZE (WM_USER + 23)
#define TBM_GETLINESIZE (WM_USER + 24)
// These codes travel in the low word of the trackbar's WM_HSCROLL or WM_VSCROLL wParam; the
// trackbar code puts a position in the high word only for TB_THUMBTRACK and TB_THUMBPOSITION.
#define TB_LINEUP 0
#define TB_LINEDOWN 1
#define TB_PAGEUP 2
#define TB_PAGEDOWN 3
#define TB_THUMBPOSITION 4
#define TB_THUMBTRACK 5
#define TB_TOP 6
#define TB_BOTTOM 7
#define TB_ENDTRACK 8

// Tab controls.
#define TCS_VERTICAL 0x0080
#define TCS_BUTTONS 0x0100
#define TCS_MULTILINE 0x0200
// Tab messages are offsets from 0x1300; for example, TCM_GETCURSEL is 0x130B.
#define TCM_FIRST 0x1300
#define TCM_GETITEMCOUNT (TCM_FIRST + 4)
#define TCM_GETITEMA (TCM_FIRST + 5)
#define TCM_SETITEMA (TCM_FIRST + 6)
#define TCM_INSERTITEMA (TCM_FIRST + 7)
#define TCM_DELETEITEM (TCM_FIRST + 8)
#define TCM_DELETEALLITEMS (TCM_FIRST + 9)
#define TCM_GETITEMRECT (TCM_FIRST + 10)
#define TCM_GETCURSEL (TCM_FIRST + 11)
#define TCM_SETCURSEL (TCM_FIRST + 12)
#define TCM_GETCURFOCUS (TCM_FIRST + 47)
#define TCM_SETCURFOCUS (TCM_FIRST + 48)
#define TCIF_TEXT 0x0001
#define TCIF_IMAGE 0x0002
#define TCIF_PARAM 0x0008
#define TCIF_STATE 0x0010
// 0U - 550U wraps to a large unsigned value, and the tab notifications count down from it:
// TCN_SELCHANGE is TCN_FIRST - 1.
#define TCN_FIRST (0U - 550U)
#define TCN_KEYDOWN (TCN_FIRST - 0)
#define TCN_SELCHANGE (TCN_FIRST - 1)
#define TCN_SELCHANGING (TCN_FIRST - 2)

// mask selects which fields a get or set reads or writes; for a get of the text, pszText and
// cchTextMax describe the caller's buffer.
typedef struct tagTCITEMA {
  UINT mask;
  DWORD dwState;
  DWORD dwStateMask;
  LPSTR pszText;
  int cchTextMax;
  int iImage;
  LPARAM lParam;
} TCITEMA, *LPTCITEMA;

// IP address controls.
#define IPM_CLEARADDRESS (WM_USER + 100)
#define IPM_SETADDRESS (WM_USER + 101)
#define IPM_GETADDRESS (WM_USER + 102)
#define IPM_ISBLANK (WM_USER + 105)
#define IPN_FIRST (0U - 860U)
#define IPN_FIELDCHANGED (IPN_FIRST - 0)
// The first octet goes in the top byte: MAKEIPADDRESS(10, 0, 0, 1) is 0x0A000001, and
// FIRST_IPADDRESS of that value gives 10.
#define MAKEIPADDRESS(b1, b2, b3, b4) \
  ((LPARAM)(((DWORD)(b1) << 24) + ((DWORD)(b2) << 16) + ((DWORD)(b3) << 8) + ((DWORD)(b4))))
#define FIRST_IPADDRESS(x) (((x) >> 24) & 0xff)
#define SECOND_IPADDRESS(x) (((x) >> 16) & 0xff)
#define THIRD_IPADDRESS(x) (((x) >> 8) & 0xff)
#define FOURTH_IPADDRESS(x) ((x) & 0xff)

extern "C" {
// Registers the common control classes named in dwICC. FALSE for a structure whose dwSize
// is not sizeof(INITCOMMONCONTROLSEX).
BOOL WINAPI InitCommonControlsEx(const INITCOMMONCONTROLSEX* picce);
// Takes no structure, so unlike InitCommonControlsEx there is no size check that could fail.
void WINAPI InitCommonControls(void);
}

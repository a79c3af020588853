// Dialogs built from the program's resources as on Windows: the resources themselves
// (dialog templates, icon, version information), Enter and Escape through the dialog
// manager, modal dialogs with their own loop, and templates that cannot be built.
#include <cstring>

#include "ui_fixture.h"

namespace {

using t32test::Notice;
using t32test::Notices;

class Dialogs : public t32test::ControlsDialog {};

// Converts each character to upper case so that class names compare without regard to case, e.g.
// "Button" and "BUTTON" both become "BUTTON". The cast to unsigned char keeps toupper from
// receiving a negative value, which is undefined for characters outside ASCII.
std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return s;
}

TEST_F(Dialogs, ResourcesAreFoundByIdAndTypeAndMissingOnesAreReported) {
  HMODULE hModule = GetModuleHandleA(nullptr);
  // Each resource type is paired with the name it is expected under: the dialog under
  // IDD_CONTROLS, the version information under id 1 and the icon group under IDI_TEST.
  for (LPCSTR type : {RT_DIALOG, RT_VERSION, RT_GROUP_ICON}) {
    LPCSTR name = type == RT_DIALOG ? MAKEINTRESOURCEA(IDD_CONTROLS)
                  : type == RT_VERSION ? MAKEINTRESOURCEA(1)
                                       : MAKEINTRESOURCEA(IDI_TEST);
    HRSRC hResource = FindResourceA(hModule, name, type);
    // The RT_ types are integer ids cast to pointers, so the failure message streams the number
    // rather than a string.
    ASSERT_NE(hResource, nullptr) << reinterpret_cast<uintptr_t>(type);
    EXPECT_GT(SizeofResource(hModule, hResource), 0u);
    EXPECT_NE(LockResource(LoadResource(hModule, hResource)), nullptr);
  }
  // The version resource carries the fixed file version 1.2.3.4 after its signature.
  HRSRC hVersion = FindResourceA(hModule, MAKEINTRESOURCEA(1), RT_VERSION);
  const BYTE* version = static_cast<const BYTE*>(LockResource(LoadResource(hModule, hVersion)));
  DWORD size = SizeofResource(hModule, hVersion);
  bool bFound = false;
  // The scan steps over 4-byte aligned offsets. The bound i + 16 <= size keeps the three reads at
  // i, i + 8 and i + 12 inside the resource. It stops at the first match.
  for (DWORD i = 0; i + 16 <= size && !bFound; i += 4) {
    DWORD signature, ms, ls;
    std::memcpy(&signature, version + i, 4);
    std::memcpy(&ms, version + i + 8, 4);
    std::memcpy(&ls, version + i + 12, 4);
    // The most significant DWORD holds major and minor in its high and low words (0x00010002 is
    // 1.2), and the least significant DWORD holds the last two parts (0x00030004 is 3.4).
    bFound = signature == 0xFEEF04BD && ms == 0x00010002 && ls == 0x00030004;
  }
  EXPECT_TRUE(bFound);

  // The error is cleared first so that the check below can only see a value set by the failing
  // lookup.
  SetLastError(0);
  EXPECT_EQ(FindResourceA(hModule, MAKEINTRESOURCEA(999), RT_DIALOG), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
  // Id 1 exists as a version resource, but no menu type exists at all. This gives the type error
  // rather than the name error of the call above.
  EXPECT_EQ(FindResourceA(hModule, MAKEINTRESOURCEA(1), RT_MENU), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));

  HICON hIcon = LoadIconA(hModule, MAKEINTRESOURCEA(IDI_TEST));
  EXPECT_NE(hIcon, nullptr);
  EXPECT_EQ(LoadIconA(hModule, MAKEINTRESOURCEA(999)), nullptr);
  // A null module with IDI_APPLICATION loads a stock icon rather than one from the program.
  EXPECT_NE(LoadIconA(nullptr, IDI_APPLICATION), nullptr);
}

TEST_F(Dialogs, TemplateBuildsTheControlsWithTheirClassesIdsAndTexts) {
  // A null pszText skips the text check, as for the combo box and trackbar. An empty string
  // requires the tab control's text to be empty.
  struct Case {
    int id;
    const char* pszClass;
    const char* pszText;
  } cases[] = {{IDOK, "Button", "OK"},          {IDC_RATE_A, "Button", "A"},
               {IDC_COMBO, "ComboBox", nullptr}, {IDC_TRACK, "msctls_trackbar32", nullptr},
               {IDC_TAB, "SysTabControl32", ""}, {IDC_LABEL, "Static", "Label"}};
  for (const Case& c : cases) {
    HWND hItem = Item(c.id);
    ASSERT_NE(hItem, nullptr) << c.id;
    char name[64] = {};
    GetClassNameA(hItem, name, sizeof(name));
    EXPECT_EQ(Upper(name), Upper(c.pszClass)) << c.id;
    if (c.pszText) {
      char text[64] = {};
      GetWindowTextA(hItem, text, sizeof(text));
      EXPECT_STREQ(text, c.pszText);
    }
    EXPECT_EQ(GetParent(hItem), m_hDlg);
    EXPECT_EQ(GetDlgCtrlID(hItem), c.id);
  }
  EXPECT_EQ(GetDlgItem(m_hDlg, 4242), nullptr);
  char title[32] = {};
  GetWindowTextA(m_hDlg, title, sizeof(title));
  EXPECT_STREQ(title, "Controls");
  // A control's window rectangle lies inside the dialog's and maps back to where it sits.
  RECT dialog, label;
  GetWindowRect(m_hDlg, &dialog);
  GetWindowRect(Item(IDC_LABEL), &label);
  EXPECT_GT(label.left, dialog.left);
  EXPECT_GT(label.top, dialog.top);
  POINT corner = {label.left, label.top};
  ScreenToClient(m_hDlg, &corner);
  // MapDialogRect turns 10 dialog units into pixels for this dialog. The label's client position
  // must lie beyond that point on both axes.
  RECT mapped = {10, 10, 10, 10};
  MapDialogRect(m_hDlg, &mapped);
  EXPECT_GT(corner.x, mapped.left);
  EXPECT_GT(corner.y, mapped.top);
}

TEST_F(Dialogs, EnterClicksTheDefaultButtonAndEscapeCancels) {
  // The messages are built by hand in MSG field order (hwnd, message, wParam, lParam) and go
  // straight to the dialog manager, without any queue.
  MSG enter = {m_hDlg, WM_KEYDOWN, VK_RETURN, 0};
  EXPECT_TRUE(IsDialogMessageA(m_hDlg, &enter));
  MSG escape = {m_hDlg, WM_KEYDOWN, VK_ESCAPE, 0};
  EXPECT_TRUE(IsDialogMessageA(m_hDlg, &escape));
  // Each key yields exactly one recorded WM_COMMAND, in key order.
  ASSERT_EQ(Notices().size(), 2u);
  EXPECT_EQ(Notices()[0], (Notice{WM_COMMAND, IDOK, BN_CLICKED}));
  EXPECT_EQ(Notices()[1], (Notice{WM_COMMAND, IDCANCEL, BN_CLICKED}));
  // DM_GETDEFID returns the default button's id in the low word and DC_HASDEFID in the high word.
  EXPECT_EQ(SendMessageA(m_hDlg, DM_GETDEFID, 0, 0), MAKELONG(IDOK, DC_HASDEFID));
  // A message for another window is not the dialog's.
  MSG other = {nullptr, WM_KEYDOWN, VK_RETURN, 0};
  EXPECT_FALSE(IsDialogMessageA(m_hDlg, &other));
}

// The lParam given to DialogBoxParamA is the virtual key to simulate. The results 1001 and 1002
// (1000 plus IDOK or IDCANCEL) tell the dialog's own end code apart from a plain button id or from
// -1.
INT_PTR CALLBACK KeyEndsDialogProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_INITDIALOG:
      // The key arrives through the modal loop, as a user's key press would.
      PostMessageA(hDlg, WM_KEYDOWN, static_cast<WPARAM>(lParam), 0);
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) EndDialog(hDlg, 1000 + IDOK);
      if (LOWORD(wParam) == IDCANCEL) EndDialog(hDlg, 1000 + IDCANCEL);
      return TRUE;
  }
  // Returning FALSE for every other message leaves it to the dialog manager's default handling.
  return FALSE;
}

TEST_F(Dialogs, ModalDialogRunsItsOwnLoopUntilEndDialog) {
  for (WPARAM key : {VK_RETURN, VK_ESCAPE}) {
    // m_hDlg is the owner, so it is disabled while the modal loop runs. The check after the loop
    // shows it is enabled again each time.
    INT_PTR result = DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_CONTROLS), m_hDlg,
                                     KeyEndsDialogProc, static_cast<LPARAM>(key));
    EXPECT_EQ(result, key == VK_RETURN ? 1000 + IDOK : 1000 + IDCANCEL);
    EXPECT_TRUE(IsWindowEnabled(m_hDlg)) << "the owner is enabled again";
  }
}

TEST_F(Dialogs, TemplateWithAnUnknownClassFailsAsAWhole) {
  HMODULE hModule = GetModuleHandleA(nullptr);
  // The template names a window class that is not registered. A modeless creation therefore
  // returns null, and a modal one returns -1.
  EXPECT_EQ(CreateDialogParamA(hModule, MAKEINTRESOURCEA(IDD_UNKNOWN_CLASS), nullptr, t32test::RecordingDialogProc, 0),
            nullptr);
  EXPECT_EQ(DialogBoxParamA(hModule, MAKEINTRESOURCEA(IDD_UNKNOWN_CLASS), nullptr, t32test::RecordingDialogProc, 0),
            -1);
  // A template id with no resource behind it fails the same way as a template that cannot be
  // built.
  EXPECT_EQ(DialogBoxParamA(hModule, MAKEINTRESOURCEA(4242), nullptr, t32test::RecordingDialogProc, 0), -1);
  EXPECT_EQ(FindWindowA(nullptr, "Unknown"), nullptr) << "no half-built dialog stays behind";
}

}  // namespace

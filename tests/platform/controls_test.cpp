// The controls as the programs rely on them: automatic radio buttons check themselves and
// uncheck their group, push-like check boxes toggle, a combo box keeps the selection set
// by the program (quietly), a vertical trackbar has its minimum at the top, a tab click
// notifies and TCM_SETCURSEL does not, and the IP address control keeps its address.
#include "ui_fixture.h"

namespace {

using t32test::Notice;
using t32test::Notices;

// The fixture supplies m_hDlg, Send for messages to a control by id, and Notices, which collects
// the notifications the dialog received.
class Controls : public t32test::ControlsDialog {};

TEST_F(Controls, AutoRadioButtonsCheckThemselvesUncheckTheirGroupAndNotify) {
  // BM_SETCHECK checks one button in each of two groups without any notification.
  Send(IDC_RATE_A, BM_SETCHECK, BST_CHECKED);
  Send(IDC_WIDTH_X, BM_SETCHECK, BST_CHECKED);
  EXPECT_TRUE(Notices().empty()) << "BM_SETCHECK notifies nobody";
  // BM_CLICK behaves like a user click: the automatic radio button checks itself, clears the
  // others in its group and sends BN_CLICKED.
  Send(IDC_RATE_B, BM_CLICK);
  EXPECT_EQ(IsDlgButtonChecked(m_hDlg, IDC_RATE_A), static_cast<UINT>(BST_UNCHECKED));
  EXPECT_EQ(IsDlgButtonChecked(m_hDlg, IDC_RATE_B), static_cast<UINT>(BST_CHECKED));
  EXPECT_EQ(IsDlgButtonChecked(m_hDlg, IDC_RATE_C), static_cast<UINT>(BST_UNCHECKED));
  EXPECT_EQ(IsDlgButtonChecked(m_hDlg, IDC_WIDTH_X), static_cast<UINT>(BST_CHECKED)) << "another group";
  ASSERT_EQ(Notices().size(), 1u);
  EXPECT_EQ(Notices()[0], (Notice{WM_COMMAND, IDC_RATE_B, BN_CLICKED}));
}

TEST_F(Controls, PushLikeCheckBoxTogglesOnEveryClick) {
  EXPECT_EQ(Send(IDC_MUTE, BM_GETCHECK), BST_UNCHECKED);
  // Each click flips the state, and each one notifies, which gives the two notices counted below.
  Send(IDC_MUTE, BM_CLICK);
  EXPECT_EQ(Send(IDC_MUTE, BM_GETCHECK), BST_CHECKED);
  Send(IDC_MUTE, BM_CLICK);
  EXPECT_EQ(Send(IDC_MUTE, BM_GETCHECK), BST_UNCHECKED);
  EXPECT_EQ(Notices().size(), 2u);
  // Push buttons have no check.
  Send(IDOK, BM_SETCHECK, BST_CHECKED);
  EXPECT_EQ(Send(IDOK, BM_GETCHECK), BST_UNCHECKED);
}

TEST_F(Controls, ComboBoxSelectionIsWhatTheProgramSetAndChangesQuietly) {
  const char* items[] = {"2", "3", "4", "5"};
  // Inserting at index i when the list holds i items appends and returns i.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Send(IDC_COMBO, CB_INSERTSTRING, i, reinterpret_cast<LPARAM>(items[i])), i);
  // A new combo box has no selection until the program sets one.
  EXPECT_EQ(Send(IDC_COMBO, CB_GETCURSEL), CB_ERR);
  EXPECT_EQ(Send(IDC_COMBO, CB_SETCURSEL, 2), 2);
  EXPECT_EQ(Send(IDC_COMBO, CB_GETCURSEL), 2);
  char text[16] = {};
  // The edit text follows the selection: index 2 of "2","3","4","5" is "4".
  GetDlgItemTextA(m_hDlg, IDC_COMBO, text, sizeof(text));
  EXPECT_STREQ(text, "4");
  // Index 9 is past the 4 items, so the insert is refused.
  EXPECT_EQ(Send(IDC_COMBO, CB_INSERTSTRING, 9, reinterpret_cast<LPARAM>("x")), CB_ERR) << "past the end";
  EXPECT_EQ(Send(IDC_COMBO, CB_SETCURSEL, 7), CB_ERR);
  EXPECT_EQ(Send(IDC_COMBO, CB_SETCURSEL, static_cast<WPARAM>(-1)), CB_ERR);
  EXPECT_EQ(Send(IDC_COMBO, CB_GETCURSEL), CB_ERR) << "-1 clears the selection";
  // None of the selection changes above sent CBN_SELCHANGE.
  EXPECT_TRUE(Notices().empty());
}

TEST_F(Controls, VerticalTrackbarHasItsMinimumAtTheTopAndReportsKeyMovesToItsParent) {
  Send(IDC_TRACK, TBM_SETRANGE, TRUE, MAKELPARAM(0, 100));
  Send(IDC_TRACK, TBM_SETPOS, TRUE, 40);
  EXPECT_EQ(Send(IDC_TRACK, TBM_GETPOS), 40);
  // 250 is above the maximum of 100, so the position is clamped to 100.
  Send(IDC_TRACK, TBM_SETPOS, TRUE, 250);
  EXPECT_EQ(Send(IDC_TRACK, TBM_GETPOS), 100) << "clamped to the range";
  EXPECT_TRUE(Notices().empty()) << "the program's own moves notify nobody";
  struct Case {
    WPARAM key;
    LRESULT pos;
    UINT code;
  } cases[] = {{VK_HOME, 0, TB_TOP}, {VK_DOWN, 1, TB_LINEDOWN}, {VK_UP, 0, TB_LINEUP}, {VK_END, 100, TB_BOTTOM}};
  for (const Case& c : cases) {
    Notices().clear();
    Send(IDC_TRACK, WM_KEYDOWN, c.key);
    // Key-down reports the move code and key-up adds TB_ENDTRACK, which makes the two notices
    // checked for each key.
    Send(IDC_TRACK, WM_KEYUP, c.key);
    EXPECT_EQ(Send(IDC_TRACK, TBM_GETPOS), c.pos) << c.key;
    ASSERT_EQ(Notices().size(), 2u) << c.key;
    EXPECT_EQ(Notices()[0], (Notice{WM_VSCROLL, IDC_TRACK, c.code}));
    EXPECT_EQ(Notices()[1], (Notice{WM_VSCROLL, IDC_TRACK, TB_ENDTRACK}));
  }
}

TEST_F(Controls, TabClickAsksAndTellsTheParentWhileTheProgramsSelectionIsQuiet) {
  const char* titles[] = {"Playback", "ASIO"};
  for (int i = 0; i < 2; ++i) {
    TCITEMA item = {};
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<char*>(titles[i]);
    EXPECT_EQ(Send(IDC_TAB, TCM_INSERTITEMA, i, reinterpret_cast<LPARAM>(&item)), i);
  }
  EXPECT_EQ(Send(IDC_TAB, TCM_GETITEMCOUNT), 2);
  // The first inserted tab becomes selected on its own.
  EXPECT_EQ(Send(IDC_TAB, TCM_GETCURSEL), 0) << "the first tab is selected";
  // TCM_SETCURSEL returns the previous selection, 0, and returns -1 for index 5, which is past the
  // two tabs.
  EXPECT_EQ(Send(IDC_TAB, TCM_SETCURSEL, 1), 0);
  EXPECT_EQ(Send(IDC_TAB, TCM_GETCURSEL), 1);
  EXPECT_EQ(Send(IDC_TAB, TCM_SETCURSEL, 5), -1);
  EXPECT_TRUE(Notices().empty());

  RECT rc = {};
  ASSERT_TRUE(Send(IDC_TAB, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&rc)));
  // A click at the centre of tab 0's rectangle moves the selection from 1 back to 0.
  Send(IDC_TAB, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2));
  Send(IDC_TAB, WM_LBUTTONUP, 0, MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2));
  EXPECT_EQ(Send(IDC_TAB, TCM_GETCURSEL), 0);
  // The selection notices, in this order (a click may bring others, such as NM_CLICK).
  std::vector<UINT> vSelection;
  for (const Notice& n : Notices())
    if (n.uMsg == WM_NOTIFY && (n.uCode == TCN_SELCHANGING || n.uCode == TCN_SELCHANGE)) vSelection.push_back(n.uCode);
  EXPECT_EQ(vSelection, (std::vector<UINT>{static_cast<UINT>(TCN_SELCHANGING), static_cast<UINT>(TCN_SELCHANGE)}));

  char text[32] = {};
  TCITEMA item = {};
  item.mask = TCIF_TEXT;
  item.pszText = text;
  item.cchTextMax = sizeof(text);
  // Copies tab 1's title into text, up to cchTextMax characters.
  ASSERT_TRUE(Send(IDC_TAB, TCM_GETITEMA, 1, reinterpret_cast<LPARAM>(&item)));
  EXPECT_STREQ(text, "ASIO");
  EXPECT_TRUE(Send(IDC_TAB, TCM_DELETEALLITEMS));
  EXPECT_EQ(Send(IDC_TAB, TCM_GETITEMCOUNT), 0);
  // With no tabs left, there is no selection and the result is -1.
  EXPECT_EQ(Send(IDC_TAB, TCM_GETCURSEL), -1);
}

TEST_F(Controls, IpAddressControlKeepsItsAddress) {
  // Seeded with a nonzero value so the test can see IPM_GETADDRESS write 0; the return value is
  // the count of non-blank fields, 0 here and 4 once an address is set.
  DWORD address = 0xFFFFFFFF;
  EXPECT_EQ(Send(IDC_IP, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&address)), 0) << "blank fields";
  EXPECT_TRUE(Send(IDC_IP, IPM_ISBLANK));
  Send(IDC_IP, IPM_SETADDRESS, 0, MAKEIPADDRESS(192, 168, 1, 20));
  EXPECT_EQ(Send(IDC_IP, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&address)), 4);
  // MAKEIPADDRESS puts the first octet in the high byte, so the value read back must equal the one
  // packed.
  EXPECT_EQ(address, static_cast<DWORD>(MAKEIPADDRESS(192, 168, 1, 20)));
  EXPECT_FALSE(Send(IDC_IP, IPM_ISBLANK));
}

}  // namespace

// How message boxes and popup menus are answered without a screen. Each kind has a policy
// in the root folder (ui/messagebox.policy, ui/menu.policy), one line:
//
//   answer N      message boxes: answer with button N (IDYES...); menus: choose command N
//   choose TEXT   menus only: choose the item with this text
//   decline       message boxes: the answer of closing the box (IDCANCEL where it has a
//                 Cancel button, IDNO for Yes/No, IDABORT for Abort/Retry/Ignore, IDOK for
//                 OK alone); menus: dismiss the menu (no command)
//   ask MS        wait up to MS milliseconds for an answer to the prompt the box or menu
//                 publishes in ui/prompts/ (t32ui or a test gives it), then decline
//
// Without a policy, or with one that cannot be read, both decline at once. An answer that
// the box or menu does not offer (a button it lacks, a missing, grayed or separator item)
// declines as well. Every message box is logged in ui/messagebox.log.
#pragma once

#include <string>
#include <vector>

#include "user32.h"

namespace t32posix {

void SetMessageBoxPolicy(const std::string& policy);
void SetMenuPolicy(const std::string& policy);

// A box or menu waiting for an answer: its id (to answer it), its process, its kind
// ("messagebox" or "menu") and what it shows: a message box's caption, text and buttons
// (as their IDs); a menu's items as "id text" lines.
struct UiPrompt {
  std::string strId;
  DWORD dwProcessId = 0;
  std::string strKind;
  std::vector<std::string> vLines;
};
std::vector<UiPrompt> PendingPrompts();
// Answers a waiting prompt with a button ID or menu command (0 dismisses a menu).
bool AnswerPrompt(const std::string& strId, long nAnswer);

struct MessageBoxRecord {
  std::string strCaption;
  std::string strText;
  UINT uType = 0;
  int nAnswer = 0;
};
// Every message box shown in this root folder, by any process, in order.
std::vector<MessageBoxRecord> MessageBoxLog();

// Used by MessageBoxA and TrackPopupMenu: what the policy answers. vOffered lists the
// answers the box or menu offers (with their texts for menus); the result is one of them
// or nDecline.
long AskPolicy(const char* pszKind, const std::vector<std::string>& vPromptLines,
               const std::vector<std::pair<long, std::string>>& vOffered, long nDecline);

}  // namespace t32posix

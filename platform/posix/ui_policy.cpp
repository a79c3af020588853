// The policies and prompts of message boxes and menus (ui_policy.h). A prompt is a file
// ui/prompts/<process>-<n> holding the kind and the lines shown; its answer is the file
// with ".answer" added, holding a number. The asking side polls for the answer and removes
// both files when it has one or gives up.
#include "ui_policy.h"

#include <dirent.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "field_text.h"
#include "root_folder.h"

namespace t32posix {
namespace {

// A missing or unreadable file reads as empty, which every caller here treats as absent.
std::string ReadFile(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Writes a whole file at once (a reader never sees half of it).
void WriteFile(const std::string& path, const std::string& text) {
  // The temporary name carries the process id so writers in different processes do not share it;
  // write errors are not reported.
  std::string temporary = path + ".new" + std::to_string(getpid());
  {
    std::ofstream file(temporary, std::ios::trunc);
    file << text;
  }
  std::rename(temporary.c_str(), path.c_str());
}

// Only the first line counts; a missing policy file gives an empty policy, which matches no
// keyword and so declines.
std::string PolicyOf(const char* pszKind) {
  std::string text = ReadFile(RootPath(std::string("ui/") + pszKind + ".policy"));
  size_t end = text.find('\n');
  return end == std::string::npos ? text : text.substr(0, end);
}

// An answer stands only if offered: with 1 and 2 offered, an answer of 6 becomes nDecline.
long Match(const std::vector<std::pair<long, std::string>>& vOffered, long nAnswer, long nDecline) {
  for (const auto& offered : vOffered)
    if (offered.first == nAnswer) return nAnswer;
  return nDecline;
}

long Ask(const char* pszKind, const std::vector<std::string>& vLines,
         const std::vector<std::pair<long, std::string>>& vOffered, long nDecline, long nMilliseconds) {
  // Atomic, so threads of one process get distinct prompt ids.
  static std::atomic<int> s_nNext{1};
  std::string id = std::to_string(getpid()) + "-" + std::to_string(s_nNext++);
  std::string path = RootPath("ui/prompts/" + id);
  std::string text = std::string(pszKind) + "\n";
  for (const std::string& line : vLines) text += EscapeField(line.c_str()) + "\n";
  WriteFile(path, text);
  long nAnswer = nDecline;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMilliseconds);
  // Polls every 20 ms, so a policy of ask 500 checks about 25 times before declining.
  while (std::chrono::steady_clock::now() < deadline) {
    std::string answer = ReadFile(path + ".answer");
    // An empty answer file counts as not yet answered; the rename in WriteFile keeps a
    // half-written answer from appearing.
    if (!answer.empty()) {
      nAnswer = Match(vOffered, std::strtol(answer.c_str(), nullptr, 10), nDecline);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Both files are removed whether answered or timed out, so a later AnswerPrompt finds no prompt
  // and returns false.
  std::remove(path.c_str());
  std::remove((path + ".answer").c_str());
  return nAnswer;
}

}  // namespace

void SetMessageBoxPolicy(const std::string& policy) { WriteFile(RootPath("ui/messagebox.policy"), policy + "\n"); }
void SetMenuPolicy(const std::string& policy) { WriteFile(RootPath("ui/menu.policy"), policy + "\n"); }

long AskPolicy(const char* pszKind, const std::vector<std::string>& vPromptLines,
               const std::vector<std::pair<long, std::string>>& vOffered, long nDecline) {
  std::string policy = PolicyOf(pszKind);
  // N is parsed with strtol; text that is not a number gives 0, which stands only if 0 is offered.
  if (policy.compare(0, 7, "answer ") == 0) return Match(vOffered, std::strtol(policy.c_str() + 7, nullptr, 10), nDecline);
  if (policy.compare(0, 7, "choose ") == 0) {
    std::string text = policy.substr(7);
    // The first offered item whose text equals TEXT exactly wins.
    for (const auto& offered : vOffered)
      if (offered.second == text) return offered.first;
    return nDecline;
  }
  if (policy.compare(0, 4, "ask ") == 0) {
    long nMilliseconds = std::strtol(policy.c_str() + 4, nullptr, 10);
    // A wait of zero, a negative one or one that is not a number declines at once, as do decline
    // and any unknown policy.
    if (nMilliseconds > 0) return Ask(pszKind, vPromptLines, vOffered, nDecline, nMilliseconds);
  }
  return nDecline;
}

std::vector<UiPrompt> PendingPrompts() {
  std::vector<UiPrompt> vPrompts;
  std::string folder = RootPath("ui/prompts");
  DIR* dir = opendir(folder.c_str());
  if (!dir) return vPrompts;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    // Names with a dot are skipped: . and .., the answer files and the .new temporaries of
    // WriteFile.
    if (name[0] == '.' || name.find('.') != std::string::npos) continue;
    std::string text = ReadFile(folder + "/" + name);
    if (text.empty()) continue;
    UiPrompt prompt;
    prompt.strId = name;
    // strtoul stops at the dash of <process>-<n>, leaving the process id.
    prompt.dwProcessId = static_cast<DWORD>(std::strtoul(name.c_str(), nullptr, 10));
    std::istringstream lines(text);
    std::string line;
    // The first line is the kind; the rest are the escaped lines Ask wrote.
    std::getline(lines, prompt.strKind);
    while (std::getline(lines, line)) prompt.vLines.push_back(UnescapeField(line));
    vPrompts.push_back(prompt);
  }
  closedir(dir);
  return vPrompts;
}

bool AnswerPrompt(const std::string& strId, long nAnswer) {
  std::string path = RootPath("ui/prompts/" + strId);
  // A prompt already removed by its asker, answered or timed out, is refused.
  if (access(path.c_str(), F_OK) != 0) return false;
  WriteFile(path + ".answer", std::to_string(nAnswer) + "\n");
  return true;
}

std::vector<MessageBoxRecord> MessageBoxLog() {
  std::vector<MessageBoxRecord> vRecords;
  std::istringstream lines(ReadFile(RootPath("ui/messagebox.log")));
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<std::string> vFields = SplitFields(line);
    // Fields are caption, text, type in hexadecimal and answer in decimal; other lines are
    // skipped.
    if (vFields.size() != 4) continue;
    MessageBoxRecord record;
    record.strCaption = vFields[0];
    record.strText = vFields[1];
    record.uType = static_cast<UINT>(std::strtoul(vFields[2].c_str(), nullptr, 16));
    record.nAnswer = static_cast<int>(std::strtol(vFields[3].c_str(), nullptr, 10));
    vRecords.push_back(record);
  }
  return vRecords;
}

}  // namespace t32posix

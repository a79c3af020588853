// Program starts on Linux: how a parameter text becomes arguments, how file names find
// their programs, the start errors, process handles while the program runs and after it
// ended, and the launch log that tests of the system read.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/posix/command_line.h"
#include "platform/posix/test_hooks.h"
#include "platform/win32.h"
#include "support/fresh_root.h"

namespace {

using t32posix::LaunchLog;
using t32posix::SplitCommandLine;

TEST(CommandLine, SplitsAsWindowsProgramsDo) {
  struct Case {
    const char* pszText;
    std::vector<std::string> vArgs;
  } cases[] = {
      {nullptr, {}},
      {"  \t ", {}},
      {"a b\tc", {"a", "b", "c"}},
      {"\"C:\\Program Files\\T\\Ternix32ASIO.dll\" /s", {"C:\\Program Files\\T\\Ternix32ASIO.dll", "/s"}},
      {"/u \"C:\\x y\\a.dll\" /s", {"/u", "C:\\x y\\a.dll", "/s"}},
      {" /C del \"C:\\p\\NewCert.cer\"", {"/C", "del", "C:\\p\\NewCert.cer"}},
      {"a\"b c\"d", {"ab cd"}},
      {"\"\" x", {"", "x"}},
      {"C:\\dir\\ x", {"C:\\dir\\", "x"}},
      {"a\\\\\"b c\"", {"a\\b c"}},   // 2 backslashes and a quote: one backslash, quote groups
      {"a\\\\\\\"b", {"a\\\"b"}},     // 3 backslashes and a quote: one backslash, literal quote
      {"\"unterminated arg", {"unterminated arg"}},
  };
  // The input text, or "(null)", is streamed into the failure message so a failing case names
  // itself.
  for (const Case& c : cases) EXPECT_EQ(SplitCommandLine(c.pszText), c.vArgs) << (c.pszText ? c.pszText : "(null)");
}

// Each test gets a fresh root. The C: drive maps to its "c" folder, as the expected paths such as
// m_root.Path() + "/c/Work" show for C:\Work.
class PosixProgramStart : public ::testing::Test {
 protected:
  // Writes an executable shell script into a folder of the root.
  std::string Script(const std::string& relative, const std::string& body) {
    // relative may contain folders, such as "bin/whereami" or "c/Pkg/Tool.exe", and those folders
    // must already exist before the script is written.
    std::string path = m_root.Path() + "/" + relative;
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    // Mode 0755 makes the script runnable; the failure test later drops a script to 0644 to get a
    // file that exists but cannot run.
    chmod(path.c_str(), 0755);
    return path;
  }

  // SEE_MASK_NOCLOSEPROCESS makes the start hand the process handle back in hProcess. The caller
  // owns that handle and closes it, usually through WaitForExit. A failed start shows GetLastError
  // in the failure message.
  static HANDLE Start(const char* pszFile, const char* pszParameters, const char* pszDirectory = nullptr) {
    SHELLEXECUTEINFOA info = {};
    // cbSize must be exact; the failure test shows that one byte short is refused with
    // ERROR_INVALID_PARAMETER.
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    info.lpFile = pszFile;
    info.lpParameters = pszParameters;
    info.lpDirectory = pszDirectory;
    EXPECT_TRUE(ShellExecuteExA(&info)) << GetLastError();
    return info.hProcess;
  }

  // Waits at most 60 s, reads the exit code while the handle is still open, and only then closes
  // it. After this call the handle must not be used again.
  static DWORD WaitForExit(HANDLE h) {
    EXPECT_EQ(WaitForSingleObject(h, 60000), WAIT_OBJECT_0);
    DWORD dwCode = 0;
    EXPECT_TRUE(GetExitCodeProcess(h, &dwCode));
    CloseHandle(h);
    return dwCode;
  }

  t32test::FreshRoot m_root;
};

TEST_F(PosixProgramStart, ProcessHandleIsActiveUntilTheProgramEndsAndThenGivesItsExitCode) {
  std::string flag = m_root.Path() + "/go";
  // The script checks for the flag file every 10 ms and exits with 7 once it exists, so the test
  // decides exactly when the program ends.
  std::string script = Script("waiter", "while [ ! -e \"$1\" ]; do sleep 0.01; done; exit 7");
  // The handle count is taken before the start. It must be one higher while the program runs and
  // back to the same value once WaitForExit has closed the handle.
  size_t nHandles = t32posix::OpenHandleCount();
  HANDLE h = Start(script.c_str(), ("\"" + flag + "\"").c_str());
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(t32posix::OpenHandleCount(), nHandles + 1);
  DWORD dwCode = 0;
  EXPECT_TRUE(GetExitCodeProcess(h, &dwCode));
  // Before the flag exists, both an exit code of STILL_ACTIVE and a zero-time wait that times out
  // show the program is still running.
  EXPECT_EQ(dwCode, STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(h, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  std::ofstream(flag) << "";
  EXPECT_EQ(WaitForExit(h), 7u);
  EXPECT_EQ(t32posix::OpenHandleCount(), nHandles);
}

TEST_F(PosixProgramStart, ExitCodesOfProgramsEndedBySignalsAreThoseWindowsWouldShow) {
  struct Case {
    const char* pszSignal;
    DWORD dwCode;
  } cases[] = {{"SEGV", 0xC0000005u}, {"ABRT", 3u}, {"TERM", 0xC000013Au}};
  for (const Case& c : cases) {
    // $$ is the shell's own process id. It sits inside the quotes so that "kill -SIG $$" reaches
    // sh -c as a single argument, and the shell kills itself. Each signal must then show the
    // Windows exit code listed next to it.
    std::string parameters = std::string("-c \"kill -") + c.pszSignal + " $$\"";
    HANDLE h = Start("/bin/sh", parameters.c_str());
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(WaitForExit(h), c.dwCode) << c.pszSignal;
  }
}

TEST_F(PosixProgramStart, NamesFindProgramsAndDirectoriesMapBelowTheRoot) {
  // A bare "X.exe" is found as "X" in the module search folders; the directory is the
  // program's working folder.
  std::string folder = m_root.Path() + "/bin";
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  Script("bin/whereami", "pwd > \"$1\"");
  // C:\Tools is never created under the root, so WhereAmI.exe can only be found as bin/whereami in
  // the folder named by T32_MODULE_PATH. The lookup drops ".exe" and ignores the difference in
  // case.
  setenv("T32_MODULE_PATH", folder.c_str(), 1);
  CreateDirectoryA("C:\\Work", nullptr);
  std::string out = m_root.Path() + "/c/Work/out.txt";
  // The output path is passed as a quoted POSIX path so the script receives it unchanged as $1.
  // The script's pwd must then print the mapped C:\Work folder.
  EXPECT_EQ(WaitForExit(Start("C:\\Tools\\WhereAmI.exe", ("\"" + out + "\"").c_str(), "C:\\Work")), 0u);
  std::string line;
  std::getline(std::ifstream(out), line);
  EXPECT_EQ(line, m_root.Path() + "/c/Work");

  // A program file in the C: drive runs from there.
  CreateDirectoryA("C:\\Pkg", nullptr);
  // The program has its ".exe" name in c/Pkg and exits with 9, which shows that this file ran
  // rather than something found by the search.
  Script("c/Pkg/Tool.exe", "exit 9");
  EXPECT_EQ(WaitForExit(Start("C:\\Pkg\\Tool.exe", nullptr)), 9u);
  // The search folder is removed so later tests in the process do not find programs through it.
  unsetenv("T32_MODULE_PATH");
}

TEST_F(PosixProgramStart, StartsThatCannotHappenFailWithTheShellsErrors) {
  CreateDirectoryA("C:\\Pkg", nullptr);
  Script("c/Pkg/NotRunnable.exe", "exit 0");
  // With mode 0644 the file exists but cannot run, and it is reported exactly like a missing file.
  chmod((m_root.Path() + "/c/Pkg/NotRunnable.exe").c_str(), 0644);
  struct Case {
    const char* pszVerb;
    const char* pszFile;
    const char* pszDirectory;
    INT_PTR nShellError;
    DWORD dwError;
  } cases[] = {
      {"open", "t32-no-such-program.exe", nullptr, SE_ERR_FNF, ERROR_FILE_NOT_FOUND},
      {nullptr, "", nullptr, SE_ERR_FNF, ERROR_FILE_NOT_FOUND},
      {"open", "C:\\Pkg\\NotRunnable.exe", nullptr, SE_ERR_FNF, ERROR_FILE_NOT_FOUND},
      {"print", "/bin/true", nullptr, SE_ERR_NOASSOC, ERROR_NO_ASSOCIATION},
      {"open", "/bin/true", "C:\\No Such Folder", SE_ERR_PNF, ERROR_DIRECTORY},
  };
  for (const Case& c : cases) {
    // The error is cleared first so a value left over from an earlier case cannot satisfy the
    // check.
    SetLastError(0);
    // ShellExecuteA returns its error as a small integer in an HINSTANCE, and the case compares it
    // after a cast to INT_PTR.
    HINSTANCE hResult = ShellExecuteA(nullptr, c.pszVerb, c.pszFile, nullptr, c.pszDirectory, SW_SHOWNORMAL);
    EXPECT_EQ(reinterpret_cast<INT_PTR>(hResult), c.nShellError) << c.pszFile;
    EXPECT_EQ(GetLastError(), c.dwError) << c.pszFile;
  }
  SHELLEXECUTEINFOA info = {};
  // A record one byte short is refused before anything is started.
  info.cbSize = sizeof(info) - 1;
  info.lpFile = "/bin/true";
  EXPECT_FALSE(ShellExecuteExA(&info));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(ShellExecuteExA(nullptr));

  // A started program's handle is not given out without SEE_MASK_NOCLOSEPROCESS.
  info.cbSize = sizeof(info);
  // hProcess is given a non-null value before the call. fMask is still zero from the initialiser,
  // so the start must overwrite hProcess with nullptr.
  info.hProcess = reinterpret_cast<HANDLE>(1);
  EXPECT_TRUE(ShellExecuteExA(&info));
  EXPECT_EQ(info.hProcess, nullptr);
  // A value in hInstApp above 32 marks success, following the same convention as the return value
  // of ShellExecuteA.
  EXPECT_GT(reinterpret_cast<INT_PTR>(info.hInstApp), 32);
}

TEST_F(PosixProgramStart, CmdRunsOnlyDeleteAndFailsOtherCommandsOnceStarted) {
  // cmd.exe is recognised by its file name alone, whatever the case or folder. "/C del" exits with
  // 0 even when the file is missing. Any other command, or no /C at all, still starts but exits
  // with 1.
  EXPECT_EQ(WaitForExit(Start("cmd.exe", "/C del \"C:\\nothing here.txt\"")), 0u);
  EXPECT_EQ(WaitForExit(Start("CMD.exe", "/C copy a b")), 1u);
  EXPECT_EQ(WaitForExit(Start("C:\\Windows\\System32\\cmd.exe", nullptr)), 1u);
}

TEST_F(PosixProgramStart, DelExpandsWildcardsAsCmdDoes) {
  std::string folder = m_root.Path() + "/c/Pkg/Driver";
  // mkdir -p creates the driver folder together with a subfolder whose name contains a space, "Inf
  // sub", which the del patterns would also match.
  ASSERT_EQ(std::system(("mkdir -p '" + folder + "/Inf sub'").c_str()), 0);
  const char* names[] = {"a.PNF", "b.pnf", "Infile", "INF2.cat", "keep.inf", "pnf.txt"};
  for (const char* name : names) std::ofstream(folder + "/" + name) << "x";
  // "*.pnf" removes a.PNF and b.pnf regardless of case but keeps pnf.txt. "Inf*.*" removes Infile
  // even though that name has no dot, and it also removes INF2.cat. Deleting in a folder that does
  // not exist still exits with 0.
  EXPECT_EQ(WaitForExit(Start("CMD.exe", " /C del \"C:\\Pkg\\Driver\\*.pnf\"")), 0u);
  EXPECT_EQ(WaitForExit(Start("CMD.exe", " /C del \"C:\\Pkg\\Driver\\Inf*.*\"")), 0u);
  EXPECT_EQ(WaitForExit(Start("CMD.exe", " /C del \"C:\\Pkg\\Nothing\\*.*\"")), 0u);
  std::vector<std::string> left;
  for (const char* name : names)
    if (access((folder + "/" + name).c_str(), F_OK) == 0) left.push_back(name);
  EXPECT_EQ(left, (std::vector<std::string>{"keep.inf", "pnf.txt"}));
  EXPECT_EQ(access((folder + "/Inf sub").c_str(), F_OK), 0);  // folders are not deleted
}

TEST_F(PosixProgramStart, EveryRequestIsLoggedWithWhatRanForIt) {
  // The launch log is shared by every start in the process, so it is cleared both before and after
  // this test.
  t32posix::ClearLaunchLog();
  CreateDirectoryA("C:\\Work", nullptr);
  // Quotes, a tab and a newline in the parameters must be logged exactly as given.
  EXPECT_EQ(WaitForExit(Start("/bin/sh", "-c \"exit 0\"\t# tab\nand newline", "C:\\Work")), 0u);
  // A start that fails is logged too: strProgram stays empty and dwError holds the failure.
  ShellExecuteA(nullptr, "runas", "t32-missing.exe", "\"x\" /s", nullptr, SW_SHOWNORMAL);
  std::vector<t32posix::LaunchRecord> vLog = LaunchLog();
  ASSERT_EQ(vLog.size(), 2u);
  // A missing verb is logged as an empty string. strDirectory keeps the Windows form as it was
  // passed, while strProgram holds the program that actually ran.
  EXPECT_EQ(vLog[0].strVerb, "");
  EXPECT_EQ(vLog[0].strFile, "/bin/sh");
  EXPECT_EQ(vLog[0].strParameters, "-c \"exit 0\"\t# tab\nand newline");
  EXPECT_EQ(vLog[0].strDirectory, "C:\\Work");
  EXPECT_EQ(vLog[0].strProgram, "/bin/sh");
  EXPECT_EQ(vLog[0].dwError, 0u);
  EXPECT_EQ(vLog[1].strVerb, "runas");
  EXPECT_EQ(vLog[1].strFile, "t32-missing.exe");
  EXPECT_EQ(vLog[1].strParameters, "\"x\" /s");
  EXPECT_EQ(vLog[1].strProgram, "");
  EXPECT_EQ(vLog[1].dwError, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  t32posix::ClearLaunchLog();
  EXPECT_TRUE(LaunchLog().empty());
}

}  // namespace

// Processes started by CreateProcessW: a posix_spawn of the program and one
// thread per process that waits for its end, records the exit code and
// signals the process object for good.
#include "platform/win32/processes.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <memory>
#include <thread>

#include "platform/win32/dispatcher.h"
#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "platform/win32/handles.h"
#include "platform/win32/machine_link.h"
#include "platform/win32/threads.h"
#include "platform/win32/unicode.h"

extern char** environ;

namespace platform {
namespace {

class ProcessObject : public KernelObject {
 public:
  explicit ProcessObject(pid_t pid) : fPid(pid) {}
  DispatcherObject* Waitable() override { return &fObject; }
  const char* TypeName() const override { return "Process"; }

  const pid_t fPid;
  DispatcherObject fObject{DispatcherObject::Kind::Signalled, 0};
  std::atomic<DWORD> fExitCode{STILL_ACTIVE};
  // Held while the process is looked at or signalled: it is reaped only
  // under it, so its ID names no other process while it is held and the
  // process has not ended.
  std::mutex fLock;
  bool fEnded = false;
  bool fTerminated = false;  // by TerminateProcess, with fTerminateCode
  DWORD fTerminateCode = 0;
};

bool IsFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The host path of a program named on a command line.
std::string ProgramPath(std::u16string_view name) {
  std::string path = !name.empty() && name[0] == u'/' ? text::Utf16ToUtf8(name) : HostPath(name);
  if (path.empty() || IsFile(path)) return path;
  if (path.size() > 4) {
    std::string tail = path.substr(path.size() - 4);
    for (char& c : tail) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    if (tail == ".exe" && IsFile(path.substr(0, path.size() - 4))) return path.substr(0, path.size() - 4);
  }
  return std::string();
}

// The exit code of an ended process as Windows reports one.
DWORD ExitCodeOf(const siginfo_t& info, const ProcessObject& process) {
  if (info.si_code == CLD_EXITED) return static_cast<DWORD>(info.si_status);
  if (info.si_status == SIGKILL && process.fTerminated) return process.fTerminateCode;
  if (info.si_status == SIGSEGV || info.si_status == SIGBUS) return 0xC0000005u;  // an access violation
  return 1;
}

}  // namespace

std::vector<std::u16string> SplitCommandLine(std::u16string_view line) {
  std::vector<std::u16string> words;
  size_t i = 0;
  auto blank = [](char16_t c) { return c == u' ' || c == u'\t'; };
  // The program's name: quotes group, backslashes are plain.
  while (i < line.size() && blank(line[i])) ++i;
  if (i < line.size()) {
    std::u16string word;
    bool quoted = false;
    for (; i < line.size() && (quoted || !blank(line[i])); ++i) {
      if (line[i] == u'"')
        quoted = !quoted;
      else
        word += line[i];
    }
    words.push_back(word);
  }
  for (;;) {
    while (i < line.size() && blank(line[i])) ++i;
    if (i >= line.size()) break;
    std::u16string word;
    bool quoted = false;
    while (i < line.size() && (quoted || !blank(line[i]))) {
      if (line[i] == u'\\') {
        size_t slashes = 0;
        while (i < line.size() && line[i] == u'\\') ++slashes, ++i;
        if (i < line.size() && line[i] == u'"') {
          word.append(slashes / 2, u'\\');
          if (slashes % 2) {
            word += u'"';
            ++i;
          }
        } else {
          word.append(slashes, u'\\');
        }
      } else if (line[i] == u'"') {
        // Two quotes inside quotes are one literal quote.
        if (quoted && i + 1 < line.size() && line[i + 1] == u'"') {
          word += u'"';
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else {
        word += line[i++];
      }
    }
    words.push_back(word);
  }
  return words;
}

}  // namespace platform

using namespace platform;

BOOL CreateProcessW(LPCWSTR application, LPWSTR commandLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL,
                    DWORD, LPVOID, LPCWSTR currentDirectory, LPSTARTUPINFOW, LPPROCESS_INFORMATION information) {
  std::vector<std::u16string> words = commandLine ? SplitCommandLine(commandLine) : std::vector<std::u16string>{};
  const std::u16string program = application ? std::u16string(application) : (words.empty() ? u"" : words[0]);
  if (!information || program.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::string path = ProgramPath(program);
  if (path.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  std::vector<std::string> arguments;
  arguments.push_back(path);
  for (size_t i = 1; i < words.size(); ++i) arguments.push_back(text::Utf16ToUtf8(words[i]));
  std::vector<char*> argv;
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  std::string directory;
  if (currentDirectory) {
    directory = currentDirectory[0] == u'/' ? text::Utf16ToUtf8(currentDirectory) : HostPath(currentDirectory);
    if (directory.empty()) {
      posix_spawn_file_actions_destroy(&actions);
      SetLastError(ERROR_DIRECTORY);
      return FALSE;
    }
    posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  }
  pid_t pid = 0;
  const int failed = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) {
    SetLastError(failed == EACCES ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  auto process = std::make_shared<ProcessObject>(pid);
  // The process's end, seen by a thread of its own; the object outlives its
  // handles until then.
  std::thread([process] {
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(process->fPid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    {
      std::lock_guard<std::mutex> guard(process->fLock);
      process->fExitCode.store(ExitCodeOf(info, *process));
      process->fEnded = true;
      int status = 0;
      waitpid(process->fPid, &status, 0);
    }
    // What it posted to this program through the machine before it ended
    // is queued before its end is seen.
    machine::CatchUpMachineMessages();
    process->fObject.SignalForever();
  }).detach();
  information->hProcess = InsertHandle(process);
  information->hThread = InsertHandle(process);
  information->dwProcessId = static_cast<DWORD>(pid);
  information->dwThreadId = static_cast<DWORD>(pid);  // the main thread has the process's ID
  return TRUE;
}

BOOL GetExitCodeProcess(HANDLE handle, LPDWORD exitCode) {
  auto process = LookupHandleAs<ProcessObject>(handle);
  if (!process || !exitCode) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *exitCode = process->fExitCode.load();
  return TRUE;
}

DWORD GetProcessId(HANDLE handle) {
  if (handle == GetCurrentProcess()) return static_cast<DWORD>(getpid());
  auto process = LookupHandleAs<ProcessObject>(handle);
  if (!process) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return static_cast<DWORD>(process->fPid);
}

BOOL TerminateProcess(HANDLE handle, UINT exitCode) {
  auto process = LookupHandleAs<ProcessObject>(handle);
  if (!process) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> guard(process->fLock);
  if (process->fEnded) {
    SetLastError(ERROR_ACCESS_DENIED);  // as Windows answers for a process that ended
    return FALSE;
  }
  process->fTerminateCode = exitCode;
  process->fTerminated = true;
  kill(process->fPid, SIGKILL);
  return TRUE;
}

UINT WinExec(LPCSTR commandLine, UINT show) {
  if (!commandLine) return ERROR_FILE_NOT_FOUND;
  std::u16string line = platform::text::Utf8ToUtf16(commandLine);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = static_cast<WORD>(show);
  PROCESS_INFORMATION information{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &information)) {
    const DWORD error = GetLastError();
    return error > 31 || error == 0 ? ERROR_FILE_NOT_FOUND : error;
  }
  CloseHandle(information.hThread);
  CloseHandle(information.hProcess);
  return 33;
}

// The system version and the shell's start of a machine program.
#include <sys/stat.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/mfc/shellapi.h"
#include "platform/mfc/versionhelpers.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"
#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "platform/win32/handles.h"
#include "platform/win32/processes.h"
#include "platform/win32/unicode.h"

namespace {

std::atomic<DWORD> gMajor{10};
std::atomic<DWORD> gMinor{0};

bool Meets(DWORD actual, DWORD wanted, unsigned condition) {
  switch (condition) {
    case VER_EQUAL: return actual == wanted;
    case VER_GREATER: return actual > wanted;
    case VER_GREATER_EQUAL: return actual >= wanted;
    case VER_LESS: return actual < wanted;
    case VER_LESS_EQUAL: return actual <= wanted;
    default: return false;
  }
}

unsigned FieldIndex(DWORD typeMask) {
  unsigned index = 0;
  while (typeMask > 1) {
    typeMask >>= 1;
    ++index;
  }
  return index;
}

using Program = std::function<void(const platform::mfc::ShellStart&)>;

struct Registered {
  Program program;
  HWND runner = nullptr;  // the registering thread's window, or null: a thread of its own
};

struct Programs {
  std::mutex lock;
  std::map<std::u16string, Registered> byPath;
};

// A start handed to the registering thread.
struct PendingStart {
  Program program;
  platform::mfc::ShellStart start;
};

constexpr UINT kRunProgram = WM_APP + 0x5E;

LRESULT CALLBACK RunnerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kRunProgram) {
    std::unique_ptr<PendingStart> pending(reinterpret_cast<PendingStart*>(lParam));
    pending->program(pending->start);
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// The calling thread's message-only window that runs the starts posted to it.
HWND RunnerOfThisThread() {
  thread_local HWND runner = nullptr;
  if (runner && IsWindow(runner)) return runner;
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &RunnerProc;
    wc.lpszClassName = u"ZarnShellProgramRunner";
    RegisterClassExW(&wc);
  });
  runner = CreateWindowExW(0, u"ZarnShellProgramRunner", u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                           nullptr);
  return runner;
}

Programs& P() {
  static Programs programs;
  return programs;
}

}  // namespace

ULONGLONG VerSetConditionMask(ULONGLONG mask, DWORD typeMask, BYTE condition) {
  for (DWORD bit = 1; bit <= VER_BUILDNUMBER; bit <<= 1)
    if (typeMask & bit) {
      const unsigned shift = 3 * FieldIndex(bit);
      mask = (mask & ~(ULONGLONG{7} << shift)) | (ULONGLONG{condition & 7u} << shift);
    }
  return mask;
}

BOOL VerifyVersionInfoW(LPOSVERSIONINFOEXW info, DWORD typeMask, ULONGLONG conditionMask) {
  if (!info || typeMask == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const DWORD major = gMajor, minor = gMinor;
  bool ok = true;
  if (typeMask & VER_MAJORVERSION)
    ok = ok && Meets(major, info->dwMajorVersion, (conditionMask >> (3 * FieldIndex(VER_MAJORVERSION))) & 7);
  if (typeMask & VER_MINORVERSION)
    ok = ok && Meets(minor, info->dwMinorVersion, (conditionMask >> (3 * FieldIndex(VER_MINORVERSION))) & 7);
  if (!ok) SetLastError(1150);  // ERROR_OLD_WIN_VERSION
  return ok ? TRUE : FALSE;
}

namespace platform::mfc {

void SetSystemVersion(DWORD major, DWORD minor) {
  gMajor = major;
  gMinor = minor;
}

void RegisterProgram(const std::u16string& windowsPath, std::function<void(const ShellStart&)> program,
                     ProgramThread where) {
  HWND runner = where == ProgramThread::kRegisteringThread ? RunnerOfThisThread() : nullptr;
  std::lock_guard<std::mutex> hold(P().lock);
  P().byPath[platform::text::FoldCase(windowsPath)] = Registered{std::move(program), runner};
}

void ForgetPrograms() {
  std::lock_guard<std::mutex> hold(P().lock);
  P().byPath.clear();
}

}  // namespace platform::mfc

namespace {

// A program's file (".exe") that is there on the machine.
bool IsProgramFile(const std::u16string& windowsPath) {
  if (windowsPath.size() < 4 || !platform::text::EqualsNoCase(windowsPath.substr(windowsPath.size() - 4), u".exe"))
    return false;
  const std::string path = platform::HostPath(windowsPath);
  struct stat st {};
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR);
}

}  // namespace

HINSTANCE ShellExecuteW(HWND, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory, INT show) {
  auto text = [](LPCWSTR s) { return s ? std::u16string(reinterpret_cast<const char16_t*>(s)) : std::u16string(); };
  platform::mfc::ShellStart start{text(verb), text(file), text(parameters), text(directory), show};
  if (!start.verb.empty() && !platform::text::EqualsNoCase(start.verb, u"open"))
    return reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(SE_ERR_NOASSOC));
  // A relative name is found in the given working folder only.
  const bool absolute = start.file.size() > 2 && (start.file[1] == u':' || start.file.rfind(u"\\\\", 0) == 0);
  if (!absolute && !start.directory.empty()) {
    std::u16string folder = start.directory;
    if (folder.back() != u'\\') folder += u'\\';
    start.file = folder + start.file;
  }
  Registered found;
  {
    std::lock_guard<std::mutex> hold(P().lock);
    auto it = P().byPath.find(platform::text::FoldCase(start.file));
    if (it != P().byPath.end()) found = it->second;
  }
  const auto failed = reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(SE_ERR_FNF));
  if (!found.program) {
    // A program file on the machine runs as a process of its own, started
    // as CreateProcessW starts it (attached to the machine this program
    // uses), in the given working folder.
    if (!IsProgramFile(start.file)) return failed;
    std::u16string line = u"\"" + start.file + u"\"";
    if (!start.parameters.empty()) line += u" " + start.parameters;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>(show);
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(nullptr, reinterpret_cast<LPWSTR>(line.data()), nullptr, nullptr, FALSE, 0, nullptr,
                        start.directory.empty() ? nullptr : reinterpret_cast<LPCWSTR>(start.directory.c_str()),
                        &startup, &started))
      return failed;
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    return reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(42));
  }
  if (found.runner) {
    // Its thread takes it from the queue; a thread that has ended runs nothing.
    auto* pending = new PendingStart{found.program, start};
    if (!PostMessageW(found.runner, kRunProgram, 0, reinterpret_cast<LPARAM>(pending))) {
      delete pending;
      return failed;
    }
  } else {
    std::thread([program = found.program, start] { program(start); }).detach();
  }
  return reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(42));
}

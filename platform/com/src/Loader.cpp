// The module loader: Windows module names and paths resolve to shared
// libraries under the machine root and are opened with dlopen. Hosts
// export their symbols (linked with -rdynamic), so a module uses the
// host's one copy of the platform layer: its clock, registry and waits.
#include <dlfcn.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include "platform/com/libloaderapi.h"
#include "platform/win32/errors.h"
#include "platform/win32/files.h"

#ifndef ERROR_MOD_NOT_FOUND
#define ERROR_MOD_NOT_FOUND 126L
#endif
#ifndef ERROR_PROC_NOT_FOUND
#define ERROR_PROC_NOT_FOUND 127L
#endif
#ifndef ERROR_BAD_EXE_FORMAT
#define ERROR_BAD_EXE_FORMAT 193L
#endif

namespace {

struct Loaded {
  std::u16string windowsPath;
  int loads = 0;
};

std::mutex& LoaderLock() {
  static auto* lock = new std::mutex;
  return *lock;
}
std::map<void*, Loaded>& Modules() {
  static auto* modules = new std::map<void*, Loaded>;
  return *modules;
}

std::u16string WindowsPathOf(std::u16string_view name) {
  // A bare name is a system module.
  if (name.find_first_of(u"\\/:") == std::u16string_view::npos)
    return std::u16string(u"C:\\Windows\\System32\\") + std::u16string(name);
  return std::u16string(name);
}

}  // namespace

HMODULE LoadLibraryW(LPCWSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const std::u16string windowsPath = WindowsPathOf(reinterpret_cast<const char16_t*>(name));
  const std::string host = platform::HostPath(windowsPath);
  struct stat info {};
  if (host.empty() || ::stat(host.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(LoaderLock());
  void* handle = ::dlopen(host.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    SetLastError(ERROR_BAD_EXE_FORMAT);
    return nullptr;
  }
  Loaded& loaded = Modules()[handle];
  if (loaded.loads++ == 0) {
    loaded.windowsPath = windowsPath;
    platform::SetModuleFileName(handle, windowsPath);
  }
  return handle;
}

BOOL FreeLibrary(HMODULE module) {
  std::lock_guard<std::mutex> lock(LoaderLock());
  auto it = Modules().find(module);
  if (it == Modules().end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (--it->second.loads == 0) Modules().erase(it);
  ::dlclose(module);
  return TRUE;
}

FARPROC GetProcAddress(HMODULE module, const char* name) {
  {
    std::lock_guard<std::mutex> lock(LoaderLock());
    if (!module || !name || Modules().find(module) == Modules().end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
  }
  void* symbol = ::dlsym(module, name);
  if (!symbol) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(symbol);
}

namespace platform::com {

bool InstallModule(const std::string& hostFile, std::u16string_view windowsPath) {
  // The target's folders may not exist yet: resolve the folder part first.
  const size_t cut = windowsPath.find_last_of(u'\\');
  if (cut == std::u16string_view::npos) return false;
  const std::string folder = platform::HostPath(windowsPath.substr(0, cut));
  if (folder.empty()) return false;
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  const std::string target = platform::HostPath(windowsPath);
  if (target.empty()) return false;
  const std::string temporary = target + ".installing";
  std::filesystem::copy_file(hostFile, temporary, std::filesystem::copy_options::overwrite_existing, error);
  if (error) return false;
  std::filesystem::rename(temporary, target, error);
  return !error;
}

}  // namespace platform::com

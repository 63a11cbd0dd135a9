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
  // Pinned: stays loaded until the process ends.
  bool pinned = false;
};

std::mutex& LoaderLock() {
  static auto* lock = new std::mutex;
  return *lock;
}
std::map<void*, Loaded>& Modules() {
  static auto* modules = new std::map<void*, Loaded>;
  return *modules;
}

// A system module of the table. Entries stay once made, so a handle that
// was handed out stays valid after its module leaves the table.
struct SystemModule {
  platform::com::ModuleExports exports;
  bool listed = true;
  int loads = 0;
};

// Case folded, as Windows compares module names.
std::u16string Folded(std::u16string_view name) {
  std::u16string folded(name);
  for (char16_t& c : folded)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return folded;
}

// The modules the system itself brings: the visual styles are on, as on a
// user's desktop.
BOOL WINAPI DesktopIsAppThemed() { return TRUE; }
// Programs run natively: no 32-bit process on a 64-bit system.
BOOL WINAPI NativeIsWow64Process(HANDLE, BOOL* wow64) {
  if (wow64) *wow64 = FALSE;
  return TRUE;
}

constexpr char16_t kKernel32[] = u"c:\\windows\\system32\\kernel32.dll";

std::map<std::u16string, platform::com::ModuleExports>& BuiltInModules() {
  static auto* modules = new std::map<std::u16string, platform::com::ModuleExports>{
      {u"c:\\windows\\system32\\uxtheme.dll", {{"IsAppThemed", reinterpret_cast<FARPROC>(&DesktopIsAppThemed)}}},
      {kKernel32, {{"IsWow64Process", reinterpret_cast<FARPROC>(&NativeIsWow64Process)}}},
  };
  return *modules;
}

std::map<std::u16string, SystemModule>& SystemModules() {
  static auto* modules = [] {
    auto* table = new std::map<std::u16string, SystemModule>;
    for (const auto& [name, exports] : BuiltInModules()) (*table)[name].exports = exports;
    return table;
  }();
  return *modules;
}

SystemModule* SystemModuleOf(HMODULE module) {
  for (auto& [name, entry] : SystemModules())
    if (static_cast<void*>(&entry) == module) return &entry;
  return nullptr;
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
  {
    std::lock_guard<std::mutex> lock(LoaderLock());
    auto system = SystemModules().find(Folded(windowsPath));
    if (system != SystemModules().end()) {
      if (!system->second.listed) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
      }
      ++system->second.loads;
      return static_cast<HMODULE>(&system->second);
    }
  }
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
    // The module hears of its process attach once, when it is first loaded.
    if (auto entry = reinterpret_cast<DllEntryPoint>(::dlsym(handle, "DllMain")))
      entry(static_cast<HMODULE>(handle), DLL_PROCESS_ATTACH, nullptr);
  }
  return handle;
}

BOOL FreeLibrary(HMODULE module) {
  std::lock_guard<std::mutex> lock(LoaderLock());
  if (SystemModule* system = SystemModuleOf(module)) {
    if (system->loads == 0) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    --system->loads;
    return TRUE;
  }
  auto it = Modules().find(module);
  if (it == Modules().end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (it->second.pinned) return TRUE;
  if (--it->second.loads == 0) {
    Modules().erase(it);
    // ... and of its detach before its last unload.
    if (auto entry = reinterpret_cast<DllEntryPoint>(::dlsym(module, "DllMain")))
      entry(module, DLL_PROCESS_DETACH, nullptr);
  }
  ::dlclose(module);
  return TRUE;
}

BOOL GetModuleHandleExW(DWORD flags, LPCWSTR name, HMODULE* module) {
  if (module) *module = nullptr;
  if (!module || !name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::u16string wanted = Folded(reinterpret_cast<const char16_t*>(name));
  const bool byPath = wanted.find_first_of(u"\\/:") != std::u16string::npos;
  auto matches = [&](const std::u16string& windowsPath) {
    const std::u16string path = Folded(windowsPath);
    if (byPath) return path == wanted;
    const size_t slash = path.find_last_of(u"\\/");
    return path.substr(slash == std::u16string::npos ? 0 : slash + 1) == wanted;
  };
  std::lock_guard<std::mutex> lock(LoaderLock());
  for (auto& [path, entry] : SystemModules()) {
    if (!entry.listed || entry.loads == 0 || !matches(path)) continue;
    if (flags & GET_MODULE_HANDLE_EX_FLAG_PIN) entry.loads = 1 << 30;
    else if (!(flags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT)) ++entry.loads;
    *module = static_cast<HMODULE>(&entry);
    return TRUE;
  }
  for (auto& [handle, loaded] : Modules()) {
    if (!matches(loaded.windowsPath)) continue;
    if (flags & GET_MODULE_HANDLE_EX_FLAG_PIN) {
      loaded.pinned = true;
    } else if (!(flags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT)) {
      // The loader's own count and dlopen's stay in step, so the matching
      // FreeLibrary closes what this opened.
      if (::dlopen(platform::HostPath(loaded.windowsPath).c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD))
        ++loaded.loads;
    }
    *module = static_cast<HMODULE>(handle);
    return TRUE;
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return FALSE;
}

HMODULE GetModuleHandleW(LPCWSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::u16string wanted(reinterpret_cast<const char16_t*>(name));
  const size_t slash = wanted.find_last_of(u"\\/");
  if (wanted.find(u'.', slash == std::u16string::npos ? 0 : slash) == std::u16string::npos) wanted += u".dll";
  HMODULE module = nullptr;
  if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, reinterpret_cast<LPCWSTR>(wanted.c_str()),
                         &module))
    return module;
  std::lock_guard<std::mutex> lock(LoaderLock());
  auto system = SystemModules().find(Folded(WindowsPathOf(wanted)));
  if (system != SystemModules().end() && system->second.listed && system->first == kKernel32) {
    SetLastError(ERROR_SUCCESS);
    return static_cast<HMODULE>(&system->second);
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

FARPROC GetProcAddress(HMODULE module, const char* name) {
  {
    std::lock_guard<std::mutex> lock(LoaderLock());
    if (SystemModule* system = name ? SystemModuleOf(module) : nullptr) {
      auto it = system->exports.find(name);
      if (it == system->exports.end() || !it->second) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
      }
      return it->second;
    }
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

void SetSystemModule(std::u16string_view name, const ModuleExports& exports) {
  std::lock_guard<std::mutex> lock(LoaderLock());
  SystemModule& entry = SystemModules()[Folded(WindowsPathOf(name))];
  entry.exports = exports;
  entry.listed = true;
}

void AddBuiltInSystemModule(std::u16string_view name, const ModuleExports& exports) {
  std::lock_guard<std::mutex> lock(LoaderLock());
  const std::u16string key = Folded(WindowsPathOf(name));
  BuiltInModules()[key] = exports;
  SystemModule& entry = SystemModules()[key];
  entry.exports = exports;
  entry.listed = true;
}

void RemoveSystemModule(std::u16string_view name) {
  std::lock_guard<std::mutex> lock(LoaderLock());
  auto it = SystemModules().find(Folded(WindowsPathOf(name)));
  if (it != SystemModules().end()) it->second.listed = false;
}

void ResetSystemModules() {
  std::lock_guard<std::mutex> lock(LoaderLock());
  for (auto& [name, entry] : SystemModules()) {
    auto builtIn = BuiltInModules().find(name);
    entry.listed = builtIn != BuiltInModules().end();
    entry.exports = entry.listed ? builtIn->second : platform::com::ModuleExports{};
  }
}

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

#include "platform/win32/machine_root.h"

#include <atomic>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "platform/win32/src/RegistryHive.h"

namespace platform {

namespace {

std::mutex gRootMutex;
// Every root ever set stays here, so a reference handed out by MachineRoot
// stays valid even when a test switches roots on another thread.
std::deque<std::string>& Roots() {
  static auto* roots = new std::deque<std::string>();
  return *roots;
}
std::atomic<const std::string*> gCurrent{nullptr};

std::string DefaultRoot() {
  if (const char* root = std::getenv("ZARN_ROOT"); root && *root) return root;
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data) return std::string(data) + "/zarn";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/.local/share/zarn";
}

const std::string* Install(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  std::error_code ignored;
  std::filesystem::create_directories(path + "/drive_c", ignored);
  Roots().push_back(std::move(path));
  const std::string* root = &Roots().back();
  gCurrent.store(root);
  return root;
}

}  // namespace

const std::string& MachineRoot() {
  if (const std::string* root = gCurrent.load()) return *root;
  std::lock_guard<std::mutex> lock(gRootMutex);
  if (const std::string* root = gCurrent.load()) return *root;
  return *Install(DefaultRoot());
}

void SetMachineRoot(const std::string& hostPath) {
  {
    std::lock_guard<std::mutex> lock(gRootMutex);
    Install(hostPath);
  }
  RegistryHive::Instance().Forget();
}

}  // namespace platform

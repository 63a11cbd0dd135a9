// Cost of the registry's write-through hive and of case-insensitive path
// lookup, on a temporary machine root.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/win32/files.h"
#include "platform/win32/machine_root.h"
#include "platform/win32/registry.h"

namespace {

void UseTemporaryRoot() {
  static bool done = false;
  if (done) return;
  done = true;
  std::string pattern = std::filesystem::temp_directory_path().string() + "/zarn-bench-XXXXXX";
  if (mkdtemp(pattern.data())) platform::SetMachineRoot(pattern);
}

void SetValueWritesTheHive(benchmark::State& state) {
  UseTemporaryRoot();
  for (int i = 0; i < state.range(0); ++i) {
    std::u16string key = u"HKLM\\SOFTWARE\\Bench\\K" + std::u16string(1, static_cast<char16_t>(u'A' + i % 26));
    DWORD v = static_cast<DWORD>(i);
    platform::RegistryCreateKey(key);
    platform::RegistrySetValue(key, u"v" + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)), REG_DWORD, &v, 4);
  }
  DWORD value = 0;
  for (auto _ : state) {
    ++value;
    platform::RegistrySetValue(u"HKLM\\SOFTWARE\\Bench\\KA", u"hot", REG_DWORD, &value, 4);
  }
}
BENCHMARK(SetValueWritesTheHive)->Arg(10)->Arg(500);

void QueryValue(benchmark::State& state) {
  UseTemporaryRoot();
  DWORD v = 1;
  platform::RegistryCreateKey(u"HKLM\\SOFTWARE\\Bench\\Q");
  platform::RegistrySetValue(u"HKLM\\SOFTWARE\\Bench\\Q", u"v", REG_DWORD, &v, 4);
  platform::RegistryValue value;
  for (auto _ : state) benchmark::DoNotOptimize(platform::RegistryQueryValue(u"hklm\\software\\bench\\q", u"V", &value));
}
BENCHMARK(QueryValue);

void HostPathCaseInsensitive(benchmark::State& state) {
  UseTemporaryRoot();
  std::filesystem::create_directories(platform::MachineRoot() + "/drive_c/Users/User/AppData/Local/ZARN");
  for (int i = 0; i < state.range(0); ++i)
    std::filesystem::create_directories(platform::MachineRoot() + "/drive_c/Users/User/AppData/Local/F" +
                                        std::to_string(i));
  for (auto _ : state)
    benchmark::DoNotOptimize(platform::HostPath(u"C:\\USERS\\user\\appdata\\local\\zarn\\Preferences.xml"));
}
BENCHMARK(HostPathCaseInsensitive)->Arg(0)->Arg(200);

}  // namespace

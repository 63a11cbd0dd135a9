// What the files of the machine go through when the disk does not play
// along: the registry hive and Preferences.xml on a full file system and on
// a read-only one keep their old bytes and the save says it failed; a
// program killed in the middle of saving leaves the old or the new file,
// never a torn one, and its temporaries go when the files are next read
// (the next start) or saved.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "framework/core/FileSpecification.h"
#include "framework/items/ApplicationName.h"
#include "framework/items/Preference.h"
#include "framework/items/tests/ItemTestSupport.h"
#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "platform/win32/machine_root.h"
#include "platform/win32/registry.h"
#include "platform/win32/testing/Skip.h"

namespace Orvanta {
namespace {

using testing::ReadHostFile;

constexpr int kSkipped = 77;

// Checks inside a child process: a failure names its place and ends the
// child, whose exit status the test then reports.
#define CHILD_CHECK(condition)                                                          \
  do {                                                                                  \
    if (!(condition)) {                                                                 \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::fflush(stderr);                                                              \
      _exit(1);                                                                         \
    }                                                                                   \
  } while (0)

bool SafetyName(UString& name) {
  name = UString(u"Safety Test");
  return true;
}

constexpr char16_t kKey[] = u"HKCU\\Software\\ZARN\\Safety";

std::string PreferencesPath() {
  FileSpecification folder(FileSpecification::LocalAppDataFolder().GetPlainPath() + UString(u"\\ZARN\\Safety Test"));
  return platform::HostPathUtf8(FileSpecification(folder, UString(u"Preferences.xml")).GetNarrowPath());
}

LONG SetRegistryText(const std::u16string& text) {
  const std::vector<BYTE> data = platform::RegistryStringData(text);
  if (LONG error = platform::RegistryCreateKey(kKey)) return error;
  return platform::RegistrySetValue(kKey, u"text", REG_SZ, data.data(), data.size());
}

std::u16string RegistryText() {
  platform::RegistryValue value;
  if (platform::RegistryQueryValue(kKey, u"text", &value) != ERROR_SUCCESS) return u"(none)";
  return platform::RegistryDataToString(value.data);
}

// Saves the preference; the error the save threw (0 when none).
int SavePreference(const std::u16string& text) {
  try {
    Preference mixer(u"Mixer");
    mixer.SetUString(u"Text", UString(text));
  } catch (int error) {
    return error;
  }
  return 0;
}

// Names of the temporaries the atomic writes leave under `folder`.
std::vector<std::string> Temporaries(const std::string& folder) {
  std::vector<std::string> found;
  std::error_code ignored;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
    if (it->path().filename().string().find(".tmp-") != std::string::npos) found.push_back(it->path().string());
  return found;
}

// Runs `body` in a child process and answers its exit status.
int InChild(const std::function<void()>& body) {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    body();
    _exit(0);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A mount namespace of the child's own, so that the small file system it
// mounts is seen by no one else and goes away with it. As a user without
// the right, a user namespace gives it.
bool OwnMountNamespace() {
  if (unshare(CLONE_NEWNS) != 0) {
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    auto write = [](const char* path, const std::string& text) {
      const int fd = open(path, O_WRONLY);
      if (fd < 0) return false;
      const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
      close(fd);
      return ok;
    };
    write("/proc/self/setgroups", "deny");
    if (!write("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !write("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
      return false;
  }
  return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// Takes every byte the file system at `folder` has left.
void FillUp(const std::string& folder) {
  const int fd = open((folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  CHILD_CHECK(fd >= 0);
  std::vector<char> chunk(65536, 'f');
  for (size_t size = chunk.size(); size > 0; size /= 2)
    while (::write(fd, chunk.data(), size) == static_cast<ssize_t>(size)) {
    }
  CHILD_CHECK(errno == ENOSPC);
  close(fd);
}

// Neither file changes and both saves report the failure.
void ExpectSavesRefused(const std::string& root, const std::string& hive, const std::string& preferences) {
  const std::string hivePath = platform::RegistryHivePath();
  // The change is refused as a whole: the registry keeps the old value.
  CHILD_CHECK(SetRegistryText(std::u16string(3000, u'n')) == ERROR_CANTWRITE);
  CHILD_CHECK(!platform::FlushRegistry());
  CHILD_CHECK(RegistryText() == u"old");
  CHILD_CHECK(ReadHostFile(hivePath) == hive);
  CHILD_CHECK(SavePreference(std::u16string(3000, u'n')) == -50);
  CHILD_CHECK(ReadHostFile(PreferencesPath()) == preferences);
  CHILD_CHECK(Temporaries(root).empty());
}

class DataSafetyTest : public ::testing::Test {
 protected:
  DataSafetyTest() {
    Preference::ForgetTree();
    SetApplicationNameSource(SafetyName);
  }
  ~DataSafetyTest() override {
    Preference::ForgetTree();
    SetApplicationNameSource(nullptr);
    platform::ReloadRegistry();
  }
};

TEST_F(DataSafetyTest, AFullAndAReadOnlyFileSystemKeepTheOldFilesByteForByte) {
  const std::string mountPoint = platform::testing::MakeTempFolder("small-disk");
  const int status = InChild([&] {
    if (!OwnMountNamespace() || mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=256k") != 0) _exit(kSkipped);
    const std::string root = mountPoint + "/machine";
    std::filesystem::create_directories(root);
    platform::SetMachineRoot(root);
    platform::ReloadRegistry();
    Preference::ForgetTree();
    CHILD_CHECK(SetRegistryText(u"old") == ERROR_SUCCESS);
    CHILD_CHECK(platform::FlushRegistry());
    CHILD_CHECK(SavePreference(u"old") == 0);
    const std::string hive = ReadHostFile(platform::RegistryHivePath());
    const std::string preferences = ReadHostFile(PreferencesPath());
    CHILD_CHECK(hive.find("\"text\"=\"old\"") != std::string::npos);
    CHILD_CHECK(preferences.find(">old<") != std::string::npos);

    FillUp(mountPoint);
    ExpectSavesRefused(root, hive, preferences);

    std::filesystem::remove(mountPoint + "/filler");
    // The machine root becomes a read-only view of itself (a bind mount:
    // files the registry keeps open do not stand in the way).
    CHILD_CHECK(mount(root.c_str(), root.c_str(), nullptr, MS_BIND, nullptr) == 0);
    CHILD_CHECK(mount(nullptr, root.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0);
    ExpectSavesRefused(root, hive, preferences);
  });
  if (status == kSkipped) ZARN_SKIP_UNLESS_NO_SKIP("no mount namespace for a small file system here");
  EXPECT_EQ(status, 0) << "see the child's message above";
}

// One writer process saves the hive and Preferences.xml again and again,
// each time with a new text; it is killed with SIGKILL at a moment the
// test does not choose (while it saves the next pair). Each file then holds
// one whole text.
TEST_F(DataSafetyTest, AWriterKilledWhileSavingLeavesAWholeFile) {
  platform::testing::ScopedMachineRoot root;
  platform::ReloadRegistry();
  constexpr size_t kLength = 20000;
  auto wholeText = [](const std::u16string& text) {
    if (text.size() != kLength) return false;
    for (char16_t c : text)
      if (c != text[0]) return false;
    return true;
  };
  for (int round = 0; round < 30; ++round) {
    int saved[2];
    ASSERT_EQ(pipe(saved), 0);
    std::fflush(nullptr);
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
      close(saved[0]);
      for (int i = 0;; ++i) {
        const std::u16string text(kLength, static_cast<char16_t>(u'a' + (round + i) % 26));
        SetRegistryText(text);
        SavePreference(text);
        if (::write(saved[1], "s", 1) != 1) _exit(1);
      }
    }
    close(saved[1]);
    // Wait for one to three whole saves, then kill it in the next.
    char byte;
    for (int i = 0; i <= round % 3; ++i) ASSERT_EQ(read(saved[0], &byte, 1), 1);
    kill(writer, SIGKILL);
    waitpid(writer, nullptr, 0);
    close(saved[0]);

    platform::ReloadRegistry();
    EXPECT_FALSE(std::filesystem::exists(platform::RegistryHivePath() + ".bad")) << "round " << round;
    EXPECT_TRUE(wholeText(RegistryText())) << "round " << round;
    Preference::ForgetTree();
    EXPECT_FALSE(std::filesystem::exists(PreferencesPath() + ".bak")) << "round " << round;
    Preference mixer(u"Mixer");
    UString text;
    ASSERT_TRUE(mixer.GetUString(u"Text", text)) << "round " << round;
    EXPECT_TRUE(wholeText(text.Units())) << "round " << round;
    // Reading the files again, as the next start does, took away what the
    // killed writer left.
    EXPECT_EQ(Temporaries(root.Path()), std::vector<std::string>()) << "round " << round;
  }
  // The next good saves take away what the killed writers left.
  EXPECT_EQ(SetRegistryText(u"after"), ERROR_SUCCESS);
  EXPECT_TRUE(platform::FlushRegistry());
  Preference::ForgetTree();
  EXPECT_EQ(SavePreference(u"after"), 0);
  EXPECT_EQ(Temporaries(root.Path()), std::vector<std::string>());
}

}  // namespace
}  // namespace Orvanta

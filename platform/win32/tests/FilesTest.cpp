// Files, folders and their enumeration with Windows results, the shell's
// folder calls, device opening and atomic file writing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "platform/win32/shell.h"
#include "platform/win32/testing/TestSupport.h"

namespace fs = std::filesystem;

namespace {

std::string ReadHost(const std::string& host) {
  std::ifstream in(host, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteHost(const std::string& host, const std::string& bytes) {
  fs::create_directories(fs::path(host).parent_path());
  std::ofstream(host, std::ios::binary) << bytes;
}

std::u16string Narrow16(const char* s) { return std::u16string(s, s + std::char_traits<char>::length(s)); }

class FilesTest : public ::testing::Test {
 protected:
  std::string Host(const char* relative) const { return fRoot.Path() + "/drive_c/" + relative; }
  platform::testing::ScopedMachineRoot fRoot;
};

TEST_F(FilesTest, CreateDispositionsGiveWindowsResults) {
  WriteHost(Host("dir/existing.txt"), "old");
  struct Case {
    const char16_t* path;
    DWORD disposition;
    bool succeeds;
    DWORD lastError;
    const char* contentAfter;  // of the file afterwards, null: not checked
  } cases[] = {
      {u"C:\\dir\\existing.txt", OPEN_EXISTING, true, ERROR_SUCCESS, "old"},
      {u"C:\\dir\\existing.txt", OPEN_ALWAYS, true, ERROR_ALREADY_EXISTS, "old"},
      {u"C:\\dir\\existing.txt", CREATE_NEW, false, ERROR_FILE_EXISTS, "old"},
      {u"C:\\dir\\existing.txt", CREATE_ALWAYS, true, ERROR_ALREADY_EXISTS, ""},
      {u"C:\\dir\\missing.txt", OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND, nullptr},
      {u"C:\\dir\\missing.txt", TRUNCATE_EXISTING, false, ERROR_FILE_NOT_FOUND, nullptr},
      {u"C:\\dir\\new1.txt", CREATE_NEW, true, ERROR_SUCCESS, ""},
      {u"C:\\dir\\new2.txt", OPEN_ALWAYS, true, ERROR_SUCCESS, ""},
      {u"C:\\nodir\\new.txt", CREATE_ALWAYS, false, ERROR_PATH_NOT_FOUND, nullptr},
      {u"C:\\dir\\existing.txt\\x", OPEN_EXISTING, false, ERROR_PATH_NOT_FOUND, nullptr},
      {u"C:\\dir", OPEN_EXISTING, false, ERROR_ACCESS_DENIED, nullptr},  // a folder opened as a file
      {u"C:\\dir\\bad|name", CREATE_ALWAYS, false, ERROR_INVALID_NAME, nullptr},
      {u"Q:\\x", CREATE_ALWAYS, false, ERROR_PATH_NOT_FOUND, nullptr},
  };
  int row = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(row++);
    if (std::u16string_view(c.path) == u"C:\\dir\\existing.txt") WriteHost(Host("dir/existing.txt"), "old");
    SetLastError(12345);
    HANDLE h = CreateFileW(c.path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, c.disposition, 0, nullptr);
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.succeeds);
    EXPECT_EQ(GetLastError(), c.lastError);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    if (c.contentAfter) {
      EXPECT_EQ(ReadHost(platform::HostPath(c.path)), c.contentAfter);
    }
  }
}

TEST_F(FilesTest, ReadWriteSeekAndTruncate) {
  HANDLE h = CreateFileW(u"C:\\f.bin", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(h, "hello world", 11, &n, nullptr));
  EXPECT_EQ(n, 11u);
  DWORD high = 7;
  EXPECT_EQ(GetFileSize(h, &high), 11u);
  EXPECT_EQ(high, 0u);
  EXPECT_EQ(SetFilePointer(h, 6, nullptr, FILE_BEGIN), 6u);
  char buffer[16] = {};
  ASSERT_TRUE(ReadFile(h, buffer, sizeof buffer, &n, nullptr));
  EXPECT_EQ(std::string(buffer, n), "world");
  // At the end a read succeeds with nothing.
  ASSERT_TRUE(ReadFile(h, buffer, sizeof buffer, &n, nullptr));
  EXPECT_EQ(n, 0u);
  // A seek before the start fails and leaves the position.
  EXPECT_EQ(SetFilePointer(h, -100, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));
  LARGE_INTEGER move, position;
  move.QuadPart = -6;
  ASSERT_TRUE(SetFilePointerEx(h, move, &position, FILE_END));
  EXPECT_EQ(position.QuadPart, 5);
  ASSERT_TRUE(SetEndOfFile(h));
  LARGE_INTEGER size;
  ASSERT_TRUE(GetFileSizeEx(h, &size));
  EXPECT_EQ(size.QuadPart, 5);
  ASSERT_TRUE(FlushFileBuffers(h));
  // Overlapped offsets read and write where they say.
  OVERLAPPED ov{};
  ov.Offset = 1;
  ASSERT_TRUE(ReadFile(h, buffer, 3, &n, &ov));
  EXPECT_EQ(std::string(buffer, n), "ell");
  EXPECT_EQ(ov.InternalHigh, 3u);
  CloseHandle(h);
  EXPECT_EQ(ReadHost(Host("f.bin")), "hello");

  // Access follows the handle's rights.
  h = CreateFileW(u"C:\\F.BIN", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(WriteFile(h, "x", 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(SetEndOfFile(h));
  CloseHandle(h);
  EXPECT_EQ(ReadHost(Host("f.bin")), "hello");
}

TEST_F(FilesTest, ReadOnlyFilesRefuseWritingAndDeleting) {
  WriteHost(Host("ro.txt"), "keep");
  ASSERT_TRUE(SetFileAttributesW(u"C:\\ro.txt", FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(GetFileAttributesW(u"C:\\ro.txt"), FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(CreateFileW(u"C:\\ro.txt", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(DeleteFileW(u"C:\\ro.txt"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(ReadHost(Host("ro.txt")), "keep");
  ASSERT_TRUE(SetFileAttributesW(u"C:\\ro.txt", FILE_ATTRIBUTE_NORMAL));
  EXPECT_TRUE(DeleteFileW(u"C:\\ro.txt"));
}

TEST_F(FilesTest, FolderCallsGiveWindowsErrors) {
  EXPECT_TRUE(CreateDirectoryW(u"C:\\A", nullptr));
  EXPECT_FALSE(CreateDirectoryW(u"C:\\a", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_FALSE(CreateDirectoryW(u"C:\\missing\\b", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(GetFileAttributesW(u"c:\\a"), FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(GetFileAttributesW(u"C:\\"), FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(GetFileAttributesW(u"C:\\A\\none"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(GetFileAttributesW(u"C:\\none\\none"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));

  WriteHost(Host("A/f.txt"), "1");
  EXPECT_FALSE(RemoveDirectoryW(u"C:\\A"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
  EXPECT_FALSE(RemoveDirectoryW(u"C:\\A\\f.txt"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
  EXPECT_FALSE(DeleteFileW(u"C:\\A"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(DeleteFileW(u"C:\\A\\g.txt"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_TRUE(DeleteFileW(u"C:\\a\\F.TXT"));
  EXPECT_TRUE(RemoveDirectoryW(u"C:\\a"));
  EXPECT_FALSE(fs::exists(Host("A")));
}

TEST_F(FilesTest, CopyAndMove) {
  WriteHost(Host("src.txt"), "source");
  WriteHost(Host("dst.txt"), "target");
  EXPECT_FALSE(CopyFileW(u"C:\\src.txt", u"C:\\DST.txt", TRUE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
  EXPECT_EQ(ReadHost(Host("dst.txt")), "target");
  EXPECT_TRUE(CopyFileW(u"C:\\src.txt", u"C:\\DST.txt", FALSE));
  EXPECT_EQ(ReadHost(Host("dst.txt")), "source");  // replaced under its stored name
  EXPECT_FALSE(fs::exists(Host("DST.txt")));
  EXPECT_FALSE(CopyFileW(u"C:\\none.txt", u"C:\\x.txt", FALSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(CopyFileW(u"C:\\src.txt", u"C:\\nodir\\x.txt", FALSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));

  EXPECT_FALSE(MoveFileExW(u"C:\\src.txt", u"C:\\dst.txt", 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_TRUE(MoveFileExW(u"C:\\src.txt", u"C:\\dst.txt", MOVEFILE_REPLACE_EXISTING));
  EXPECT_FALSE(fs::exists(Host("src.txt")));
  // A change of case only renames.
  EXPECT_TRUE(MoveFileExW(u"C:\\dst.txt", u"C:\\Dst.TXT", 0));
  EXPECT_TRUE(fs::exists(Host("Dst.TXT")));
  EXPECT_FALSE(fs::exists(Host("dst.txt")));
  EXPECT_EQ(ReadHost(Host("Dst.TXT")), "source");
}

TEST_F(FilesTest, FindListsFoldersAsWindowsDoes) {
  WriteHost(Host("list/b.xml"), "12345");
  WriteHost(Host("list/A.txt"), "1");
  WriteHost(Host("list/c.XML"), "");
  fs::create_directories(Host("list/Sub"));
  auto list = [](const char16_t* pattern, DWORD* endError) {
    std::vector<std::u16string> names;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(pattern, &data);
    if (find == INVALID_HANDLE_VALUE) {
      *endError = GetLastError();
      return names;
    }
    do {
      names.push_back(data.cFileName);
    } while (FindNextFileW(find, &data));
    *endError = GetLastError();
    EXPECT_TRUE(FindClose(find));
    return names;
  };
  DWORD end = 0;
  std::vector<std::u16string> all{u".", u"..", u"A.txt", u"b.xml", u"c.XML", u"Sub"};
  EXPECT_EQ(list(u"C:\\list\\*", &end), all);
  EXPECT_EQ(end, static_cast<DWORD>(ERROR_NO_MORE_FILES));
  EXPECT_EQ(list(u"C:\\LIST\\*.*", &end), all);
  EXPECT_EQ(list(u"\\\\?\\C:\\list\\*", &end), all);
  EXPECT_EQ(list(u"C:\\list\\*.xml", &end), (std::vector<std::u16string>{u"b.xml", u"c.XML"}));
  EXPECT_EQ(list(u"c:/list/?.TXT", &end), (std::vector<std::u16string>{u"A.txt"}));
  EXPECT_EQ(list(u"C:\\list\\*.none", &end), std::vector<std::u16string>{});
  EXPECT_EQ(end, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(list(u"C:\\nolist\\*", &end), std::vector<std::u16string>{});
  EXPECT_EQ(end, static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  // A drive root has no "." and "..".
  std::vector<std::u16string> root = list(u"C:\\*", &end);
  EXPECT_EQ(root, std::vector<std::u16string>{u"list"});

  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(u"C:\\list\\b.xml", &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  EXPECT_EQ(data.nFileSizeLow, 5u);
  EXPECT_EQ(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
  FindClose(find);
  find = FindFirstFileW(u"C:\\list\\sub", &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  EXPECT_EQ(std::u16string(data.cFileName), u"Sub");
  EXPECT_NE(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
  EXPECT_FALSE(FindNextFileW(find, &data));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
  FindClose(find);
}

TEST_F(FilesTest, HandlesOfTheWrongKindAreRefused) {
  WIN32_FIND_DATAW data;
  WriteHost(Host("h/x"), "");
  HANDLE find = FindFirstFileW(u"C:\\h\\*", &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  DWORD n;
  char byte;
  EXPECT_FALSE(ReadFile(find, &byte, 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(DeviceIoControl(find, 1, nullptr, 0, nullptr, 0, &n, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  FindClose(find);
  HANDLE file = CreateFileW(u"C:\\h\\x", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(FindNextFileW(file, &data));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(FindClose(file));
  CloseHandle(file);
}

class EchoDevice : public platform::FileObjectBase {
 public:
  BOOL IoControl(DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize, LPDWORD returned,
                 LPOVERLAPPED) override {
    DWORD n = std::min(inSize, outSize);
    std::memcpy(out, in, n);
    *returned = n + code;
    return TRUE;
  }
};

TEST_F(FilesTest, DevicePathsGoToTheInstalledOpener) {
  HANDLE none = CreateFileW(u"\\\\.\\ZarnTest", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(none, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  std::u16string asked;
  platform::SetDeviceOpener([&](std::u16string_view name, DWORD, DWORD) -> std::shared_ptr<platform::FileObjectBase> {
    asked = name;
    if (name != u"ZarnTest") {
      SetLastError(ERROR_DEV_NOT_EXIST);
      return nullptr;
    }
    return std::make_shared<EchoDevice>();
  });
  HANDLE device = CreateFileW(u"\\\\.\\ZarnTest", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(device, INVALID_HANDLE_VALUE);
  EXPECT_EQ(asked, u"ZarnTest");
  char in[4] = {1, 2, 3, 4}, out[4] = {};
  DWORD returned = 0;
  EXPECT_TRUE(DeviceIoControl(device, 100, in, 4, out, 2, &returned, nullptr));
  EXPECT_EQ(returned, 102u);
  EXPECT_EQ(out[1], 2);
  // The base answers what a device does not implement.
  DWORD n = 5;
  EXPECT_FALSE(ReadFile(device, out, 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FUNCTION));
  EXPECT_EQ(n, 0u);
  CloseHandle(device);
  EXPECT_EQ(CreateFileW(u"\\\\.\\Other", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DEV_NOT_EXIST));
  platform::SetDeviceOpener(nullptr);
}

TEST_F(FilesTest, ShellCreatesDirectoryTreesWithWindowsResults) {
  WriteHost(Host("file"), "f");
  struct Case {
    const char16_t* path;
    int result;
  } cases[] = {
      {u"C:\\one\\two\\three", ERROR_SUCCESS},
      {u"\\\\?\\C:\\one\\long\\form", ERROR_SUCCESS},
      {u"C:\\ONE\\two\\Three", ERROR_ALREADY_EXISTS},
      {u"C:\\one", ERROR_ALREADY_EXISTS},
      {u"C:\\file", ERROR_FILE_EXISTS},
      {u"C:\\file\\sub", ERROR_PATH_NOT_FOUND},
      {u"relative\\dir", ERROR_BAD_PATHNAME},
      {u"Q:\\dir", ERROR_PATH_NOT_FOUND},
      {u"C:\\bad*name", ERROR_INVALID_NAME},
  };
  int row = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(row++);
    EXPECT_EQ(SHCreateDirectoryExW(nullptr, c.path, nullptr), c.result);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(c.result));
  }
  EXPECT_TRUE(fs::is_directory(Host("one/two/three")));
  EXPECT_FALSE(fs::exists(Host("ONE")));
}

TEST_F(FilesTest, KnownFoldersExistAndFollowTheUser) {
  WCHAR path[MAX_PATH];
  ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, path), S_OK);
  const char* user = std::getenv("ZARN_USER");
  std::u16string expected = u"C:\\Users\\" + (user && *user ? Narrow16(user) : std::u16string(u"User")) +
                            u"\\AppData\\Local";
  EXPECT_EQ(std::u16string(path), expected);
  EXPECT_EQ(GetFileAttributesW(path), FILE_ATTRIBUTE_DIRECTORY);
  ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILESX86, nullptr, SHGFP_TYPE_DEFAULT, path), S_OK);
  EXPECT_EQ(std::u16string(path), u"C:\\Program Files (x86)");
  EXPECT_EQ(GetFileAttributesW(path), FILE_ATTRIBUTE_DIRECTORY);
  ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES, nullptr, SHGFP_TYPE_DEFAULT, path), S_OK);
  EXPECT_EQ(std::u16string(path), u"C:\\Program Files");
  EXPECT_EQ(SHGetFolderPathW(nullptr, 0x7f, nullptr, SHGFP_TYPE_DEFAULT, path), E_INVALIDARG);
}

TEST_F(FilesTest, ModuleFileNameIsCutToTheBuffer) {
  platform::SetModuleFileName(nullptr, u"C:\\Program Files\\ZARN\\Tool.exe");
  WCHAR buffer[64];
  EXPECT_EQ(GetModuleFileNameW(nullptr, buffer, 64), 30u);
  EXPECT_EQ(std::u16string(buffer), u"C:\\Program Files\\ZARN\\Tool.exe");
  WCHAR small[8];
  EXPECT_EQ(GetModuleFileNameW(nullptr, small, 8), 8u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(std::u16string(small), u"C:\\Prog");
  HMODULE other = reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0x1234));
  EXPECT_EQ(GetModuleFileNameW(other, buffer, 64), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

TEST_F(FilesTest, AtomicWriteReplacesWholeOrKeepsTheOld) {
  std::string path = Host("atomic.txt");
  ASSERT_TRUE(platform::WriteFileAtomically(path, "first"));
  ASSERT_TRUE(platform::WriteFileAtomically(path, "second"));
  EXPECT_EQ(ReadHost(path), "second");
  // A folder in the way: the write fails and leaves no temporary behind.
  fs::create_directories(Host("blocked"));
  EXPECT_FALSE(platform::WriteFileAtomically(Host("blocked"), "x"));
  EXPECT_FALSE(platform::WriteFileAtomically(Host("nofolder/x.txt"), "x"));
  size_t entries = 0;
  for (auto& entry : fs::directory_iterator(fRoot.Path() + "/drive_c")) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, 2u);  // atomic.txt and blocked
}

// A save killed half-way leaves its temporary; the next save of that file
// removes the temporaries of processes that are gone, and nothing else.
TEST_F(FilesTest, ASuccessfulSaveRemovesTheTemporariesOfDeadWriters) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(0);
  ASSERT_EQ(waitpid(child, nullptr, 0), child);
  const std::string dead = std::to_string(child);
  const std::string self = std::to_string(getpid());
  const std::vector<std::string> stale = {".prefs.xml.tmp-" + dead + "-0", ".prefs.xml.tmp-" + dead + "-17"};
  const std::vector<std::string> kept = {".prefs.xml.tmp-" + self + "-99",  // may be a save in progress
                                         ".other.xml.tmp-" + dead + "-0",   // another file's
                                         ".prefs.xml.tmp-" + dead + "-x",   // not one of ours
                                         ".prefs.xml.tmp-1",               // not one of ours
                                         "prefs.xml.tmp-" + dead + "-0"};
  for (const auto& name : stale) WriteHost(Host(name.c_str()), "half a file");
  for (const auto& name : kept) WriteHost(Host(name.c_str()), "keep");
  ASSERT_TRUE(platform::WriteFileAtomically(Host("prefs.xml"), "whole"));
  EXPECT_EQ(ReadHost(Host("prefs.xml")), "whole");
  for (const auto& name : stale) EXPECT_FALSE(fs::exists(Host(name.c_str()))) << name;
  for (const auto& name : kept) EXPECT_EQ(ReadHost(Host(name.c_str())), "keep") << name;
}

}  // namespace

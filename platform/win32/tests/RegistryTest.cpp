// The registry: the Reg* calls with their size protocol and errors, the hive
// file and its export format, restarts, and the path-based calls that the
// kernel layer shares.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "platform/win32/handles.h"
#include "platform/win32/registry.h"
#include "platform/win32/testing/TestSupport.h"

namespace fs = std::filesystem;

namespace {

std::string ReadHost(const std::string& host) {
  std::ifstream in(host, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

const BYTE* Bytes(const void* p) { return static_cast<const BYTE*>(p); }

class RegistryTest : public ::testing::Test {
 protected:
  HKEY Create(HKEY root, const char16_t* path) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), ERROR_SUCCESS);
    return key;
  }
  platform::testing::ScopedMachineRoot fRoot;
};

// One value of each type, as the hive must keep it.
struct TypedValue {
  const char16_t* name;
  DWORD type;
  std::vector<BYTE> data;
};

std::vector<TypedValue> EveryType() {
  std::vector<BYTE> big(100);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<BYTE>(i * 7);
  return {
      {u"", REG_SZ, platform::RegistryStringData(u"default")},
      {u"Text", REG_SZ, platform::RegistryStringData(u"C:\\Path \"quoted\" caf\u00e9 \U0001F3B5")},
      {u"Empty", REG_SZ, platform::RegistryStringData(u"")},
      {u"Unterminated", REG_SZ, {'a', 0, 'b', 0}},
      {u"Lines", REG_SZ, platform::RegistryStringData(u"one\r\ntwo")},
      {u"Expand", REG_EXPAND_SZ, platform::RegistryStringData(u"%SystemRoot%\\x")},
      {u"Number", REG_DWORD, {0x78, 0x56, 0x34, 0x12}},
      {u"ShortDword", REG_DWORD, {1, 2}},
      {u"Big", REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 0x80}},
      {u"Blob", REG_BINARY, big},
      {u"NoBytes", REG_BINARY, {}},
      {u"List", REG_MULTI_SZ, platform::RegistryMultiStringData({u"a", u"bc", u"d"})},
      {u"Odd \"name\" \\ here", REG_NONE, {9}},
      {u"Custom", 0x20, {0xAA, 0xBB}},
  };
}

TEST_F(RegistryTest, ValuesOfEveryTypeSurviveARestart) {
  HKEY key = Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\ZARN\\Test");
  auto values = EveryType();
  for (const auto& v : values)
    ASSERT_EQ(RegSetValueExW(key, v.name, 0, v.type, v.data.data(), static_cast<DWORD>(v.data.size())),
              ERROR_SUCCESS);
  RegCloseKey(key);

  platform::ReloadRegistry();

  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"software\\zarn\\TEST", 0, KEY_READ, &key), ERROR_SUCCESS);
  for (const auto& v : values) {
    SCOPED_TRACE(std::string(v.name, v.name + std::char_traits<char16_t>::length(v.name)));
    DWORD type = 0, size = 0;
    ASSERT_EQ(RegQueryValueExW(key, v.name, nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, v.type);
    ASSERT_EQ(size, v.data.size());
    std::vector<BYTE> data(size + 2, 0xEE);
    ASSERT_EQ(RegQueryValueExW(key, v.name, nullptr, &type, data.data(), &size), ERROR_SUCCESS);
    data.resize(size);
    EXPECT_EQ(data, v.data);
  }
  // Values enumerate in the order they were set.
  WCHAR name[64];
  DWORD units = 64;
  ASSERT_EQ(RegEnumValueW(key, 1, name, &units, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name), u"Text");
  RegCloseKey(key);
}

TEST_F(RegistryTest, HiveFileIsRegistryExportText) {
  HKEY key = Create(HKEY_CURRENT_USER, u"Software\\ZARN\\Prefs");
  DWORD number = 0x1234abcd;
  RegSetValueExW(key, u"Count", 0, REG_DWORD, Bytes(&number), 4);
  auto text = platform::RegistryStringData(u"a\\b \"c\"");
  RegSetValueExW(key, u"Path", 0, REG_SZ, text.data(), static_cast<DWORD>(text.size()));
  auto expand = platform::RegistryStringData(u"%A%");
  RegSetValueExW(key, u"Exp", 0, REG_EXPAND_SZ, expand.data(), static_cast<DWORD>(expand.size()));
  std::vector<BYTE> blob(40, 0xab);
  RegSetValueExW(key, u"Blob", 0, REG_BINARY, blob.data(), static_cast<DWORD>(blob.size()));
  RegCloseKey(key);

  std::string hive = ReadHost(fRoot.Path() + "/registry.reg");
  EXPECT_EQ(hive.rfind("Windows Registry Editor Version 5.00\r\n", 0), 0u);
  std::string user = "[HKEY_USERS\\" + std::string(platform::CurrentUserSid().begin(), platform::CurrentUserSid().end()) +
                     "\\Software\\ZARN\\Prefs]\r\n";
  EXPECT_NE(hive.find(user), std::string::npos) << hive;
  EXPECT_NE(hive.find("\"Count\"=dword:1234abcd\r\n"), std::string::npos);
  EXPECT_NE(hive.find("\"Path\"=\"a\\\\b \\\"c\\\"\"\r\n"), std::string::npos);
  EXPECT_NE(hive.find("\"Exp\"=hex(2):25,00,41,00,25,00,00,00\r\n"), std::string::npos);
  // Long hex data is wrapped as the editor wraps it: ",\" and two blanks.
  EXPECT_NE(hive.find("\"Blob\"=hex:ab,ab,"), std::string::npos);
  EXPECT_NE(hive.find(",\\\r\n  ab,ab"), std::string::npos);
  for (size_t start = 0, end; (end = hive.find("\r\n", start)) != std::string::npos; start = end + 2)
    EXPECT_LE(end - start, 80u);
  EXPECT_EQ(platform::RegistryExportText(), hive);

  // The text reads back into the same tree on another machine.
  std::string exported = hive;
  platform::testing::ScopedMachineRoot other;
  EXPECT_EQ(platform::RegistryImportText(exported), ERROR_SUCCESS);
  platform::RegistryValue value;
  ASSERT_EQ(platform::RegistryQueryValue(u"HKCU\\Software\\ZARN\\Prefs", u"blob", &value), ERROR_SUCCESS);
  EXPECT_EQ(value.data, blob);
  EXPECT_EQ(platform::RegistryExportText(), exported);
}

TEST_F(RegistryTest, QueryFollowsTheSizeProtocol) {
  HKEY key = Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Sizes");
  auto text = platform::RegistryStringData(u"hello");  // 12 bytes with the terminator
  ASSERT_EQ(RegSetValueExW(key, u"S", 0, REG_SZ, text.data(), static_cast<DWORD>(text.size())), ERROR_SUCCESS);
  DWORD type = 0, size = 0;
  EXPECT_EQ(RegQueryValueExW(key, u"s", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 12u);
  EXPECT_EQ(type, REG_SZ);
  BYTE small[6] = {};
  size = sizeof small;
  EXPECT_EQ(RegQueryValueExW(key, u"S", nullptr, nullptr, small, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 12u);
  EXPECT_EQ(RegQueryValueExW(key, u"S", nullptr, nullptr, small, nullptr), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegQueryValueExW(key, u"Missing", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  // A string stored without its terminator still reads terminated when there is room.
  const char16_t raw[] = {u'a', u'b'};
  RegSetValueExW(key, u"Raw", 0, REG_SZ, Bytes(raw), 4);
  WCHAR out[8];
  std::fill(std::begin(out), std::end(out), u'#');
  size = sizeof out;
  EXPECT_EQ(RegQueryValueExW(key, u"Raw", nullptr, nullptr, reinterpret_cast<BYTE*>(out), &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(std::u16string(out), u"ab");

  // RegGetValueW filters by type and always terminates strings.
  DWORD number = 0;
  size = sizeof number;
  EXPECT_EQ(RegGetValueW(key, nullptr, u"S", RRF_RT_REG_DWORD, nullptr, &number, &size), 1630L);
  size = sizeof out;
  EXPECT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Sizes", u"Raw", RRF_RT_REG_SZ, &type, out, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(std::u16string(out), u"ab");
  auto expand = platform::RegistryStringData(u"%SystemRoot%\\Fonts");
  RegSetValueExW(key, u"E", 0, REG_EXPAND_SZ, expand.data(), static_cast<DWORD>(expand.size()));
  WCHAR path[64];
  size = sizeof path;
  EXPECT_EQ(RegGetValueW(key, nullptr, u"E", RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ, &type, path, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(std::u16string(path), u"C:\\Windows\\Fonts");
  RegCloseKey(key);
}

TEST_F(RegistryTest, KeysAreCaseInsensitiveSortedAndDeletedAsOnWindows) {
  HKEY key = Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tree");
  for (const char16_t* name : {u"beta", u"Alpha", u"gamma\\deep", u"BETA"}) RegCloseKey(Create(key, name));
  DWORD disposition = 0;
  HKEY again = nullptr;
  ASSERT_EQ(RegCreateKeyExW(key, u"ALPHA", 0, nullptr, 0, KEY_READ, nullptr, &again, &disposition), ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  RegCloseKey(again);
  std::vector<std::u16string> names;
  WCHAR name[32];
  for (DWORD i = 0;; ++i) {
    DWORD units = 32;
    LONG r = RegEnumKeyExW(key, i, name, &units, nullptr, nullptr, nullptr, nullptr);
    if (r == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(r, ERROR_SUCCESS);
    EXPECT_EQ(units, std::char_traits<char16_t>::length(name));
    names.push_back(name);
  }
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Alpha", u"beta", u"gamma"}));
  DWORD tiny = 3;
  EXPECT_EQ(RegEnumKeyExW(key, 0, name, &tiny, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);

  // A key with subkeys is refused; the tree call takes it all.
  EXPECT_EQ(RegDeleteKeyW(key, u"Gamma"), ERROR_ACCESS_DENIED);
  HKEY deep = nullptr;
  ASSERT_EQ(RegOpenKeyExW(key, u"gamma\\DEEP", 0, KEY_READ, &deep), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteTreeW(key, u"gamma"), ERROR_SUCCESS);
  // A handle to a deleted key says so.
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExW(deep, u"x", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
  RegCloseKey(deep);
  EXPECT_EQ(RegDeleteKeyW(key, u"beta"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyW(key, u"beta"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tree\\gamma", 0, KEY_READ, &deep), ERROR_FILE_NOT_FOUND);
  // A value delete of a missing value fails; the roots cannot go.
  EXPECT_EQ(RegDeleteValueW(key, u"none"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(platform::RegistryDeleteKey(u"HKEY_LOCAL_MACHINE\\SOFTWARE", true), ERROR_ACCESS_DENIED);
  RegCloseKey(key);
}

TEST_F(RegistryTest, AccessRightsOfTheHandleAreChecked) {
  RegCloseKey(Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Locked"));
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Locked", 0, KEY_READ, &key), ERROR_SUCCESS);
  DWORD one = 1;
  EXPECT_EQ(RegSetValueExW(key, u"v", 0, REG_DWORD, Bytes(&one), 4), ERROR_ACCESS_DENIED);
  HKEY sub = nullptr;
  EXPECT_EQ(RegCreateKeyExW(key, u"sub", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegSetValueExW(key, u"v", 0, REG_DWORD, Bytes(&one), 4), ERROR_INVALID_HANDLE);
}

TEST_F(RegistryTest, KernelPathsReachTheSameKeys) {
  ASSERT_EQ(platform::RegistryCreateKey(u"\\Registry\\Machine\\SYSTEM\\CurrentControlSet\\Services\\ZarnTest"),
            ERROR_SUCCESS);
  DWORD flags = 2;
  ASSERT_EQ(platform::RegistrySetValue(u"\\REGISTRY\\MACHINE\\System\\CurrentControlSet\\Services\\ZarnTest",
                                       u"WAVE_FLAGS", REG_DWORD, &flags, 4),
            ERROR_SUCCESS);
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Services\\zarntest", 0, KEY_READ, &key),
            ERROR_SUCCESS);
  DWORD value = 0, size = 4, type = 0;
  EXPECT_EQ(RegQueryValueExW(key, u"wave_flags", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(value, 2u);
  RegCloseKey(key);

  std::u16string user = u"\\Registry\\User\\" + std::u16string(platform::CurrentUserSid()) + u"\\Software\\K";
  ASSERT_EQ(platform::RegistryCreateKey(user), ERROR_SUCCESS);
  EXPECT_EQ(platform::RegistryOpenKey(u"HKEY_CURRENT_USER\\software\\k"), ERROR_SUCCESS);
  EXPECT_EQ(platform::RegistryCanonicalPath(u"hkcu\\SOFTWARE\\k\\New"),
            u"HKEY_USERS\\" + std::u16string(platform::CurrentUserSid()) + u"\\Software\\K\\New");
  EXPECT_EQ(platform::RegistryOpenKey(u"HKEY_CLASSES_ROOT"), ERROR_SUCCESS);
  EXPECT_EQ(platform::RegistryOpenKey(u"\\Registry\\Nowhere\\X"), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(platform::RegistryOpenKey(u"HKLM\\SOFTWARE\\Missing"), ERROR_FILE_NOT_FOUND);

  platform::RegistryKeyInfo info;
  ASSERT_EQ(platform::RegistryQueryKeyInfo(u"HKLM\\SYSTEM\\CurrentControlSet\\Services\\ZarnTest", &info),
            ERROR_SUCCESS);
  EXPECT_EQ(info.name, u"ZarnTest");
  EXPECT_EQ(info.values, 1u);
  EXPECT_EQ(info.maxValueNameUnits, 10u);
  platform::RegistryValue enumerated;
  EXPECT_EQ(platform::RegistryEnumValue(u"HKLM\\SYSTEM\\CurrentControlSet\\Services\\ZarnTest", 0, &enumerated),
            ERROR_SUCCESS);
  EXPECT_EQ(enumerated.name, u"WAVE_FLAGS");
  EXPECT_EQ(platform::RegistryEnumValue(u"HKLM\\SYSTEM\\CurrentControlSet\\Services\\ZarnTest", 1, &enumerated),
            ERROR_NO_MORE_ITEMS);
}

TEST_F(RegistryTest, VolatileKeysLastUntilTheRestart) {
  ASSERT_EQ(platform::RegistryCreateKey(u"HKLM\\SYSTEM\\Run", REG_OPTION_VOLATILE), ERROR_SUCCESS);
  DWORD one = 1;
  ASSERT_EQ(platform::RegistrySetValue(u"HKLM\\SYSTEM\\Run", u"x", REG_DWORD, &one, 4), ERROR_SUCCESS);
  EXPECT_EQ(platform::RegistryCreateKey(u"HKLM\\SYSTEM\\Run\\Stored"), ERROR_CHILD_MUST_BE_VOLATILE);
  EXPECT_EQ(ReadHost(platform::RegistryHivePath()).find("Run"), std::string::npos);
  // The handle reopens its key by path after the restart, and finds it gone.
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\Run", 0, KEY_READ, &key), ERROR_SUCCESS);
  platform::ReloadRegistry();
  EXPECT_EQ(platform::RegistryOpenKey(u"HKLM\\SYSTEM\\Run"), ERROR_FILE_NOT_FOUND);
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExW(key, u"x", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
  RegCloseKey(key);
}

TEST_F(RegistryTest, AFailedSaveKeepsMemoryAndFileAlike) {
  ASSERT_EQ(platform::RegistryCreateKey(u"HKLM\\SOFTWARE\\Kept"), ERROR_SUCCESS);
  std::string before = ReadHost(platform::RegistryHivePath());
  // A folder where the hive's temporary and final names would go makes the
  // rename fail.
  fs::remove(platform::RegistryHivePath());
  fs::create_directory(platform::RegistryHivePath());
  DWORD one = 1;
  EXPECT_EQ(platform::RegistrySetValue(u"HKLM\\SOFTWARE\\Kept", u"v", REG_DWORD, &one, 4), ERROR_CANTWRITE);
  EXPECT_FALSE(platform::FlushRegistry());
  EXPECT_EQ(platform::RegistryQueryValue(u"HKLM\\SOFTWARE\\Kept", u"v", nullptr), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(platform::RegistryCreateKey(u"HKLM\\SOFTWARE\\New"), ERROR_CANTWRITE);
  EXPECT_EQ(platform::RegistryOpenKey(u"HKLM\\SOFTWARE\\New"), ERROR_FILE_NOT_FOUND);
  fs::remove(platform::RegistryHivePath());
  EXPECT_EQ(platform::RegistrySetValue(u"HKLM\\SOFTWARE\\Kept", u"v", REG_DWORD, &one, 4), ERROR_SUCCESS);
  EXPECT_TRUE(platform::FlushRegistry());
  EXPECT_NE(ReadHost(platform::RegistryHivePath()).find("\"v\"=dword:00000001"), std::string::npos);
  EXPECT_NE(before.find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kept]"), std::string::npos);
}

TEST_F(RegistryTest, AnUnreadableHiveLineIsKeptAsideAndTheRestLoads) {
  std::string hive =
      "Windows Registry Editor Version 5.00\r\n\r\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Good]\r\n"
      "\"a\"=dword:00000005\r\n"
      "\"b\"=hex:zz\r\n"
      "\"c\"=hex(7):61,00,00,00,\\\r\n"
      "  00,00\r\n"
      "; a comment\r\n"
      "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Gone]\r\n";
  {
    std::ofstream(platform::RegistryHivePath(), std::ios::binary) << hive;
  }
  platform::ReloadRegistry();
  platform::RegistryValue value;
  ASSERT_EQ(platform::RegistryQueryValue(u"HKLM\\SOFTWARE\\Good", u"a", &value), ERROR_SUCCESS);
  EXPECT_EQ(value.data, (std::vector<BYTE>{5, 0, 0, 0}));
  EXPECT_EQ(platform::RegistryQueryValue(u"HKLM\\SOFTWARE\\Good", u"b", &value), ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(platform::RegistryQueryValue(u"HKLM\\SOFTWARE\\Good", u"c", &value), ERROR_SUCCESS);
  EXPECT_EQ(platform::RegistryDataToMultiString(value.data), std::vector<std::u16string>{u"a"});
  EXPECT_EQ(ReadHost(platform::RegistryHivePath() + ".bad"), hive);
  int bad = 0;
  EXPECT_EQ(platform::RegistryImportText("[NOWHERE\\x]\r\n", &bad), ERROR_BADKEY);
  EXPECT_EQ(bad, 1);
}

TEST_F(RegistryTest, ConcurrentWritersLoseNothing) {
  constexpr int kThreads = 4, kValues = 25;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      std::u16string key = u"HKLM\\SOFTWARE\\Threads\\T" + std::u16string(1, static_cast<char16_t>(u'0' + t));
      platform::RegistryCreateKey(key);
      for (int i = 0; i < kValues; ++i) {
        std::u16string name = u"v" + std::u16string(1, static_cast<char16_t>(u'A' + i));
        DWORD value = static_cast<DWORD>(t * 100 + i);
        platform::RegistrySetValue(key, name, REG_DWORD, &value, 4);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  platform::ReloadRegistry();
  for (int t = 0; t < kThreads; ++t) {
    std::vector<platform::RegistryValue> values;
    std::u16string key = u"HKLM\\SOFTWARE\\Threads\\T" + std::u16string(1, static_cast<char16_t>(u'0' + t));
    ASSERT_EQ(platform::RegistryValues(key, &values), ERROR_SUCCESS);
    EXPECT_EQ(values.size(), static_cast<size_t>(kValues));
  }
}

TEST_F(RegistryTest, AnotherWriterOfTheHiveIsSeen) {
  ASSERT_EQ(platform::RegistryCreateKey(u"HKLM\\SOFTWARE\\Shared"), ERROR_SUCCESS);
  // Another process replaces the hive file: the next call reads it.
  std::string text = platform::RegistryExportText();
  text += "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Shared]\r\n\"fromOther\"=dword:00000007\r\n";
  ASSERT_TRUE(platform::WriteFileAtomically(platform::RegistryHivePath(), text));
  platform::RegistryValue value;
  ASSERT_EQ(platform::RegistryQueryValue(u"HKLM\\SOFTWARE\\Shared", u"fromOther", &value), ERROR_SUCCESS);
  EXPECT_EQ(value.data[0], 7);
}


// The narrow calls of ANSI programs: names and string data in the ANSI code
// page, other data unchanged, the size protocol in narrow bytes.
TEST_F(RegistryTest, NarrowCallsConvertNamesAndStringsOnly) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Velmora\\KQS\\ConsolePrefs\\zhrF", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const DWORD on = 1;
  ASSERT_EQ(RegSetValueExA(key, "129", 0, REG_DWORD, Bytes(&on), sizeof on), ERROR_SUCCESS);
  const char text[] = "Bank A";
  ASSERT_EQ(RegSetValueExA(key, "name", 0, REG_SZ, Bytes(text), sizeof text), ERROR_SUCCESS);
  RegCloseKey(key);

  // The wide side sees the same key, value names and text.
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Velmora\\KQS\\ConsolePrefs\\zhrF", 0, KEY_READ, &key),
            ERROR_SUCCESS);
  char16_t wide[16] = {};
  DWORD bytes = sizeof wide, type = 0;
  ASSERT_EQ(RegQueryValueExW(key, u"name", nullptr, &type, reinterpret_cast<LPBYTE>(wide), &bytes), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(wide), u"Bank A");
  RegCloseKey(key);

  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Velmora\\KQS\\ConsolePrefs\\zhrF", 0, KEY_READ, &key),
            ERROR_SUCCESS);
  DWORD value = 0;
  bytes = sizeof value;
  ASSERT_EQ(RegQueryValueExA(key, "129", nullptr, &type, reinterpret_cast<LPBYTE>(&value), &bytes), ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(value, 1u);
  bytes = 0;
  ASSERT_EQ(RegQueryValueExA(key, "name", nullptr, &type, nullptr, &bytes), ERROR_SUCCESS);
  EXPECT_EQ(bytes, sizeof text) << "the narrow size, terminator included";
  char small[4] = {};
  bytes = sizeof small;
  EXPECT_EQ(RegQueryValueExA(key, "name", nullptr, nullptr, reinterpret_cast<LPBYTE>(small), &bytes), ERROR_MORE_DATA);
  EXPECT_EQ(bytes, sizeof text);
  char back[16] = {};
  bytes = sizeof back;
  ASSERT_EQ(RegQueryValueExA(key, "name", nullptr, &type, reinterpret_cast<LPBYTE>(back), &bytes), ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_STREQ(back, text);
  EXPECT_EQ(RegQueryValueExA(key, "128", nullptr, nullptr, nullptr, &bytes), ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);
}

}  // namespace

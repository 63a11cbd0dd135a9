// The package's install on a fresh machine root: every entry of the table
// carried out, nothing done twice, what was changed or damaged put right;
// the programs at their places are the built ones (CreateProcessW starts
// them and answers their exit codes); the stream drivers are listed for
// hosts by the names the mixer console opens them by.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "asio/AsioDriver.h"
#include "platform/asio/QRFX_Asio.h"
#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "platform/win32/handles.h"
#include "platform/win32/processes.h"
#include "platform/win32/registry.h"
#include "platform/win32/sync.h"
#include "platform/win32/threads.h"
#include "platform/win32/unicode.h"
#include "tools/package/Package.h"

namespace fs = std::filesystem;
using zarn_package::Entry;
using zarn_package::Kind;

namespace {

std::string Narrow(const std::u16string& text) { return platform::text::Utf16ToUtf8(text); }

std::u16string Text(const std::u16string& key, const std::u16string& name) {
  platform::RegistryValue value;
  if (platform::RegistryQueryValue(key, name, &value) != ERROR_SUCCESS) return u"<none>";
  return platform::RegistryDataToString(value.data);
}

size_t Count(Kind kind) {
  size_t n = 0;
  for (const Entry& e : zarn_package::Table()) n += e.kind == kind;
  return n;
}

class PackageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zarn_package::Report report;
    ASSERT_TRUE(zarn_package::Install({}, &report)) << report.problems.front();
  }
};

TEST_F(PackageTest, EveryEntryIsInstalledOnceAndASecondInstallFindsItDone) {
  // Installed by SetUp (a repeated run finds all of it in place).
  zarn_package::Report again;
  ASSERT_TRUE(zarn_package::Install({}, &again));
  EXPECT_EQ(again.installed, 0u);
  EXPECT_EQ(again.skipped, Count(Kind::kDriverFile)) << "a program that links its drivers gets no driver files";
  EXPECT_EQ(again.current + again.skipped, zarn_package::Table().size());
  const std::string listing = zarn_package::Listing();
  for (const Entry& e : zarn_package::Table()) {
    const std::string line = std::string(e.kind == Kind::kDriverFile ? "missing" : "installed") + "  " +
                             zarn_package::KindName(e.kind) + "  " + e.what + "  " + Narrow(e.place) +
                             (e.kind == Kind::kAsioDriver ? "  (\"" + Narrow(e.listName) + "\")" : "");
    EXPECT_NE(listing.find(line + "\n"), std::string::npos) << line;
  }
  char total[64];
  std::snprintf(total, sizeof total, "package: %zu of %zu installed\n",
                zarn_package::Table().size() - Count(Kind::kDriverFile), zarn_package::Table().size());
  EXPECT_NE(listing.find(total), std::string::npos) << listing;
}

TEST_F(PackageTest, EachProgramOfTheLayoutIsAtItsPlaceAndStartsAsTheBuiltProgram) {
  const std::set<std::string> programs = {"Quorla FX",          "ZARN Audio Console", "ZARN PCI Audio Console",
                                          "ZARN PCI SMPTE Console", "ZFWAKeys",      "Brennaford",
                                          "QuorlaMackieConfig", "ZARN Video"};
  std::set<std::string> listed;
  for (const Entry& e : zarn_package::Table()) {
    if (e.kind != Kind::kProgram) continue;
    listed.insert(e.what);
    SCOPED_TRACE(e.what);
    // The 32-bit programs live under the 32-bit program files.
    EXPECT_EQ(e.place.rfind(u"C:\\Program Files (x86)\\ZARN\\", 0), 0u) << Narrow(e.place);
    EXPECT_TRUE(fs::equivalent(platform::HostPath(e.place), e.built));
    // Started by its Windows path as a launcher starts it; an option it
    // does not know makes the built program end with its usage, 2.
    std::u16string line = u"\"" + e.place + u"\" --no-such-option";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process));
    ASSERT_EQ(WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
    DWORD code = STILL_ACTIVE;
    EXPECT_TRUE(GetExitCodeProcess(process.hProcess, &code));
    EXPECT_EQ(code, 2u);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  EXPECT_EQ(listed, programs);
  // The places the callers name.
  EXPECT_EQ(zarn_package::Find("ZARN Video")->place, u"C:\\Program Files (x86)\\ZARN\\Video\\ZARN Video.exe");
  EXPECT_EQ(zarn_package::Find("ZARN Audio Console")->place,
            u"C:\\Program Files (x86)\\ZARN\\Audio\\ZARN Audio Console.exe");
  EXPECT_EQ(zarn_package::Find("ZARN PCI Audio Console")->place,
            u"C:\\Program Files (x86)\\ZARN\\Audio\\ZARN PCI Audio Console.exe");
  EXPECT_EQ(zarn_package::Find("Quorla FX")->place, u"C:\\Program Files (x86)\\ZARN\\Audio\\Quorla FX.exe");
  // QuorlaMackieSupport starts its configuration program from its own folder.
  const std::u16string module = zarn_package::Find("QuorlaMackieSupport")->place;
  const std::u16string config = zarn_package::Find("QuorlaMackieConfig")->place;
  EXPECT_EQ(module.substr(0, module.rfind(u'\\')), config.substr(0, config.rfind(u'\\')));
  // A name that is not installed starts nothing.
  std::u16string none = u"\"C:\\Program Files (x86)\\ZARN\\Audio\\No Such Console.exe\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  EXPECT_FALSE(CreateProcessW(nullptr, none.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// The mixer console opens the PCI card's analysis stream by "ZARN PCI
// ASIO"; the driver itself answers getDriverName with its deliverable's
// name, "ZARN PCI ASIO Driver". Hosts list and open drivers by the name
// the setup registers, which is the console's.
TEST_F(PackageTest, TheStreamDriversAreListedByTheNamesTheMixerConsoleOpensThemBy) {
  struct Listed {
    const char* what;
    const char16_t* name;
    const char16_t* place;
  } expected[] = {
      {"ZARN PCI ASIO Driver", u"ZARN PCI ASIO", u"C:\\Program Files\\ZARN\\ASIO\\ZARN PCI ASIO Driver.dll"},
      {"ZARNPennaplexASIO", u"ZARN Pennaplex ASIO", u"C:\\Program Files\\ZARN\\ASIO\\ZARNPennaplexASIO.dll"},
      {"ZARNPCIVideoASIO", u"ZARN PCI Video ASIO", u"C:\\Program Files\\ZARN\\Video\\ZARNPCIVideoASIO.drv"},
  };
  ASSERT_EQ(Count(Kind::kAsioDriver), std::size(expected));
  QRFX_Asio hostList;
  for (const Listed& l : expected) {
    SCOPED_TRACE(l.what);
    const Entry* e = zarn_package::Find(l.what);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->kind, Kind::kAsioDriver);
    EXPECT_EQ(e->listName, l.name);
    EXPECT_EQ(e->place, l.place);
    const std::u16string key = u"HKEY_LOCAL_MACHINE\\SOFTWARE\\ASIO\\" + std::u16string(l.name);
    EXPECT_EQ(Text(key, u"Description"), l.name);
    const std::u16string clsid = Text(key, u"CLSID");
    EXPECT_EQ(Text(u"HKEY_CLASSES_ROOT\\CLSID\\" + clsid + u"\\InprocServer32", u""), l.place);
    EXPECT_TRUE(fs::equivalent(platform::HostPath(l.place), e->built));
    EXPECT_GE(hostList.IndexOf(Narrow(l.name)), 0);
  }
  EXPECT_EQ(Text(u"HKEY_LOCAL_MACHINE\\SOFTWARE\\ASIO\\ZARN PCI ASIO", u"CLSID"),
            u"{35E63F41-C4BD-11D1-85B2-00104B2EDC4D}");
  EXPECT_STREQ(zarnasio::kDriverName, "ZARN PCI ASIO Driver");
  EXPECT_LT(hostList.IndexOf(zarnasio::kDriverName), 0) << "hosts do not list the card's driver by its own name";
  // The mixer console's surface host finds its plug-in by its list key.
  const Entry* surface = zarn_package::Find("QuorlaMackieSupport");
  ASSERT_NE(surface, nullptr);
  const std::u16string clsid =
      Text(u"HKEY_LOCAL_MACHINE\\SOFTWARE\\ZARN\\Quorla Control Surface\\QuorlaMackieSupport", u"clsid");
  EXPECT_EQ(Text(u"HKEY_CLASSES_ROOT\\CLSID\\" + clsid + u"\\InprocServer32", u""), surface->place);
}

TEST_F(PackageTest, TheImagesAndArtAreWhereTheirReadersLook) {
  const std::u16string video = u"C:\\Program Files (x86)\\ZARN\\Video\\";
  // The video library reads the card's firmware and the units' FPGA files
  // from its resources folder: the console's, and an editing host's.
  for (const char16_t* resources : {u"ZARN Video\\Resources\\", u"Adobe Support\\Resources\\"}) {
    SCOPED_TRACE(Narrow(resources));
    EXPECT_GT(fs::file_size(platform::HostPath(video + resources + u"Sarvex_FullImageRun.bin")), 0u);
    EXPECT_GT(fs::file_size(platform::HostPath(video + resources + u"Quiven4\\VxC3.bin")), 0u);
    EXPECT_GT(fs::file_size(platform::HostPath(video + resources + u"Quiven3\\Vx44.bin")), 0u);
  }
  // The first USB interface's image, as its writer takes it: 65536 bytes,
  // its version word big-endian at 0x2000 in the firmware's range.
  std::ifstream image(platform::HostPath(u"C:\\Program Files (x86)\\ZARN\\Audio\\Quorla FX\\Resources\\PennaplexFirmware.bin"),
                      std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(image)), std::istreambuf_iterator<char>());
  ASSERT_EQ(bytes.size(), 65536u);
  const uint32_t version = uint32_t(uint8_t(bytes[0x2000])) << 24 | uint32_t(uint8_t(bytes[0x2001])) << 16 |
                           uint32_t(uint8_t(bytes[0x2002])) << 8 | uint8_t(bytes[0x2003]);
  EXPECT_EQ(version & 0xFFF00000u, 0x100000u);
  // The consoles' art, texts and (the mixer console's) OSC layouts.
  for (const Entry& e : zarn_package::Table()) {
    if (e.kind != Kind::kResources) continue;
    SCOPED_TRACE(e.what);
    size_t files = 0;
    for (const auto& file : fs::recursive_directory_iterator(e.built)) {
      if (!file.is_regular_file() || file.path().filename().string()[0] == '.') continue;
      ++files;
      const fs::path placed = fs::path(platform::HostPath(e.place)) / fs::relative(file.path(), e.built);
      ASSERT_TRUE(fs::exists(placed)) << placed;
      EXPECT_EQ(fs::file_size(placed), file.file_size()) << placed;
    }
    EXPECT_GT(files, 0u);
  }
  bool layouts = false;
  for (const auto& file : fs::directory_iterator(platform::HostPath(zarn_package::Find("Quorla FX resources")->place)))
    layouts = layouts || file.path().extension() == ".layout_description";
  EXPECT_TRUE(layouts);
}

TEST_F(PackageTest, WhatWasChangedOrDamagedIsPutRightByTheNextInstall) {
  const Entry& program = *zarn_package::Find("ZARN Video");
  const Entry& driver = *zarn_package::Find("ZARN PCI ASIO Driver");
  const Entry& art = *zarn_package::Find("ZARN Video skin");
  const std::string programPlace = platform::HostPath(program.place);
  // A program file that is some other file, a driver list entry that
  // names another class, a picture cut short.
  fs::remove(programPlace);
  std::ofstream(programPlace) << "not the console";
  const std::u16string list = u"HKEY_LOCAL_MACHINE\\SOFTWARE\\ASIO\\ZARN PCI ASIO";
  const auto other = platform::RegistryStringData(u"{00000000-0000-0000-0000-000000000001}");
  ASSERT_EQ(platform::RegistrySetValue(list, u"CLSID", REG_SZ, other.data(), static_cast<DWORD>(other.size())),
            ERROR_SUCCESS);
  fs::path picture;
  for (const auto& file : fs::recursive_directory_iterator(platform::HostPath(art.place)))
    if (file.path().extension() == ".png") {
      picture = file.path();
      break;
    }
  ASSERT_FALSE(picture.empty());
  const auto size = fs::file_size(picture);
  fs::resize_file(picture, size / 2);
  std::string listing = zarn_package::Listing();
  for (const Entry* e : {&program, &driver, &art})
    EXPECT_NE(listing.find("stale  " + std::string(zarn_package::KindName(e->kind)) + "  " + e->what), std::string::npos)
        << e->what << "\n"
        << listing;

  zarn_package::Report report;
  ASSERT_TRUE(zarn_package::Install({}, &report));
  EXPECT_EQ(report.installed, 3u);
  EXPECT_TRUE(fs::equivalent(programPlace, program.built));
  EXPECT_EQ(Text(list, u"CLSID"), u"{35E63F41-C4BD-11D1-85B2-00104B2EDC4D}");
  EXPECT_EQ(fs::file_size(picture), size);
  listing = zarn_package::Listing();
  EXPECT_EQ(listing.find("stale  "), std::string::npos) << listing;
}

}  // namespace

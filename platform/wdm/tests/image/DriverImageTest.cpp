// Driver files: installed from their package's folder and loaded by the
// service key's ImagePath, their kernel imports resolved against this
// program; and what a load answers when the file is not a loadable driver.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../EchoDriver.h"
#include "platform/wdm/DriverPackage.h"
#include "platform/wdm/Machine.h"
#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "platform/win32/handles.h"
#include "platform/win32/registry.h"

namespace {

using platform::wdm::DriverPackage;
using platform::wdm::Machine;

const std::string kImages = ZARN_TEST_DRIVER_IMAGES;

std::u16string Text(HKEY root, const std::u16string& path, const char16_t* name, DWORD* type = nullptr) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
  char16_t buffer[260] = {};
  DWORD bytes = sizeof buffer - sizeof(char16_t);
  DWORD kind = 0;
  const LSTATUS status = RegQueryValueExW(key, name, nullptr, &kind, reinterpret_cast<BYTE*>(buffer), &bytes);
  RegCloseKey(key);
  if (type) *type = kind;
  return status == ERROR_SUCCESS ? std::u16string(buffer) : std::u16string();
}

DWORD Word(const std::u16string& path, const char16_t* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return ~0u;
  DWORD value = ~0u;
  DWORD bytes = sizeof value;
  DWORD kind = 0;
  RegQueryValueExW(key, name, nullptr, &kind, reinterpret_cast<BYTE*>(&value), &bytes);
  RegCloseKey(key);
  return kind == REG_DWORD ? value : ~0u;
}

void SetImagePath(const std::u16string& service, const std::u16string& imagePath) {
  HKEY key = nullptr;
  const std::u16string path = u"System\\CurrentControlSet\\Services\\" + service;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key, u"ImagePath", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(imagePath.c_str()),
                           static_cast<DWORD>((imagePath.size() + 1) * sizeof(char16_t))),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

std::string Reversed(HANDLE device, const std::string& text) {
  char out[64] = {};
  DWORD bytes = 0;
  if (!DeviceIoControl(device, echo::kIoctlBufferedReverse, const_cast<char*>(text.data()),
                       static_cast<DWORD>(text.size()), out, sizeof out, &bytes, nullptr))
    return "<failed>";
  return std::string(out, bytes);
}

class DriverImage : public ::testing::Test {
 protected:
  void SetUp() override { fMachine = std::make_unique<Machine>(); }
  void TearDown() override { fMachine.reset(); }
  std::unique_ptr<Machine> fMachine;
};

TEST_F(DriverImage, AnInstalledFileLoadsByItsImagePathServesItsDeviceAndUnloadsClean) {
  const DriverPackage package{u"ZarnEchoImage", u"EchoImage.sys", {u"ROOT\\ZarnEchoImage"}, {{u"Parameters", u"Mode", u"echo"}}};
  std::string error;
  ASSERT_TRUE(platform::wdm::InstallDriverFile(*fMachine, package, kImages, &error)) << error;
  // The package's file is the machine's, and its service key says so as an
  // INF file writes it.
  const std::u16string key = u"System\\CurrentControlSet\\Services\\ZarnEchoImage";
  DWORD type = 0;
  EXPECT_EQ(Text(HKEY_LOCAL_MACHINE, key, u"ImagePath", &type), u"\\SystemRoot\\System32\\drivers\\EchoImage.sys");
  EXPECT_EQ(type, REG_EXPAND_SZ);
  EXPECT_EQ(Word(key, u"Type"), 1u);
  EXPECT_EQ(Word(key, u"Start"), 3u);
  EXPECT_EQ(Word(key, u"ErrorControl"), 1u);
  EXPECT_EQ(Text(HKEY_LOCAL_MACHINE, key + u"\\Parameters", u"Mode"), u"echo");
  const std::string copied = platform::HostPath(u"C:\\Windows\\System32\\drivers\\EchoImage.sys");
  ASSERT_FALSE(copied.empty());
  EXPECT_TRUE(std::ifstream(copied).good());
  EXPECT_EQ(fMachine->HardwareIdService(u"root\\zarnechoimage"), u"ZarnEchoImage");

  ASSERT_EQ(fMachine->LoadDriver(u"ZarnEchoImage"), STATUS_SUCCESS) << fMachine->LoadError(u"ZarnEchoImage");
  EXPECT_EQ(fMachine->DriverImage(u"ZarnEchoImage"), copied);
  EXPECT_EQ(fMachine->LoadDriver(u"ZarnEchoImage"), STATUS_OBJECT_NAME_COLLISION);
  // The file's own echo driver answers, not this program's copy of it:
  // this program's echo state never saw a device.
  echo::Reset();
  HANDLE device = CreateFileW(u"\\\\.\\ZarnEcho", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(device, INVALID_HANDLE_VALUE);
  EXPECT_EQ(Reversed(device, "image"), "egami");
  EXPECT_EQ(echo::S().device, nullptr);
  EXPECT_TRUE(echo::S().log.empty());
  CloseHandle(device);
  platform::wdm::UnloadReport report;
  ASSERT_EQ(fMachine->UnloadDriver(u"ZarnEchoImage", &report), STATUS_SUCCESS);
  EXPECT_TRUE(report.Clean()) << report.Describe();
  EXPECT_EQ(fMachine->DriverImage(u"ZarnEchoImage"), "");
  // Loaded again from the same file, it serves again.
  ASSERT_EQ(fMachine->LoadDriver(u"ZarnEchoImage"), STATUS_SUCCESS);
  device = CreateFileW(u"\\\\.\\ZarnEcho", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(device, INVALID_HANDLE_VALUE);
  EXPECT_EQ(Reversed(device, "again"), "niaga");
  CloseHandle(device);
}

TEST_F(DriverImage, ImagePathsAreReadAsTheLoaderReadsThem) {
  std::string error;
  ASSERT_TRUE(platform::wdm::InstallDriverFile(*fMachine, {u"ZarnEchoImage", u"EchoImage.sys", {}, {}}, kImages, &error))
      << error;
  for (const char16_t* imagePath : {u"System32\\drivers\\EchoImage.sys", u"\\??\\C:\\Windows\\System32\\drivers\\EchoImage.sys",
                                    u"C:\\WINDOWS\\system32\\DRIVERS\\echoimage.sys",
                                    u"\\systemroot\\System32\\drivers\\EchoImage.sys"}) {
    SCOPED_TRACE(std::string(imagePath, imagePath + std::char_traits<char16_t>::length(imagePath)));
    SetImagePath(u"ZarnEchoImage", imagePath);
    ASSERT_EQ(fMachine->LoadDriver(u"ZarnEchoImage"), STATUS_SUCCESS) << fMachine->LoadError(u"ZarnEchoImage");
    EXPECT_EQ(fMachine->UnloadDriver(u"ZarnEchoImage"), STATUS_SUCCESS);
  }
}

TEST_F(DriverImage, AFileThatCannotBeADriverFailsItsLoadWithTheReason) {
  // A file that is no image at all, beside the test's images.
  const std::string text = platform::HostPath(u"C:\\Windows\\System32\\drivers\\Text.sys");
  ASSERT_FALSE(text.empty());
  ASSERT_TRUE(platform::WriteFileAtomically(text, "not a driver file"));
  struct Case {
    const char16_t* service;
    const char16_t* image;  // installed from the test's images, or null: ImagePath written as is
    const char16_t* imagePath;
    NTSTATUS status;
    const char* reason;  // a part of LoadError
  } cases[] = {
      {u"ZarnNoEntry", u"NoEntryImage.sys", nullptr, STATUS_DRIVER_ENTRYPOINT_NOT_FOUND, "exports no DriverEntry"},
      {u"ZarnMissingImport", u"MissingImportImage.sys", nullptr, STATUS_INVALID_IMAGE_FORMAT, "ZarnRoutineNoKernelHas"},
      {u"ZarnText", nullptr, u"\\SystemRoot\\System32\\drivers\\Text.sys", STATUS_INVALID_IMAGE_FORMAT, "Text.sys"},
      {u"ZarnGone", nullptr, u"\\SystemRoot\\System32\\drivers\\Gone.sys", STATUS_NO_SUCH_FILE, "is not there"},
      {u"ZarnDevicePath", nullptr, u"\\Device\\HarddiskVolume1\\x.sys", STATUS_OBJECT_PATH_SYNTAX_BAD, "names no file"},
  };
  for (const Case& c : cases) {
    const std::u16string service = c.service;
    SCOPED_TRACE(std::string(service.begin(), service.end()));
    if (c.image) {
      std::string error;
      ASSERT_TRUE(platform::wdm::InstallDriverFile(*fMachine, {service, c.image, {}, {}}, kImages, &error)) << error;
    } else {
      SetImagePath(service, c.imagePath);
    }
    EXPECT_EQ(fMachine->LoadDriver(service), c.status);
    EXPECT_NE(fMachine->LoadError(service).find(c.reason), std::string::npos) << fMachine->LoadError(service);
    EXPECT_EQ(fMachine->Driver(service), nullptr);
  }
  // A service with neither an entry nor an ImagePath is not installed.
  EXPECT_EQ(fMachine->LoadDriver(u"ZarnNeverInstalled"), STATUS_OBJECT_NAME_NOT_FOUND);
  // A package without its file installs nothing and says which file.
  std::string error;
  EXPECT_FALSE(platform::wdm::InstallDriverFile(*fMachine, {u"ZarnMissing", u"Missing.sys", {u"ROOT\\ZarnMissing"}, {}},
                                                kImages, &error));
  EXPECT_NE(error.find("Missing.sys"), std::string::npos) << error;
  EXPECT_EQ(Text(HKEY_LOCAL_MACHINE, u"System\\CurrentControlSet\\Services\\ZarnMissing", u"ImagePath"), u"");
  EXPECT_EQ(fMachine->HardwareIdService(u"ROOT\\ZarnMissing"), u"");
}

TEST_F(DriverImage, PlugAndPlayLoadsTheDriverOfARootDeviceFromItsFile) {
  std::string error;
  ASSERT_TRUE(platform::wdm::InstallDriverFile(*fMachine, {u"ZarnEchoImage", u"EchoImage.sys", {}, {}}, kImages, &error))
      << error;
  PDEVICE_OBJECT pdo = nullptr;
  // The echo driver has no AddDevice: its stack fails, but only after the
  // machine found and loaded its file.
  EXPECT_EQ(fMachine->AddRootDevice(u"ZarnEchoImage", {u"ROOT\\ZarnEchoImage"}, &pdo), STATUS_NOT_SUPPORTED);
  EXPECT_NE(fMachine->Driver(u"ZarnEchoImage"), nullptr);
  EXPECT_FALSE(fMachine->DriverImage(u"ZarnEchoImage").empty());
}

}  // namespace

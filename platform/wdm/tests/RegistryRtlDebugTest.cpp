// Zw* registry calls over the machine's hive (shared with user mode),
// counted strings and the Rtl helpers, the system version, and the debug
// print log.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/wdm/wdm.h"
#include "platform/win32/errors.h"
#include "platform/win32/registry.h"
#include "platform/win32/testing/TestSupport.h"

namespace {

using platform::testing::ScopedMachineRoot;

constexpr const char16_t* kBase = u"\\Registry\\Machine\\SOFTWARE\\ZarnKernelTest";

class ZwRegistry : public ::testing::Test {
 protected:
  NTSTATUS Create(const std::u16string& path, HANDLE* key, ULONG* disposition = nullptr, HANDLE root = nullptr) {
    UNICODE_STRING name;
    RtlInitUnicodeString(&name, path.c_str());
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE, root, nullptr);
    return ZwCreateKey(key, KEY_ALL_ACCESS, &attributes, 0, nullptr, REG_OPTION_NON_VOLATILE, disposition);
  }
  NTSTATUS Open(const std::u16string& path, HANDLE* key) {
    UNICODE_STRING name;
    RtlInitUnicodeString(&name, path.c_str());
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE, nullptr, nullptr);
    return ZwOpenKey(key, KEY_ALL_ACCESS, &attributes);
  }
  static NTSTATUS SetDword(HANDLE key, const char16_t* valueName, ULONG value) {
    UNICODE_STRING name;
    RtlInitUnicodeString(&name, valueName);
    return ZwSetValueKey(key, &name, 0, REG_DWORD, &value, sizeof value);
  }
  ScopedMachineRoot fRoot;
};

TEST_F(ZwRegistry, CreateNeedsTheParentAndTellsNewFromExisting) {
  HANDLE key = nullptr;
  EXPECT_EQ(Create(std::u16string(kBase) + u"\\A\\B", &key), STATUS_OBJECT_NAME_NOT_FOUND);
  ULONG disposition = 0;
  ASSERT_EQ(Create(kBase, &key, &disposition), STATUS_SUCCESS);
  EXPECT_EQ(disposition, static_cast<ULONG>(REG_CREATED_NEW_KEY));
  ZwClose(key);
  ASSERT_EQ(Create(std::u16string(kBase) + u"\\", &key, &disposition), STATUS_SUCCESS);
  EXPECT_EQ(disposition, static_cast<ULONG>(REG_OPENED_EXISTING_KEY));
  // Relative to an open key.
  HANDLE child = nullptr;
  ASSERT_EQ(Create(u"Child", &child, &disposition, key), STATUS_SUCCESS);
  EXPECT_EQ(disposition, static_cast<ULONG>(REG_CREATED_NEW_KEY));
  ZwClose(child);
  ZwClose(key);
  EXPECT_EQ(platform::RegistryOpenKey(u"HKEY_LOCAL_MACHINE\\SOFTWARE\\zarnkerneltest\\child"), ERROR_SUCCESS);
  EXPECT_EQ(Open(std::u16string(kBase) + u"\\Missing", &key), STATUS_OBJECT_NAME_NOT_FOUND);
}

TEST_F(ZwRegistry, QueryValueSizeThenDataAndSharedWithUserMode) {
  HANDLE key = nullptr;
  ASSERT_EQ(Create(kBase, &key), STATUS_SUCCESS);
  ASSERT_EQ(SetDword(key, u"Level", 17), STATUS_SUCCESS);
  // User mode reads what the kernel wrote.
  platform::RegistryValue value;
  ASSERT_EQ(platform::RegistryQueryValue(u"HKLM\\SOFTWARE\\ZarnKernelTest", u"level", &value), ERROR_SUCCESS);
  EXPECT_EQ(value.type, static_cast<DWORD>(REG_DWORD));
  ASSERT_EQ(value.data.size(), 4u);
  // And the kernel reads what user mode wrote.
  const BYTE blob[5] = {1, 2, 3, 4, 5};
  ASSERT_EQ(platform::RegistrySetValue(u"HKLM\\SOFTWARE\\ZarnKernelTest", u"Blob", REG_BINARY, blob, 5),
            ERROR_SUCCESS);
  UNICODE_STRING name = RTL_CONSTANT_STRING(u"BLOB");
  ULONG needed = 0;
  EXPECT_EQ(ZwQueryValueKey(key, &name, KeyValuePartialInformation, nullptr, 0, &needed), STATUS_BUFFER_TOO_SMALL);
  ULONG fixed = offsetof(KEY_VALUE_PARTIAL_INFORMATION, Data);
  EXPECT_EQ(needed, fixed + 5);
  std::vector<UCHAR> buffer(needed);
  // Room for the header only: the header is written, the data is not.
  EXPECT_EQ(ZwQueryValueKey(key, &name, KeyValuePartialInformation, buffer.data(), fixed, &needed),
            STATUS_BUFFER_OVERFLOW);
  ASSERT_EQ(ZwQueryValueKey(key, &name, KeyValuePartialInformation, buffer.data(), needed, &needed), STATUS_SUCCESS);
  auto* info = reinterpret_cast<PKEY_VALUE_PARTIAL_INFORMATION>(buffer.data());
  EXPECT_EQ(info->Type, static_cast<ULONG>(REG_BINARY));
  EXPECT_EQ(info->DataLength, 5u);
  EXPECT_EQ(std::memcmp(info->Data, blob, 5), 0);
  UNICODE_STRING missing = RTL_CONSTANT_STRING(u"Missing");
  EXPECT_EQ(ZwQueryValueKey(key, &missing, KeyValuePartialInformation, buffer.data(), needed, &needed),
            STATUS_OBJECT_NAME_NOT_FOUND);
  ZwClose(key);
}

TEST_F(ZwRegistry, EnumerateAndDeleteKeys) {
  HANDLE key = nullptr, child = nullptr;
  ASSERT_EQ(Create(kBase, &key), STATUS_SUCCESS);
  for (const char16_t* name : {u"Devices", u"Children"}) {
    ASSERT_EQ(Create(name, &child, nullptr, key), STATUS_SUCCESS);
    ZwClose(child);
  }
  std::vector<std::u16string> names;
  for (ULONG i = 0;; ++i) {
    UCHAR buffer[256];
    ULONG length = 0;
    NTSTATUS status = ZwEnumerateKey(key, i, KeyBasicInformation, buffer, sizeof buffer, &length);
    if (status == STATUS_NO_MORE_ENTRIES) break;
    ASSERT_EQ(status, STATUS_SUCCESS);
    auto* info = reinterpret_cast<PKEY_BASIC_INFORMATION>(buffer);
    names.emplace_back(info->Name, info->NameLength / sizeof(WCHAR));
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Children", u"Devices"}));
  // A key with subkeys cannot be deleted; a leaf can, and its handle then
  // answers STATUS_KEY_DELETED.
  EXPECT_EQ(ZwDeleteKey(key), STATUS_CANNOT_DELETE);
  ASSERT_EQ(Open(std::u16string(kBase) + u"\\Devices", &child), STATUS_SUCCESS);
  ASSERT_EQ(ZwDeleteKey(child), STATUS_SUCCESS);
  EXPECT_EQ(SetDword(child, u"X", 1), STATUS_KEY_DELETED);
  ZwClose(child);
  EXPECT_EQ(Open(std::u16string(kBase) + u"\\Devices", &child), STATUS_OBJECT_NAME_NOT_FOUND);
  ZwClose(key);
}

TEST_F(ZwRegistry, RegistryCallsArePassiveOnly) {
  HANDLE key = nullptr;
  KIRQL old;
  platform::wdm::BugCheckHandler previous =
      platform::wdm::SetBugCheckHandler([](const std::string&, ULONG) {});
  KeRaiseIrql(DISPATCH_LEVEL, &old);
  NTSTATUS status = Create(kBase, &key);
  KeLowerIrql(old);
  platform::wdm::SetBugCheckHandler(std::move(previous));
  EXPECT_FALSE(NT_SUCCESS(status));
}

TEST(CountedStrings, InitCopyAppendCompare) {
  UNICODE_STRING a;
  RtlInitUnicodeString(&a, u"\\DosDevices\\ZARNFWA");
  EXPECT_EQ(a.Length, 19 * 2);
  EXPECT_EQ(a.MaximumLength, 20 * 2);
  UNICODE_STRING b = RTL_CONSTANT_STRING(u"\\dosdevices\\zarnfwa");
  EXPECT_TRUE(RtlEqualUnicodeString(&a, &b, TRUE));
  EXPECT_FALSE(RtlEqualUnicodeString(&a, &b, FALSE));
  UNICODE_STRING prefix = RTL_CONSTANT_STRING(u"\\DOSDEVICES\\");
  EXPECT_TRUE(RtlPrefixUnicodeString(&prefix, &a, TRUE));
  EXPECT_FALSE(RtlPrefixUnicodeString(&a, &prefix, TRUE));

  WCHAR storage[8];
  UNICODE_STRING small{0, sizeof storage, storage};
  EXPECT_EQ(RtlAppendUnicodeToString(&small, u"abc"), STATUS_SUCCESS);
  EXPECT_EQ(RtlAppendUnicodeToString(&small, u"defg"), STATUS_SUCCESS);
  EXPECT_EQ(small.Length, 14);
  // Appending past the maximum length fails and changes nothing.
  EXPECT_EQ(RtlAppendUnicodeToString(&small, u"hi"), STATUS_BUFFER_TOO_SMALL);
  EXPECT_EQ(small.Length, 14);
  RtlCopyUnicodeString(&small, &a);  // cut to what fits
  EXPECT_EQ(small.Length, sizeof storage);
  EXPECT_EQ(std::u16string(small.Buffer, 8), u"\\DosDevi");

  UNICODE_STRING number;
  WCHAR digits[12];
  number.Buffer = digits;
  number.Length = 0;
  number.MaximumLength = sizeof digits;
  ASSERT_EQ(RtlIntegerToUnicodeString(0x222007, 16, &number), STATUS_SUCCESS);
  EXPECT_EQ(std::u16string(number.Buffer, number.Length / 2), u"222007");
  ULONG parsed = 0;
  ASSERT_EQ(RtlUnicodeStringToInteger(&number, 16, &parsed), STATUS_SUCCESS);
  EXPECT_EQ(parsed, 0x222007u);

  ANSI_STRING ansi;
  ASSERT_EQ(RtlUnicodeStringToAnsiString(&ansi, &a, TRUE), STATUS_SUCCESS);
  EXPECT_STREQ(ansi.Buffer, "\\DosDevices\\ZARNFWA");
  UNICODE_STRING back;
  ASSERT_EQ(RtlAnsiStringToUnicodeString(&back, &ansi, TRUE), STATUS_SUCCESS);
  EXPECT_TRUE(RtlEqualUnicodeString(&a, &back, FALSE));
  RtlFreeAnsiString(&ansi);
  RtlFreeUnicodeString(&back);
}

TEST(CountedStrings, GuidTextRoundTrips) {
  const GUID guid = {0x3AEF6DCB, 0x3606, 0x45FA, {0xBF, 0xAD, 0x9F, 0x9B, 0x3A, 0xAF, 0x6E, 0xA1}};
  UNICODE_STRING text;
  ASSERT_EQ(RtlStringFromGUID(guid, &text), STATUS_SUCCESS);
  EXPECT_EQ(std::u16string(text.Buffer, text.Length / 2), u"{3AEF6DCB-3606-45FA-BFAD-9F9B3AAF6EA1}");
  GUID parsed{};
  ASSERT_EQ(RtlGUIDFromString(&text, &parsed), STATUS_SUCCESS);
  EXPECT_EQ(std::memcmp(&parsed, &guid, sizeof guid), 0);
  RtlFreeUnicodeString(&text);
  UNICODE_STRING bad = RTL_CONSTANT_STRING(u"{3AEF6DCB-3606-45FA-BFAD-9F9B3AAF6EA}");
  EXPECT_EQ(RtlGUIDFromString(&bad, &parsed), STATUS_INVALID_PARAMETER);
}

TEST(SafeStrings, PrintfIsBoundedAndTerminated) {
  char text[16];
  EXPECT_EQ(RtlStringCbPrintfA(text, sizeof text, "Error %d %s %ld\n", 27, "Api.cpp", 120L), STATUS_BUFFER_OVERFLOW);
  EXPECT_EQ(std::strlen(text), 15u);
  EXPECT_STREQ(text, "Error 27 Api.cp");
  char enough[80];
  EXPECT_EQ(RtlStringCbPrintfA(enough, sizeof enough, "Error %d %s %ld\n", 27, "Api.cpp", 120L), STATUS_SUCCESS);
  EXPECT_STREQ(enough, "Error 27 Api.cpp 120\n");
  // A precision bounds the text read: the source needs no terminator.
  const char unterminated[4] = {'a', 'b', 'c', 'd'};
  ASSERT_EQ(RtlStringCbPrintfA(enough, sizeof enough, "[%.*s] [%.2s] [%s]", 3, unterminated, "xyz", nullptr),
            STATUS_SUCCESS);
  EXPECT_STREQ(enough, "[abc] [xy] [(null)]");
  WCHAR wide[32];
  EXPECT_EQ(RtlStringCchPrintfW(wide, 32, u"%ws-%08lx", u"dev", 0xABCDul), STATUS_SUCCESS);
  EXPECT_EQ(std::u16string(wide), u"dev-0000abcd");
}

TEST(SystemVersion, DefaultsToTenAndIsConfigurable) {
  RTL_OSVERSIONINFOEXW info{};
  info.dwOSVersionInfoSize = sizeof info;
  ASSERT_EQ(RtlGetVersion(reinterpret_cast<PRTL_OSVERSIONINFOW>(&info)), STATUS_SUCCESS);
  EXPECT_EQ(info.dwMajorVersion, 10u);
  EXPECT_EQ(info.dwMinorVersion, 0u);
  EXPECT_EQ(info.wProductType, VER_NT_WORKSTATION);
  platform::wdm::WindowsVersion xp;
  xp.major = 5;
  xp.minor = 1;
  xp.servicePackMajor = 3;
  platform::wdm::SetWindowsVersion(xp);
  ASSERT_EQ(RtlGetVersion(reinterpret_cast<PRTL_OSVERSIONINFOW>(&info)), STATUS_SUCCESS);
  EXPECT_EQ(info.dwMajorVersion, 5u);
  EXPECT_EQ(info.dwMinorVersion, 1u);
  EXPECT_EQ(info.wServicePackMajor, 3);
  EXPECT_EQ(std::u16string(info.szCSDVersion), u"Service Pack 3");
  platform::wdm::SetWindowsVersion({});
  // The basic record gets the version without the extended fields.
  RTL_OSVERSIONINFOW basic{};
  basic.dwOSVersionInfoSize = sizeof basic;
  ASSERT_EQ(RtlGetVersion(&basic), STATUS_SUCCESS);
  EXPECT_EQ(basic.dwMajorVersion, 10u);
  basic.dwOSVersionInfoSize = 12;
  EXPECT_EQ(RtlGetVersion(&basic), STATUS_INVALID_PARAMETER);
}

TEST(DebugPrint, LinesAreCapturedWithComponentAndLevel) {
  platform::wdm::DebugLog::Clear();
  UNICODE_STRING counted = RTL_CONSTANT_STRING(u"ZARNFWA");
  DbgPrintEx(DPFLTR_IHVAUDIO_ID, DPFLTR_ERROR_LEVEL, "%s %ws %wZ %I64u %lx\n", "text", u"wide", &counted,
             static_cast<ULONG64>(1) << 40, 0xBEEFul);
  DbgPrint("second %d\n", -4);
  DbgPrintEx(DPFLTR_IHVAUDIO_ID, DPFLTR_ERROR_LEVEL, nullptr);
  std::vector<platform::wdm::DebugLine> lines = platform::wdm::DebugLog::Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].component, static_cast<ULONG>(DPFLTR_IHVAUDIO_ID));
  EXPECT_EQ(lines[0].level, static_cast<ULONG>(DPFLTR_ERROR_LEVEL));
  EXPECT_EQ(lines[0].text, "text wide ZARNFWA 1099511627776 beef\n");
  EXPECT_EQ(lines[1].component, static_cast<ULONG>(DPFLTR_DEFAULT_ID));
  EXPECT_TRUE(platform::wdm::DebugLog::Contains("second -4"));
  EXPECT_EQ(platform::wdm::DebugLog::Text(), lines[0].text + lines[1].text);
}

}  // namespace

#include <gtest/gtest.h>

#include <string>

#include "drivers/interface/shell/CountedString.h"
#include "drivers/interface/shell/RegistryKey.h"
#include "platform/wdm/wdm.h"
#include "platform/win32/errors.h"
#include "platform/win32/registry.h"
#include "platform/win32/testing/TestSupport.h"

namespace {

std::u16string Text(const CountedString& s) { return std::u16string(s.Text(), s.Length()); }

TEST(CountedString, KeepsTextViewAndTerminatorInStep) {
  CountedString s(u"\\REGISTRY\\MACHINE");
  s.Append(u"\\SOFTWARE");
  EXPECT_EQ(Text(s), u"\\REGISTRY\\MACHINE\\SOFTWARE");
  EXPECT_EQ(s.View()->Length, 2 * s.Length());
  EXPECT_EQ(s.View()->MaximumLength, 2 * s.Length());
  EXPECT_EQ(s.Text()[s.Length()], 0);
  s.SetFromAnsi("Dev\xE9");
  EXPECT_EQ(Text(s), u"Dev\u00E9");
  const GUID guid = {0x8CE6EECA, 0xFE3B, 0x4CE3, {0x88, 0xF4, 0x16, 0xA1, 0xB9, 0x6A, 0x56, 0x5B}};
  s.SetFromGuid(guid);
  EXPECT_EQ(Text(s), u"{8CE6EECA-FE3B-4CE3-88F4-16A1B96A565B}");
}

TEST(CountedString, CutsTextAt511Characters) {
  std::u16string longText(600, u'x');
  CountedString s(longText.c_str());
  EXPECT_EQ(s.Length(), 511u);
  s.Append(u"more");
  EXPECT_EQ(s.Length(), 511u);
  EXPECT_EQ(s.Text()[511], 0);
}

bool UserKeyExists(const char16_t* path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

TEST(RegistryKey, OpeningADriverKeyCreatesItsParents) {
  platform::testing::ScopedMachineRoot root;
  KeyResult result = RegistryKey::OpenDriverKey(u"Dev1");
  ASSERT_TRUE(result.valid);
  ASSERT_NE(result.key->Handle(), nullptr);
  EXPECT_TRUE(UserKeyExists(u"SOFTWARE\\ZARN\\Driver\\FireWire\\Audio\\Dev1"));
  KeyResult sub = result.key->OpenSubKey(u"Inner");
  ASSERT_TRUE(sub.valid);
  EXPECT_TRUE(UserKeyExists(u"SOFTWARE\\ZARN\\Driver\\FireWire\\Audio\\Dev1\\Inner"));
}

TEST(RegistryKey, GetDwordTakesOnlyFourByteDwords) {
  platform::testing::ScopedMachineRoot root;
  KeyResult result = RegistryKey::OpenDriverKey(u"Values");
  ASSERT_TRUE(result.valid);
  EXPECT_EQ(result.key->SetDword(u"Rate", 48000), STATUS_SUCCESS);
  ULONG value = 0;
  EXPECT_TRUE(result.key->GetDword(u"Rate", &value));
  EXPECT_EQ(value, 48000u);
  CountedString path(u"\\REGISTRY\\MACHINE\\SOFTWARE\\ZARN\\Driver\\FireWire\\Audio\\Values\\");
  const uint32_t four = 7;
  ASSERT_TRUE(WriteBinary(path.View(), u"Binary", &four, sizeof(four)));
  value = 0;
  EXPECT_FALSE(result.key->GetDword(u"Binary", &value));
  EXPECT_EQ(value, 0u);
  EXPECT_FALSE(result.key->GetDword(u"Missing", &value));
}

TEST(RegistryKey, ReadValueTakesDataUpToTheCallersLength) {
  platform::testing::ScopedMachineRoot root;
  CountedString path(u"\\Registry\\Machine\\SOFTWARE\\ZARN\\Test\\");
  const uint8_t data[6] = {1, 2, 3, 4, 5, 6};
  ASSERT_TRUE(WriteBinary(path.View(), u"Blob", data, sizeof(data)));
  uint8_t buffer[8] = {};
  ULONG length = 6;
  EXPECT_TRUE(ReadValue(path.View(), u"Blob", buffer, &length));
  EXPECT_EQ(length, 6u);
  EXPECT_EQ(buffer[5], 6);
  uint8_t small[5] = {9, 9, 9, 9, 9};
  length = 5;
  EXPECT_FALSE(ReadValue(path.View(), u"Blob", small, &length));
  EXPECT_EQ(small[0], 9);
  length = 8;
  EXPECT_FALSE(ReadValue(path.View(), u"Nothing", buffer, &length));
}

}  // namespace

// The console's start-up texts: driver and console error boxes, the device
// type names and their reading back from stored names.
#include <gtest/gtest.h>

#include <cstring>

#include "clientapi/fw/FWCnslException.h"
#include "framework/items/ContainerItem.h"
#include "framework/items/ResourceAccess.h"
#include "mixer/app/CnslError.h"
#include "mixer/app/Main.h"
#include "mixer/app/tests/AppTestSupport.h"

namespace {

using app_testing::Boxes;

zarnfw::CnslException DriverError(uint32_t code, const char* driverText) {
  zarnfw::CnslException error("CoreDeviceWinFWFX.cpp", 417);
  error.code = code;
  std::snprintf(error.text, sizeof error.text, "%s", driverText);
  return error;
}

std::u16string Wide(const char* text) {
  std::u16string out;
  for (const char* p = text; *p; ++p) out += static_cast<char16_t>(static_cast<unsigned char>(*p));
  return out;
}

class MainTest : public app_testing::ConsoleTest {};

TEST_F(MainTest, DriverErrorsShowTheirTextsUnderTheCaption) {
  struct Case {
    uint32_t code;
    const char* expected;
  } cases[] = {
      {4, "No ZARN Audio devices detected."},
      {15, "No ZARN Audio devices detected."},
      {20, "Version mismatch.  The application can't communicate with the driver. \n\nDriver file Error 20 Shell 88"},
      {13, "The ZARN driver requires more memory \n\nDriver file Error 20 Shell 88"},
      {25, "The device is on a bus that cannot support this transfer rate"},
      {7, "The driver has reported a ZARN error 7.\n\nCalled from file CoreDeviceWinFWFX.cpp line 417.\n\n"
          "Driver file Error 20 Shell 88."},
  };
  for (const Case& c : cases) {
    Boxes().clear();
    ShowDriverError(DriverError(c.code, "Error 20 Shell 88"));
    ASSERT_EQ(Boxes().size(), 1u) << c.code;
    EXPECT_EQ(Boxes()[0].text, Wide(c.expected)) << c.code;
    EXPECT_EQ(Boxes()[0].caption, u"ZARN Audio");
    EXPECT_EQ(Boxes()[0].text.find(u'%'), std::u16string::npos);
  }
}

TEST_F(MainTest, ADriverTextThatFillsItsFieldIsReadWithinIt) {
  zarnfw::CnslException error("x.cpp", 1);
  error.code = 7;
  std::memset(error.text, '%', sizeof error.text);  // no terminating zero, placeholders everywhere
  const UString text = DriverErrorText(error);
  EXPECT_LE(text.Length(), 511u);
  // The driver's bytes are data, never a format: exactly 80 of them appear.
  const size_t from = text.Units().find(u"Driver file ") + 12;
  EXPECT_EQ(text.Units().substr(from), std::u16string(80, u'%') + u".");
}

TEST_F(MainTest, ConsoleErrorsShowTheirLocalisedKeys) {
  const struct {
    int32_t code;
    const char16_t* key;
  } cases[] = {{1, u"DriverNoDevices"}, {2, u"FileError"}, {3, u"Unknown"}, {4, u"WrongDriverVersion"},
               {5, u"NoDeviceFeatureError"}, {0, u"Unknown"}, {99, u"Unknown"}};
  for (const auto& c : cases) {
    Boxes().clear();
    ShowConsoleError(CnslError{"Main", 52, c.code});
    ASSERT_EQ(Boxes().size(), 1u);
    // No translation of these keys exists: the key itself is shown.
    EXPECT_EQ(Boxes()[0].text, std::u16string(c.key)) << c.code;
    EXPECT_EQ(Boxes()[0].caption, u"ZARN Audio");
  }
}

TEST(MainLanguage, USEnglishIsenUS) {
  const Orvanta::LanguageCode code = Orvanta::ResourceAccess::LanguageCodeOf(0x0409);
  EXPECT_EQ(std::string(code.fCode, 4), "enUS");
}

TEST(MainDeviceTypes, DisplayNames) {
  const struct {
    int32_t type;
    const char16_t* name;
  } cases[] = {{0, u""}, {1, u""}, {2, u"ZARN Tavrikmk2"}, {5, u""}, {12, u"ZARN Tavrikmk3"},
               {16, u"ZARN Vindle mk3 Hybrid"}, {19, u"PCI-KQR"}, {23, u"ZARN Pennaplex II"}, {24, u"ZARN Tavrikx"},
               {25, u""}, {-1, u""}, {1000, u""}};
  for (const auto& c : cases) EXPECT_EQ(console::DeviceTypeName(c.type), UString(c.name)) << c.type;
}

TEST(MainDeviceTypes, NamesReadBackLongestModelTextFirst) {
  const struct {
    const char16_t* name;
    int32_t type;
  } cases[] = {{u"ZARN Vindle mk3 Hybrid", 16}, {u"ZARN Vindle mk3", 14}, {u"ZARN Vindle", 7},
               {u"My TavrikmkII box", 2},       {u"", 0},                 {u"ZARN Tavrikmk3 Hybrid", 18},
               {u"ZARN Tavrikmk3", 12},         {u"ZARN Sollen8 USB", 9},  {u"ZARN Pennaplex II", 23},
               {u"PCI-KQR", 19},                {u"Something else", 0}};
  for (const auto& c : cases) EXPECT_EQ(DeviceTypeFromName(UString(c.name)), c.type) << UString(c.name).ToUTF8();
  // Every display name reads back as its own type.
  for (int32_t type = 2; type <= 24; ++type)
    if (type != 5) {
      EXPECT_EQ(DeviceTypeFromName(console::DeviceTypeName(type)), type);
    }
}

TEST(MainItems, EmptyGroupsAreLeftOut) {
  auto parent = Orvanta::ContainerItem::Create(UString(u"p"));
  AddItemIfNotEmpty(parent, Orvanta::ContainerItem::Create(UString(u"empty")));
  AddItemIfNotEmpty(parent, nullptr);
  AddItemIfNotEmpty(nullptr, parent);
  EXPECT_EQ(parent->GetItemCount(), 0u);
  auto child = Orvanta::ContainerItem::Create(UString(u"full"));
  child->AddDouble(UString(u"x"), 1);
  AddItemIfNotEmpty(parent, child);
  EXPECT_EQ(parent->FindContainer(UString(u"full")), child);
}

}  // namespace

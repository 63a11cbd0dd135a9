// Helpers shared by the item tests: fixture files, documents in memory and
// comparison of whole trees.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "framework/core/NumberTexts.h"
#include "framework/items/ContainerItem.h"
#include "framework/items/DoubleItem.h"
#include "framework/items/ItemFile.h"
#include "framework/items/OSTypeItem.h"
#include "framework/items/RawDataItem.h"
#include "framework/items/SInt32Item.h"
#include "framework/items/UStringItem.h"
#include "platform/win32/testing/TestSupport.h"

namespace Orvanta::testing {

inline UString U(const char* utf8) { return UString(utf8, UString::kUTF8); }

inline std::string ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

inline void WriteHostFile(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline std::string Fixture(const char* name) {
  return ReadHostFile(platform::testing::SourceDir() + "/framework/items/tests/fixtures/" + name);
}

inline std::string WriteToBytes(const ItemPtr& item) {
  std::ostringstream out;
  Item::WriteDocument(item, &out);
  return out.str();
}

inline ContainerItemPtr ReadFromBytes(const std::string& bytes) {
  std::istringstream in(bytes);
  return ReadItemStream(&in);
}

// The error code an operation throws as an integer, 0 when it throws none.
template <class Operation>
int ThrownCode(Operation operation) {
  try {
    operation();
  } catch (int code) {
    return code;
  }
  return 0;
}

// xmllint's verdict on a document: testing::AssertionSuccess when it is
// well-formed XML.
inline ::testing::AssertionResult AcceptedByXmllint(const std::string& bytes) {
  std::string file = platform::testing::MakeTempFolder("xmllint") + "/document.xml";
  WriteHostFile(file, bytes);
  std::string command = "xmllint --noout --nonet '" + file + "' 2>&1";
  int status = std::system(command.c_str());
  if (status == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "xmllint refused:\n" << bytes;
}

inline bool HaveXmllint() { return std::system("command -v xmllint >/dev/null 2>&1") == 0; }

// The attributes written back with an item: all but name, value and size.
inline ItemAttributeList ExtraAttributes(const Item& item) {
  ItemAttributeList extra;
  for (const ItemAttribute& attribute : item.GetAttributes()) {
    if (attribute.fName == UString(u"name") || attribute.fName == UString(u"value") ||
        attribute.fName == UString(u"size"))
      continue;
    bool seen = false;
    for (const ItemAttribute& known : extra) seen = seen || known.fName == attribute.fName;
    if (!seen) extra.push_back(attribute);
  }
  return extra;
}

// Same kinds, names, values, child order and extra attributes.
inline ::testing::AssertionResult SameTree(const ItemPtr& expected, const ItemPtr& actual,
                                           const std::string& where = "root") {
  if (!expected || !actual) {
    if (!expected && !actual) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << where << ": one side is missing";
  }
  if (expected->GetType() != actual->GetType()) return ::testing::AssertionFailure() << where << ": kind differs";
  if (!(expected->GetName() == actual->GetName()))
    return ::testing::AssertionFailure() << where << ": name " << actual->GetName().ToUTF8() << " instead of "
                                         << expected->GetName().ToUTF8();
  ItemAttributeList expectedExtra = ExtraAttributes(*expected);
  ItemAttributeList actualExtra = ExtraAttributes(*actual);
  if (expectedExtra.size() != actualExtra.size())
    return ::testing::AssertionFailure() << where << ": extra attribute count differs";
  for (size_t at = 0; at < expectedExtra.size(); ++at)
    if (!(expectedExtra[at].fName == actualExtra[at].fName) || !(expectedExtra[at].fValue == actualExtra[at].fValue))
      return ::testing::AssertionFailure() << where << ": extra attribute " << at << " differs";
  std::string here = where + "/" + expected->GetName().ToUTF8();
  switch (expected->GetType()) {
    case kSInt32Type:
      if (ToSInt32Item(expected)->GetValue() != ToSInt32Item(actual)->GetValue())
        return ::testing::AssertionFailure() << here << ": integer differs";
      break;
    case kDoubleType: {
      // Values are stored with six decimals: equal means the same text.
      UString a = DoubleToUString(ToDoubleItem(expected)->GetValue());
      UString b = DoubleToUString(ToDoubleItem(actual)->GetValue());
      if (!(a == b)) return ::testing::AssertionFailure() << here << ": " << b.ToUTF8() << " instead of " << a.ToUTF8();
      break;
    }
    case kOSTypeType:
      if (ToOSTypeItem(expected)->GetValue() != ToOSTypeItem(actual)->GetValue())
        return ::testing::AssertionFailure() << here << ": code differs";
      break;
    case kUStringType:
      if (!(ToUStringItem(expected)->GetString() == ToUStringItem(actual)->GetString()))
        return ::testing::AssertionFailure() << here << ": text \"" << ToUStringItem(actual)->GetString().ToUTF8()
                                             << "\" instead of \"" << ToUStringItem(expected)->GetString().ToUTF8()
                                             << "\"";
      break;
    case kRawDataType: {
      const RawDataBufferPtr& a = ToRawDataItem(expected)->GetBuffer();
      const RawDataBufferPtr& b = ToRawDataItem(actual)->GetBuffer();
      int32_t countA = a && a->fBytes ? a->fCount : 0;
      int32_t countB = b && b->fBytes ? b->fCount : 0;
      if (countA != countB) return ::testing::AssertionFailure() << here << ": byte count differs";
      for (int32_t at = 0; at < countA; ++at)
        if (a->fBytes[at] != b->fBytes[at]) return ::testing::AssertionFailure() << here << ": byte " << at;
      break;
    }
    case kContainerType: {
      ContainerItemPtr a = ToContainerItem(expected), b = ToContainerItem(actual);
      if (a->GetItemCount() != b->GetItemCount())
        return ::testing::AssertionFailure() << here << ": " << b->GetItemCount() << " children instead of "
                                             << a->GetItemCount();
      for (size_t at = 0; at < a->GetItemCount(); ++at) {
        ::testing::AssertionResult child = SameTree(a->GetItem(at), b->GetItem(at), here);
        if (!child) return child;
      }
      break;
    }
  }
  if (actual->IsDirty()) return ::testing::AssertionFailure() << here << ": read back dirty";
  return ::testing::AssertionSuccess();
}

}  // namespace Orvanta::testing

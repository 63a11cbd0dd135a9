// Item trees: the name index, removal, dirty flags and what each kind writes.
#include "framework/items/tests/ItemTestSupport.h"

namespace Orvanta {
namespace {

using testing::WriteToBytes;

TEST(ContainerItemTest, LastChildOfANameWinsAndTheKindMustMatch) {
  ContainerItemPtr container = ContainerItem::Create(u"c");
  std::shared_ptr<SInt32Item> integer = container->AddSInt32(u"a", 1);
  std::shared_ptr<DoubleItem> real = container->AddDouble(u"a", 2.0);
  EXPECT_EQ(container->GetItemCount(), 2u);
  EXPECT_FALSE(container->FindSInt32(u"a"));
  EXPECT_EQ(container->FindDouble(u"a"), real);
  EXPECT_FALSE(container->FindItem(kSInt32Type, u"b"));

  container->RemoveItem(real);
  EXPECT_EQ(container->FindSInt32(u"a"), integer);
  EXPECT_EQ(container->GetItemCount(), 1u);
  EXPECT_FALSE(container->GetItem(1));
}

TEST(ContainerItemTest, RemovingRebuildsPositionsOfLaterChildren) {
  ContainerItemPtr container = ContainerItem::Create(u"c");
  std::shared_ptr<SInt32Item> first = container->AddSInt32(u"first", 1);
  container->AddSInt32(u"x", 2);
  std::shared_ptr<UStringItem> text = container->AddUString(u"t", u"hello");
  std::shared_ptr<SInt32Item> lastX = container->AddSInt32(u"x", 3);

  container->SetDirty(false);
  container->RemoveItem(first);
  EXPECT_FALSE(container->GetDirtyFlag());
  EXPECT_EQ(container->FindSInt32(u"x"), lastX);
  EXPECT_EQ(container->GetUStringValue(u"t"), UString(u"hello"));
  EXPECT_EQ(container->GetUStringValue(u"missing"), UString());

  // Not a child (any more): nothing happens.
  container->RemoveItem(first);
  EXPECT_EQ(container->GetItemCount(), 3u);
}

TEST(ContainerItemTest, RenamingKeepsThePositionAndMovesTheIndex) {
  ContainerItemPtr container = ContainerItem::Create(u"c");
  container->AddSInt32(u"a", 1);
  ContainerItemPtr child = container->AddContainer(u"old");
  container->AddSInt32(u"z", 3);
  container->SetDirty(false);

  container->RenameItem(child, u"new");
  EXPECT_EQ(child->GetName(), UString(u"new"));
  EXPECT_EQ(container->GetItem(1), child);
  EXPECT_EQ(container->FindContainer(u"new"), child);
  EXPECT_FALSE(container->FindContainer(u"old"));
  EXPECT_TRUE(container->GetDirtyFlag());

  // Not a child: nothing happens.
  ContainerItemPtr stranger = ContainerItem::Create(u"s");
  container->RenameItem(stranger, u"other");
  EXPECT_EQ(stranger->GetName(), UString(u"s"));
}

TEST(ContainerItemTest, AddingItselfFailsAndChangesNothing) {
  ContainerItemPtr container = ContainerItem::Create(u"c");
  container->SetDirty(false);
  EXPECT_EQ(testing::ThrownCode([&] { container->AddItem(container); }), -50);
  EXPECT_EQ(container->GetItemCount(), 0u);
  EXPECT_FALSE(container->IsDirty());
}

TEST(ContainerItemTest, DirtyChildMakesTheTreeDirtyUntilWritten) {
  ContainerItemPtr root = ContainerItem::Create(u"root");
  ContainerItemPtr section = root->AddContainer(u"section");
  std::shared_ptr<SInt32Item> leaf = section->AddSInt32(u"leaf", 1);
  EXPECT_FALSE(leaf->IsDirty());  // leaves are created clean
  root->SetDirty(false);
  section->SetDirty(false);
  EXPECT_FALSE(root->IsDirty());

  leaf->SetValue(2);
  leaf->SetDirty(true);
  EXPECT_TRUE(root->IsDirty());
  EXPECT_FALSE(root->GetDirtyFlag());

  WriteToBytes(root);
  EXPECT_FALSE(root->IsDirty());
  EXPECT_FALSE(leaf->GetDirtyFlag());
}

TEST(UStringItemTest, OnlyADifferentTextMakesItDirty) {
  std::shared_ptr<UStringItem> text = UStringItem::Create(u"t", u"same");
  text->SetString(u"same");
  EXPECT_FALSE(text->IsDirty());
  text->SetString(u"other");
  EXPECT_TRUE(text->IsDirty());
  EXPECT_EQ(text->GetString(), UString(u"other"));
}

TEST(ItemTest, KindConversionsAnswerEmptyForOtherKinds) {
  ItemPtr integer = SInt32Item::Create(u"i", 1);
  EXPECT_TRUE(ToSInt32Item(integer));
  EXPECT_FALSE(ToDoubleItem(integer));
  EXPECT_FALSE(ToContainerItem(integer));
  EXPECT_FALSE(ToUStringItem(ItemPtr()));
}

TEST(ItemTest, GetAttributeFindsTheFirstOfAName) {
  ItemPtr item = SInt32Item::Create(u"i", 1);
  item->SetAttributes({{u"x", u"1"}, {u"x", u"2"}});
  UString value(u"untouched");
  EXPECT_FALSE(item->GetAttribute(u"y", value));
  EXPECT_EQ(value, UString(u"untouched"));
  EXPECT_TRUE(item->GetAttribute(u"x", value));
  EXPECT_EQ(value, UString(u"1"));
}

// The element line each item writes, inside a one-item document.
std::string ElementLine(const ItemPtr& item) {
  std::string bytes = WriteToBytes(item);
  const std::string head = "<resource_list>\r\n\t";
  const std::string tail = "\r\n</resource_list>";
  size_t start = bytes.find(head);
  if (start == std::string::npos || bytes.size() < start + head.size() + tail.size()) return "<malformed>";
  return bytes.substr(start + head.size(), bytes.size() - start - head.size() - tail.size());
}

TEST(ItemTest, ValueTextsOfTheLeafKinds) {
  auto data = [](int32_t count) {
    auto buffer = std::make_shared<RawDataBuffer>(count);
    for (int32_t at = 0; at < count; ++at) buffer->fBytes[at] = static_cast<uint8_t>(0xF0 + at);
    return RawDataItem::Create(buffer, u"d");
  };
  struct Case {
    ItemPtr item;
    const char* line;
  } cases[] = {
      {DoubleItem::Create(u"d", 3), "<DBLE name=\"d\" value=\"3\"/>"},
      {DoubleItem::Create(u"d", 3.1415926), "<DBLE name=\"d\" value=\"3.141593\"/>"},
      {DoubleItem::Create(u"d", -0.25), "<DBLE name=\"d\" value=\"-0.250000\"/>"},
      {DoubleItem::Create(u"d", 1e-7), "<DBLE name=\"d\" value=\"0.000000\"/>"},
      {SInt32Item::Create(u"i", -17), "<SINT name=\"i\" value=\"-17\"/>"},
      {OSTypeItem::Create(u"o", 0x61620000u), "<OSTY name=\"o\" value=\"ab\"/>"},
      {OSTypeItem::Create(u"o", 0), "<OSTY name=\"o\" value=\"\"/>"},
      {UStringItem::Create(u"t", u""), "<TEXT name=\"t\"></TEXT>"},
      {UStringItem::Create(u"t", u" "), "<TEXT name=\"t\">XML_SPACE_ENCODE</TEXT>"},
      {UStringItem::Create(u"t", u"  "), "<TEXT name=\"t\">  </TEXT>"},
      {ContainerItem::Create(u""), "<XSET name=\"\"/>"},
      {data(3), "<DATA name=\"d\" size=\"3\">\r\n\t\tf0f1f2\r\n\t</DATA>"},
      {data(0), "<DATA name=\"d\" size=\"0\"/>"},
      {RawDataItem::Create(nullptr, u"d"), "<DATA name=\"d\"/>"},
      {RawDataItem::Create(std::make_shared<RawDataBuffer>(), u"d"), "<DATA name=\"d\"/>"},
  };
  for (const Case& c : cases) EXPECT_EQ(ElementLine(c.item), c.line);
}

TEST(ItemTest, ExtraAttributesAreWrittenInOrderWithoutTheKindsOwn) {
  ItemPtr item = SInt32Item::Create(u"i", 5);
  item->SetAttributes({{u"lang", u"dede"}, {u"size", u"9"}, {u"x", u"1"}, {u"name", u"other"}, {u"value", u"8"}});
  EXPECT_EQ(ElementLine(item), "<SINT name=\"i\" lang=\"dede\" x=\"1\" value=\"5\"/>");
}

TEST(ItemTest, CommentRunsOfDashesShrinkToOne) {
  ItemPtr item = ContainerItem::Create(u"c");
  item->SetComment(u"a--b---c");
  EXPECT_EQ(ElementLine(item), "<!--a-b-c-->\r\n\t<XSET name=\"c\"/>");
}

}  // namespace
}  // namespace Orvanta

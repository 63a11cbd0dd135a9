// The deep copy of an item tree: every kind it knows, nested containers,
// raw data in a buffer of its own, and an 'OSTY' child left out with its
// message.
#include <gtest/gtest.h>

#include "framework/items/ContainerItem.h"
#include "framework/items/DoubleItem.h"
#include "framework/items/DuplicateContainer.h"
#include "framework/items/OSTypeItem.h"
#include "framework/items/RawDataItem.h"
#include "framework/items/SInt32Item.h"
#include "framework/items/UStringItem.h"

namespace Orvanta {
namespace {

TEST(DuplicateContainerTest, EveryKnownKindIsCopiedInOrderAndAnOSTypeIsLeftOutOnce) {
  ContainerItemPtr source = ContainerItem::Create(UString(u"Settings"));
  source->AddSInt32(UString(u"Left"), -12);
  source->AddItem(OSTypeItem::Create(UString(u"Kind"), MakeOSType("2vuy")));
  source->AddDouble(UString(u"Rate"), 29.97);
  source->AddUString(UString(u"Name"), UString(u"Take \u00e9"));
  auto bytes = std::make_shared<RawDataBuffer>(3);
  bytes->fBytes[0] = 1;
  bytes->fBytes[1] = 2;
  bytes->fBytes[2] = 255;
  source->AddItem(RawDataItem::Create(bytes, UString(u"Block")));
  ContainerItemPtr inner = source->AddContainer(UString(u"Inner"));
  inner->AddSInt32(UString(u"Depth"), 2);
  inner->AddItem(OSTypeItem::Create(UString(u"Nested"), MakeOSType("v210")));
  source->GetItem(0)->SetComment(UString(u"not copied"));

  ::testing::internal::CaptureStdout();
  ContainerItemPtr copy = DuplicateContainer(source);
  const std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed,
            "DuplicateContainer cant duplicate this XMLSerializable type.\n"
            "DuplicateContainer cant duplicate this XMLSerializable type.\n");  // one for each 'OSTY'

  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, source);
  EXPECT_EQ(copy->GetName(), UString(u"Settings"));
  ASSERT_EQ(copy->GetItemCount(), 5u);
  const OSType kinds[] = {kSInt32Type, kDoubleType, kUStringType, kRawDataType, kContainerType};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(copy->GetItem(i)->GetType(), kinds[i]) << i;
  EXPECT_EQ(copy->FindSInt32(UString(u"Left"))->GetValue(), -12);
  EXPECT_TRUE(copy->GetItem(0)->GetComment().IsEmpty());
  EXPECT_EQ(copy->FindDouble(UString(u"Rate"))->GetValue(), 29.97);
  EXPECT_EQ(copy->GetUStringValue(UString(u"Name")), UString(u"Take \u00e9"));
  auto block = ToRawDataItem(copy->GetItem(3));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->GetName(), UString(u"Block"));
  ASSERT_EQ(block->GetBuffer()->fCount, 3);
  EXPECT_NE(block->GetBuffer(), bytes);
  bytes->fBytes[2] = 0;
  EXPECT_EQ(block->GetBuffer()->fBytes[2], 255);
  ContainerItemPtr innerCopy = copy->FindContainer(UString(u"Inner"));
  ASSERT_NE(innerCopy, nullptr);
  EXPECT_NE(innerCopy, inner);
  EXPECT_EQ(innerCopy->GetItemCount(), 1u);
  EXPECT_EQ(innerCopy->FindSInt32(UString(u"Depth"))->GetValue(), 2);
}

TEST(DuplicateContainerTest, AnEmptySourceGivesAnEmptyResult) {
  EXPECT_EQ(DuplicateContainer(nullptr), nullptr);
  ContainerItemPtr empty = DuplicateContainer(ContainerItem::Create(UString(u"E")));
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->GetItemCount(), 0u);
}

}  // namespace
}  // namespace Orvanta

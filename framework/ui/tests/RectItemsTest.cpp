// Rectangles and points kept as items, as the settings windows store their
// places.
#include <gtest/gtest.h>

#include "framework/app/FrameworkError.h"
#include "framework/items/ContainerItem.h"
#include "framework/items/DoubleItem.h"
#include "framework/items/SInt32Item.h"
#include "framework/ui/RectItems.h"

namespace Orvanta {
namespace {

double DoubleIn(const ContainerItemPtr& item, const char16_t* name) {
  auto value = item->FindDouble(UString(name));
  return value ? value->GetValue() : -999;
}

TEST(RectItemsTest, RectanglesStoreTheirLeftAndTopEdgesAndReadBackAsStored) {
  struct Case {
    Rect rect;
    double left, top;
    Rect back;
  };
  const Case cases[] = {
      {{10, 20, 30, 40}, 10, 20, {10, 20, 30, 40}},
      {{10, 20, -5, 8}, 5, 20, {5, 20, -5, 8}},
      {{10, 20, 5, -8}, 10, 12, {10, 12, 5, -8}},
      {{-1.5f, 2.25f, -3, -4}, -4.5, -1.75, {-4.5f, -1.75f, -3, -4}},
  };
  for (const Case& c : cases) {
    ContainerItemPtr container = ContainerItem::Create(UString(u"Window"));
    SetRectItem(container, UString(u"Frame"), c.rect);
    ContainerItemPtr item = container->FindContainer(UString(u"Frame"));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(DoubleIn(item, u"kLeft"), c.left);
    EXPECT_EQ(DoubleIn(item, u"kTop"), c.top);
    EXPECT_EQ(DoubleIn(item, u"kWidth"), c.rect.width);
    EXPECT_EQ(DoubleIn(item, u"kHeight"), c.rect.height);
    EXPECT_EQ(GetRectItem(container, UString(u"Frame")), c.back);
  }
}

TEST(RectItemsTest, TheLastRectangleOfAKeyIsReadAndAMissingValueReadsZero) {
  ContainerItemPtr container = ContainerItem::Create(UString(u"Window"));
  SetRectItem(container, UString(u"Frame"), Rect{1, 2, 3, 4});
  SetRectItem(container, UString(u"Frame"), Rect{5, 6, 7, 8});
  EXPECT_EQ(container->GetItemCount(), 2u);
  EXPECT_EQ(GetRectItem(container, UString(u"Frame")), (Rect{5, 6, 7, 8}));
  ContainerItemPtr partial = container->AddContainer(UString(u"Partial"));
  partial->AddDouble(UString(u"kWidth"), 9);
  EXPECT_EQ(GetRectItem(container, UString(u"Partial")), (Rect{0, 0, 9, 0}));
}

TEST(RectItemsTest, PointsAreTruncatedTowardsZero) {
  ContainerItemPtr container = ContainerItem::Create(UString(u"Window"));
  SetPointItem(container, UString(u"Origin"), Point{3.9f, -2.7f});
  ContainerItemPtr item = container->FindContainer(UString(u"Origin"));
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->FindSInt32(UString(u"kX"))->GetValue(), 3);
  EXPECT_EQ(item->FindSInt32(UString(u"kY"))->GetValue(), -2);
  EXPECT_EQ(GetPointItem(container, UString(u"Origin")), (Point{3, -2}));
}

TEST(RectItemsTest, AMissingContainerThrowsTheGenericError) {
  ContainerItemPtr container = ContainerItem::Create(UString(u"Window"));
  container->AddDouble(UString(u"Frame"), 1);  // of another kind
  for (auto read : {+[](const ContainerItemPtr& c) { GetRectItem(c, UString(u"Frame")); },
                    +[](const ContainerItemPtr& c) { GetPointItem(c, UString(u"Frame")); },
                    +[](const ContainerItemPtr& c) { GetPointItem(c, UString(u"None")); }}) {
    try {
      read(container);
      ADD_FAILURE() << "no error";
    } catch (int error) {
      EXPECT_EQ(error, -50);
    }
  }
}

}  // namespace
}  // namespace Orvanta

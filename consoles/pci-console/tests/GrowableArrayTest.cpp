#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "consoles/pci-console/GrowableArray.h"
#include "platform/win32/debugapi.h"

namespace {

struct Record {
  char text[64];
  int32_t id;
};

std::vector<int32_t> Ids(const GrowableArray& array) {
  std::vector<int32_t> ids;
  for (int32_t i = 0; i < array.Count(); ++i) ids.push_back(array.Item<Record>(i).id);
  return ids;
}

void Fill(GrowableArray& array, int32_t count, int32_t first = 0) {
  for (int32_t i = 0; i < count; ++i) {
    Record r{};
    std::snprintf(r.text, sizeof r.text, "item %d", first + i);
    r.id = first + i;
    array.Append(&r);
  }
}

size_t AssertLines() {
  const std::string text = platform::DebugOutputText();
  size_t n = 0;
  for (size_t at = text.find("assert failed"); at != std::string::npos; at = text.find("assert failed", at + 1)) ++n;
  return n;
}

TEST(GrowableArray, GrowsByBlocksAndShrinksOnlyPastOneBlockOfRoom) {
  GrowableArray array(sizeof(Record));
  Fill(array, 5);
  EXPECT_EQ(array.Count(), 5);
  EXPECT_EQ(array.Capacity(), 8) << "a full array of 4 grows to 8";
  Fill(array, 4, 5);
  EXPECT_EQ(array.Capacity(), 12);
  EXPECT_EQ(array.Count(), 9);
  array.RemoveAt(8);
  EXPECT_EQ(array.Count(), 8);
  EXPECT_EQ(array.Capacity(), 12) << "8 + 4 is not below 12";
  array.RemoveAt(0);
  EXPECT_EQ(array.Count(), 7);
  EXPECT_EQ(array.Capacity(), 7) << "shrunk to exactly the count";
  EXPECT_EQ(Ids(array), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7}));
  Fill(array, 1, 100);
  EXPECT_EQ(array.Capacity(), 11);
  EXPECT_EQ(std::string(array.Item<Record>(7).text), "item 100");

  GrowableArray one(sizeof(Record));
  Fill(one, 1);
  one.RemoveAt(0);
  EXPECT_EQ(one.Count(), 0);
  EXPECT_EQ(one.Capacity(), 4);
}

TEST(GrowableArray, ReplaceMovesTheFollowingElementsInOrder) {
  GrowableArray array(sizeof(Record));
  Fill(array, 6);
  array.RemoveAt(2);
  EXPECT_EQ(Ids(array), (std::vector<int32_t>{0, 1, 3, 4, 5}));
  const Record inserted[2] = {{"a", 40}, {"b", 41}};
  array.Replace(inserted, 2, 1, 0);
  EXPECT_EQ(Ids(array), (std::vector<int32_t>{0, 40, 41, 1, 3, 4, 5}));
  array.Replace(inserted, 1, 3, 3);  // three become one
  EXPECT_EQ(Ids(array), (std::vector<int32_t>{0, 40, 41, 40, 5}));
  array.Replace(nullptr, 0, -1, 2);  // a negative position takes the last ones
  EXPECT_EQ(Ids(array), (std::vector<int32_t>{0, 40, 41}));
}

TEST(GrowableArray, ANegativeCountIsReportedAndTakenAsZero) {
  GrowableArray array(sizeof(Record));
  Fill(array, 3);
  platform::ClearDebugOutput();
  array.SetCount(-1);
  EXPECT_EQ(array.Count(), 0);
  EXPECT_EQ(AssertLines(), 1u);
  EXPECT_NE(platform::DebugOutputText().find("GrowableArray.cpp"), std::string::npos) << "the line names the source";
}

void* FailingAllocator(size_t) { return nullptr; }

TEST(GrowableArray, RunningOutOfMemoryThrowsThreeAndKeepsTheArray) {
  GrowableArray array(sizeof(Record));
  Fill(array, 4);
  GrowableArray::SetAllocator(&FailingAllocator);
  bool thrown = false;
  try {
    Fill(array, 1, 9);
  } catch (uint32_t code) {
    thrown = code == 3;
  }
  GrowableArray::SetAllocator(nullptr);
  EXPECT_TRUE(thrown);
  EXPECT_EQ(array.Count(), 4);
  EXPECT_EQ(array.Capacity(), 4);
  EXPECT_EQ(Ids(array), (std::vector<int32_t>{0, 1, 2, 3}));
  Fill(array, 1, 9);
  EXPECT_EQ(Ids(array), (std::vector<int32_t>{0, 1, 2, 3, 9}));
}

}  // namespace

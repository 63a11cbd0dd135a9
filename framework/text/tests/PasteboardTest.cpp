// The pasteboard: typed text entries and data blocks, owned and freed by it.
#include <gtest/gtest.h>

#include <cstring>

#include "framework/text/Data.h"
#include "framework/text/Pasteboard.h"

namespace Orvanta {
namespace {

TEST(PasteboardTest, TextEntriesByType) {
  Pasteboard board;
  UString text(u"untouched");
  EXPECT_FALSE(board.GetString(UString(u"Name"), text));
  EXPECT_EQ(text, UString(u"untouched")) << "a missing type leaves the output alone";
  board.SetString(UString(u"Name"), UString(u"Mix 1"));
  board.SetString(UString(u"Name"), UString(u"Mix 2"));
  board.SetString(UString(u"name"), UString(u"lower"));
  ASSERT_TRUE(board.GetString(UString(u"Name"), text));
  EXPECT_EQ(text, UString(u"Mix 2")) << "a later text replaces the earlier";
  ASSERT_TRUE(board.GetString(UString(u"name"), text));
  EXPECT_EQ(text, UString(u"lower")) << "letter case makes a different type";
  EXPECT_EQ(board.GetStringMap().size(), 2u);
  EXPECT_EQ(board.GetStringMap().begin()->first, UString(u"Name")) << "ordered by code units";
}

TEST(PasteboardTest, AddDataCopiesTheBytesAndReplacesTheOldBlock) {
  long before = Data::LiveCount();
  {
    Pasteboard board;
    const char first[] = "first block";
    const char second[] = "2nd";
    Data* stored = board.AddData(UString(u"Raw"), Data(first, sizeof first));
    ASSERT_NE(stored, nullptr);
    ASSERT_EQ(stored->GetSize(), sizeof first);
    EXPECT_EQ(std::memcmp(stored->GetBytes(), first, sizeof first), 0) << "the bytes are copied, not left unset";
    EXPECT_EQ(Data::LiveCount(), before + 1);

    Data*& entry = board.AddData(UString(u"Raw"), Data(second, sizeof second));
    EXPECT_EQ(Data::LiveCount(), before + 1) << "the block stored before is freed, not leaked";
    EXPECT_EQ(entry, board.GetData(UString(u"Raw"))) << "the answer is the stored entry";
    ASSERT_EQ(entry->GetSize(), sizeof second);
    EXPECT_EQ(std::memcmp(entry->GetBytes(), second, sizeof second), 0);

    // Adding a stored block under its own type again keeps its bytes.
    Data* again = board.AddData(UString(u"Raw"), *board.GetData(UString(u"Raw")));
    EXPECT_EQ(std::memcmp(again->GetBytes(), second, sizeof second), 0);
    EXPECT_EQ(Data::LiveCount(), before + 1);
  }
  EXPECT_EQ(Data::LiveCount(), before) << "the pasteboard frees what it holds";
}

TEST(PasteboardTest, ClearingOneKindLeavesTheOther) {
  long before = Data::LiveCount();
  {
    Pasteboard board;
    board.SetString(UString(u"T"), UString(u"text"));
    board.AddData(UString(u"A"), Data(4));
    board.AddData(UString(u"B"), Data(8));
    board.ClearStrings();
    EXPECT_NE(board.GetData(UString(u"A")), nullptr);
    board.SetString(UString(u"T"), UString(u"text"));
    board.ClearData();
    EXPECT_EQ(board.GetData(UString(u"A")), nullptr);
    EXPECT_EQ(board.GetData(UString(u"B")), nullptr);
    EXPECT_TRUE(board.GetDataMap().empty());
    EXPECT_EQ(Data::LiveCount(), before);
    UString text;
    EXPECT_TRUE(board.GetString(UString(u"T"), text));
  }
  EXPECT_EQ(Data::LiveCount(), before) << "nothing is freed twice after ClearData";
}

TEST(PasteboardTest, TheAttachmentGoesWithThePasteboard) {
  struct Counted : Pasteboard::Attachment {
    explicit Counted(int& deaths) : fDeaths(deaths) {}
    ~Counted() override { ++fDeaths; }
    int& fDeaths;
  };
  int deaths = 0;
  {
    Pasteboard board;
    EXPECT_EQ(board.GetAttachment(), nullptr);
    board.SetAttachment(std::make_unique<Counted>(deaths));
    EXPECT_NE(board.GetAttachment(), nullptr);
  }
  EXPECT_EQ(deaths, 1);
}

}  // namespace
}  // namespace Orvanta

// Written item files: compared byte for byte with the expected files, checked
// by xmllint and read back into the same tree.

#include "framework/core/FileSpecification.h"
#include "framework/core/NumberTexts.h"
#include "framework/items/tests/ItemTestSupport.h"
#include "platform/win32/files.h"

namespace Orvanta {
namespace {

using testing::Fixture;
using testing::ReadFromBytes;
using testing::U;
using testing::WriteToBytes;

ItemPtr EmptySet() { return ContainerItem::Create(u"P"); }

ItemPtr QuorlaPreferences() {
  ContainerItemPtr root = ContainerItem::Create(u"Quorla FX");
  ContainerItemPtr mixer = root->AddContainer(u"Mixer");
  mixer->AddSInt32(u"Volume", 3);
  mixer->AddUString(u"Title", u"A&B");
  return root;
}

ItemPtr AllKinds() {
  ContainerItemPtr root = ContainerItem::Create(u"Root");
  root->SetComment(u"a--b---c");
  root->AddSInt32(u"Lowest", INT32_MIN);
  root->AddDouble(u"Whole", 3);
  root->AddDouble(u"Pi", 3.1415926);
  root->AddDouble(u"Quarter", -0.25);
  root->AddItem(OSTypeItem::Create(u"Short", 0x61620000u));
  root->AddItem(OSTypeItem::Create(u"Kind", kContainerType));
  root->AddUString(u"Empty", u"");
  root->AddUString(u"Blank", u" ");
  root->AddUString(u"Lines", u"one\ntwo\tend");
  auto bytes = std::make_shared<RawDataBuffer>(20);
  for (int at = 0; at < 20; ++at) bytes->fBytes[at] = static_cast<uint8_t>(at);
  root->AddItem(RawDataItem::Create(bytes, u"Bytes"));
  root->AddItem(RawDataItem::Create(std::make_shared<RawDataBuffer>(0), u"None"));
  root->AddItem(RawDataItem::Create(nullptr, u"Unset"));
  ItemPtr withAttributes = root->AddSInt32(u"Attributes", 7);
  withAttributes->SetAttributes({{u"lang", u"enus"}, {u"size", u"9"}, {u"x", u"1"}});
  root->AddContainer(u"Hollow");
  ContainerItemPtr nested = root->AddContainer(u"Nested");
  nested->SetComment(u"inner");
  nested->AddSInt32(u"Deep", 1);
  return root;
}

ItemPtr Escaping() {
  UString special = U("q\"t\tl\nr\r&<>\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x8E\xB5");
  ContainerItemPtr root = ContainerItem::Create(special);
  root->AddUString(u"Text", special);
  return root;
}

// Texts no XML reader would take back: written so that they read back.
ItemPtr Mended() {
  ContainerItemPtr root = ContainerItem::Create(u"M");
  root->SetComment(u"ends with a dash-");
  ItemPtr text = root->AddUString(u"Controls", UString(u"x\x01y\xFFFEz\xFFFF"));
  text->SetComment(UString(u"a-\x01-b"));
  ItemPtr integer = root->AddSInt32(UString(u"a\x02" u"b"), 1);
  integer->SetAttributes({{u"x", u"1"}, {u"x", u"2"}, {u"bad name", u"3"}});
  return root;
}

struct WrittenCase {
  const char* fixture;
  ItemPtr (*build)();
  bool readsBackEqual;
};

const WrittenCase kWrittenCases[] = {
    {"empty_set.xml", EmptySet, true},
    {"quorla_fx.xml", QuorlaPreferences, true},
    {"all_kinds.xml", AllKinds, true},
    {"escaping.xml", Escaping, true},
    {"mended.xml", Mended, false},      // the dropped characters are gone
};

TEST(ItemFileWriteTest, WrittenBytesMatchTheExpectedFiles) {
  for (const WrittenCase& c : kWrittenCases) {
    SCOPED_TRACE(c.fixture);
    std::string expected = Fixture(c.fixture);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(WriteToBytes(c.build()), expected);
  }
}

TEST(ItemFileWriteTest, EveryWrittenFileIsWellFormedXml) {
  // xmllint comes with the project's packages (libxml2-utils): without it
  // the check fails with its reason.
  ASSERT_TRUE(testing::HaveXmllint()) << "xmllint is not installed (scripts/setup installs it)";
  for (const WrittenCase& c : kWrittenCases) {
    SCOPED_TRACE(c.fixture);
    EXPECT_TRUE(testing::AcceptedByXmllint(WriteToBytes(c.build())));
  }
}

TEST(ItemFileWriteTest, WrittenFilesReadBackIntoTheSameTree) {
  for (const WrittenCase& c : kWrittenCases) {
    SCOPED_TRACE(c.fixture);
    ItemPtr written = c.build();
    ContainerItemPtr read = ReadFromBytes(WriteToBytes(written));
    ASSERT_TRUE(read);
    if (c.readsBackEqual) {
      EXPECT_TRUE(testing::SameTree(written, read));
    }
  }
}

TEST(ItemFileWriteTest, EscapedTextsReadBackUnchanged) {
  ContainerItemPtr read = ReadFromBytes(Fixture("escaping.xml"));
  ASSERT_TRUE(read);
  UString special = U("q\"t\tl\nr\r&<>\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x8E\xB5");
  EXPECT_EQ(read->GetName(), special);
  EXPECT_EQ(read->GetUStringValue(u"Text"), special);
}

TEST(ItemFileWriteTest, IllegalCharactersAreLeftOutSoTheFileReadsBack) {
  ContainerItemPtr read = ReadFromBytes(WriteToBytes(Mended()));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->GetUStringValue(u"Controls"), UString(u"xyz"));
  EXPECT_TRUE(read->FindSInt32(u"ab"));
}

TEST(ItemFileWriteTest, UnpairedSurrogateDoesNotCutTheRestOfTheText) {
  ItemPtr root = ContainerItem::Create(UString(u"a\xD800" u"b"));
  ContainerItemPtr read = ReadFromBytes(WriteToBytes(root));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->GetName(), UString(u"a\xFFFD" u"b"));
}

TEST(ItemFileWriteTest, ShortFourCharacterCodesReadBack) {
  ContainerItemPtr root = ContainerItem::Create(u"r");
  const OSType codes[] = {0x61620000u, 0x61000000u, 0, 0x41424344u, 0xE9FF2021u};
  for (OSType code : codes) root->AddItem(OSTypeItem::Create(IntToUString(static_cast<int32_t>(code)), code));
  ContainerItemPtr read = ReadFromBytes(WriteToBytes(root));
  ASSERT_TRUE(read);
  EXPECT_TRUE(testing::SameTree(root, read));
}

TEST(ItemFileWriteTest, WriteDocumentReportsAStreamThatRefusesBytes) {
  std::ostringstream refusing;
  refusing.setstate(std::ios::badbit);
  EXPECT_EQ(testing::ThrownCode([&] { Item::WriteDocument(AllKinds(), &refusing); }), -50);
  EXPECT_NO_THROW(Item::WriteDocument(AllKinds(), nullptr));
}

class ItemFileOnDiskTest : public ::testing::Test {
 protected:
  platform::testing::ScopedMachineRoot fRoot;
  FileSpecification fFolder{UString(u"C:\\Data")};
  FileSpecification fFile{fFolder, UString(u"Tree.xml")};

  std::string HostFile() const { return platform::HostPathUtf8(fFile.GetNarrowPath()); }
};

TEST_F(ItemFileOnDiskTest, WriteItemFileStoresTheDocumentAndReadItemFileTakesItBack) {
  FileSpecification(UString(u"C:\\")).GetChildFolder(u"Data");
  WriteItemFile(fFile, QuorlaPreferences());
  EXPECT_EQ(testing::ReadHostFile(HostFile()), Fixture("quorla_fx.xml"));
  EXPECT_TRUE(testing::SameTree(QuorlaPreferences(), ReadItemFile(fFile)));
}

TEST_F(ItemFileOnDiskTest, NothingIsWrittenWithoutVolumeOrItem) {
  FileSpecification(UString(u"C:\\")).GetChildFolder(u"Data");
  WriteItemFile(fFile, ItemPtr());
  WriteItemFile(FileSpecification(UString(u"\\Data\\Tree.xml")), QuorlaPreferences());
  EXPECT_FALSE(fFile.Exists());
}

TEST_F(ItemFileOnDiskTest, AMissingFileReadsAsNoTree) {
  EXPECT_FALSE(ReadItemFile(fFile));
  EXPECT_FALSE(ReadItemFile(FileSpecification()));
}

TEST_F(ItemFileOnDiskTest, AFailedWriteKeepsWhatIsThereAndTheDirtyFlags) {
  FileSpecification(UString(u"C:\\")).GetChildFolder(u"Data");
  // A folder holds the file's name, so the new file cannot take its place.
  std::filesystem::create_directories(HostFile() + "/inside");
  ContainerItemPtr changed = ToContainerItem(QuorlaPreferences());
  ASSERT_TRUE(changed->IsDirty());
  EXPECT_EQ(testing::ThrownCode([&] { WriteItemFile(fFile, changed); }), -50);
  EXPECT_TRUE(std::filesystem::is_directory(HostFile() + "/inside"));
  EXPECT_TRUE(changed->IsDirty());
  EXPECT_TRUE(changed->FindContainer(u"Mixer")->GetDirtyFlag());
}

TEST_F(ItemFileOnDiskTest, RewritingReplacesTheWholeFile) {
  FileSpecification(UString(u"C:\\")).GetChildFolder(u"Data");
  WriteItemFile(fFile, QuorlaPreferences());
  WriteItemFile(fFile, EmptySet());
  EXPECT_EQ(testing::ReadHostFile(HostFile()), Fixture("empty_set.xml"));
}

TEST_F(ItemFileOnDiskTest, AMissingFolderIsReportedAndLeavesNothing) {
  ContainerItemPtr tree = ToContainerItem(QuorlaPreferences());
  EXPECT_EQ(testing::ThrownCode([&] { WriteItemFile(fFile, tree); }), -50);
  EXPECT_FALSE(fFile.Exists());
  EXPECT_TRUE(tree->IsDirty());
}

}  // namespace
}  // namespace Orvanta

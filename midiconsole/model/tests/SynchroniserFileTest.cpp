// The synchroniser configuration file: saved from the engine's property
// store, loaded into the simulated synchroniser as property writes.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "midiconsole/console/BrennafordError.h"
#include "midiconsole/model/CFileStream.h"
#include "midiconsole/model/GSProperty.h"
#include "midiconsole/model/tests/DQVTestSupport.h"

namespace midimodel_testing {
namespace {

using gsproperty::Key;

class SynchroniserFileTest : public DQVModelTest {
 protected:
  ~SynchroniserFileTest() override {
    for (const std::string& path : fPaths) std::remove(path.c_str());
  }
  std::string PathOf(const std::string& name) {
    fPaths.push_back(::testing::TempDir() + "/" + name);
    return fPaths.back();
  }
  static std::u16string Wide(const std::string& path) { return std::u16string(path.begin(), path.end()); }
  static void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  static Bytes ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  static Bytes Header(uint8_t major, Bytes model) {
    const char tag[] = "ZARN Brennaford";
    Bytes h(tag, tag + sizeof tag);
    h.push_back(major);
    h.push_back(0);
    h.insert(h.end(), model.begin(), model.end());
    return h;
  }
  static Bytes File(Bytes model, std::initializer_list<uint8_t> body) {
    Bytes file = Header(2, std::move(model));
    file.insert(file.end(), body.begin(), body.end());
    return file;
  }
  Bytes Save(const std::string& path) {
    WriteFile(path, {});  // what the save dialog leaves
    CFileStream stream(Wide(path));
    fModel->SaveConfiguration(&stream);
    EXPECT_EQ(fLog.Count("saved"), 1u);
    EXPECT_FALSE(stream.IsOpen());
    return ReadFile(path);
  }
  // Loads a file into the model; answers the BrennafordError code (0 for none).
  int32_t Load(const Bytes& file) {
    const std::string path = PathOf("load.dqv");
    WriteFile(path, file);
    CFileStream stream(Wide(path));
    try {
      fModel->LoadConfiguration(&stream);
    } catch (const BrennafordError& error) {
      EXPECT_FALSE(stream.IsOpen());
      return error.code;
    }
    EXPECT_FALSE(stream.IsOpen());
    return 0;
  }

  std::vector<std::string> fPaths;
};

TEST_F(SynchroniserFileTest, ASaveKeepsOnlyThePlainPropertiesInStoreOrder) {
  Attach();
  const Bytes status = SynchroniserProtocol::Pack({0x00, 0x03, 0x00, 0x00, 0x00, 0x10, 0x20});
  Bytes report = Report({0x00, 0x01, 0x00, 0x20, 0x40, 0x01, 0x05, 0x00, 0x01, 0x11, 0x41});
  report.pop_back();
  report.push_back(static_cast<uint8_t>(status.size()));
  report.insert(report.end(), status.begin(), status.end());
  report.push_back(0xF7);
  FromBox(report);
  ASSERT_EQ(fEngine->Properties().size(), 2u);
  const Bytes saved = Save(PathOf("saved.dqv"));
  EXPECT_EQ(saved, File({0x07, 0x00, 0x00, 0x00}, {0x01, 0x00, 0x20, 0x40, 0x01, 0x05}));
  Step();
  EXPECT_TRUE(Sent().empty()) << "a save asks the box nothing";
}

TEST_F(SynchroniserFileTest, ALoadSendsEachRecordAsAWritePausingAndThenReidentifies) {
  StartUp();
  ASSERT_EQ(Load(File({0x07, 0x00, 0x00, 0x00}, {0x01, 0x00, 0x20, 0x40, 0x01, 0x05})), 0);
  EXPECT_EQ(SentHex(), (std::vector<std::string>{"F0 00 00 33 20 12 01 01 01 00 20 40 01 05 F7", "F0 7E 7F 06 01 F7"}));
  EXPECT_EQ(fLoopCalls, (std::vector<unsigned>{15, 250}));
  EXPECT_EQ(BoxProperty(Key({0x01, 0x00, 0x20})), Bytes{0x05});
  EXPECT_TRUE(fBoxes.Boxes().empty());
}

TEST_F(SynchroniserFileTest, AFileWrittenInTheOtherByteOrderLoads) {
  StartUp();
  ASSERT_EQ(Load(File({0x00, 0x00, 0x00, 0x07}, {0x01, 0x32, 0x40, 0x01, 0x03})), 0);
  EXPECT_EQ(SentHex(), (std::vector<std::string>{"F0 00 00 33 20 12 01 01 01 32 40 01 03 F7", "F0 7E 7F 06 01 F7"}));
  EXPECT_EQ(BoxProperty(Key({0x01, 0x32})), Bytes{0x03});
}

TEST_F(SynchroniserFileTest, AnotherModelsFileShowsFileIncompatibleAndSendsNothing) {
  Attach();
  ASSERT_EQ(Load(File({0x05, 0x00, 0x00, 0x00}, {0x01, 0x00, 0x20, 0x40, 0x01, 0x05})), 0);
  ASSERT_EQ(fBoxes.Boxes().size(), 1u);
  EXPECT_EQ(fBoxes.Boxes()[0].caption, u"File Incompatible");
  EXPECT_EQ(fBoxes.Boxes()[0].text, u"Can not load MIDI Ferrow XT file to Digital Chronvale.");
  Step();
  EXPECT_TRUE(Sent().empty());
  EXPECT_TRUE(fLoopCalls.empty());
}

TEST_F(SynchroniserFileTest, FilesThatAreNotConfigurationsRaiseTheirCodesAndSendNothing) {
  Attach();
  Bytes badTag = File({0x07, 0, 0, 0}, {0x01, 0x32, 0x40, 0x01, 0x03});
  badTag[0] = 'Y';
  Bytes oldVersion = Header(1, {0x07, 0, 0, 0});
  Bytes eightBit = File({0x07, 0, 0, 0}, {0x01, 0x32, 0x40, 0x01, 0x03, 0x01, 0x00, 0x20, 0x40, 0x01, 0xF7});
  const struct {
    const char* what;
    Bytes file;
    int32_t code;
  } cases[] = {
      {"another header", badTag, 7}, {"version 1", oldVersion, 8}, {"empty", {}, 7}, {"an 8-bit value", eightBit, 7}};
  for (const auto& c : cases) {
    EXPECT_EQ(Load(c.file), c.code) << c.what;
  }
  Step();
  EXPECT_TRUE(Sent().empty());
}

TEST_F(SynchroniserFileTest, OnlyPlainRecordsAreWrittenAndACutOffLastRecordIsDropped) {
  Attach();
  // A plain record, a subscription, a packed one, a plain one, then a cut-off record.
  ASSERT_EQ(Load(File({0x07, 0, 0, 0}, {0x01, 0x32, 0x40, 0x01, 0x03, 0x01, 0x32, 0x33, 0x40, 0x01, 0x01, 0x01,
                                        0x11, 0x41, 0x02, 0x01, 0x02, 0x01, 0x10, 0x00, 0x40, 0x01, 0x02, 0x02,
                                        0x04, 0x40, 0x03, 0x01})),
            0);
  EXPECT_EQ(SentHex(), (std::vector<std::string>{"F0 00 00 33 20 00 01 01 01 32 40 01 03 F7",
                                                 "F0 00 00 33 20 00 01 01 01 10 00 40 01 02 F7",
                                                 "F0 7E 7F 06 01 F7"}));
  EXPECT_EQ(fLoopCalls, (std::vector<unsigned>{15, 15, 15, 15, 250}));
}

TEST_F(SynchroniserFileTest, AWholeBoxSavedLoadsIntoAnotherBoxOfTheSameModel) {
  StartUp();
  fBox->ChangeProperty(Key({0x01, 0x00, 0x20}), {0x04});
  Smpte()->SetSyncSource(3);
  Video()->SetUserText(0, "CUE");
  for (int k = 0; k < 3; ++k) Step();
  const Bytes saved = Save(PathOf("whole.dqv"));
  // Every stored property but the packed status, in store order.
  Bytes body(saved.begin() + 22, saved.end());
  Bytes expected;
  size_t records = 0;
  for (const GSProperty& p : fEngine->Properties()) {
    if (!gsproperty::IsSavedKey(p.key)) continue;
    expected.insert(expected.end(), p.key.begin(), p.key.end());
    expected.push_back(static_cast<uint8_t>(p.value.size()));
    expected.insert(expected.end(), p.value.begin(), p.value.end());
    ++records;
  }
  EXPECT_EQ(body, expected);
  EXPECT_EQ(records, fEngine->Properties().size() - 1);

  SynchroniserIdentity other;
  other.box = 0x21;
  StartUp(other);
  ASSERT_EQ(Load(saved), 0);
  for (int k = 0; k < 5; ++k) Step();
  EXPECT_EQ(BoxProperty(Key({0x01, 0x00, 0x20})), Bytes{0x04});
  EXPECT_EQ(BoxProperty(Key({0x01, 0x32})), Bytes{0x03});
  EXPECT_EQ(BoxProperty(Key({0x02, 0x03, 0x00})), (Bytes{'C', 'U', 'E', 0, 0, 0, 0, 0}));
  // The re-read after the load brought the engine the box's new values.
  EXPECT_EQ(Smpte()->GetFrameFormat(), kFormat25);
}

}  // namespace
}  // namespace midimodel_testing

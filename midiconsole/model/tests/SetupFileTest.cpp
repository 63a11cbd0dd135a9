// Setup files against simulated interfaces: the save of a model-5
// interface (header, eight blocks in order, the final activation), the
// blocks of other models, the replay into a second interface, files of
// another model, old versions and byte-swapped model ids, files that
// carry anything but setup data, and a save whose walk gets no reply.
#include <cstdio>
#include <fstream>
#include <iterator>

#include "midiconsole/console/BrennafordError.h"
#include "midiconsole/model/CFileStream.h"
#include "midiconsole/model/tests/AVModelTestSupport.h"

namespace {

using namespace midimodel_testing;
using hardware::midiinterface::MultiportInterface;
using hardware::midiinterface::MultiportProtocol;

class SaveLog : public MidiInterfaceProvider::Listener {
 public:
  void ConfigurationSaved(CStream* stream) override { fSaved.push_back(stream); }
  void ConfigurationFailed(CStream* stream) override { fFailed.push_back(stream); }
  void DataIsCurrent(unsigned long) override {}
  void MemoryRemainingChanged(uint16_t) override {}
  void RemoteControlPanicChanged(bool) override {}
  std::vector<CStream*> fSaved, fFailed;
};

// A second interface and its model, started up.
struct Second {
  Second(uint32_t model, const std::string& prefix) {
    MultiportIdentity identity;
    identity.model = model;
    fInterface = std::make_unique<MultiportInterface>(identity, prefix);
    fAV = new MidiInterfaceAV(LocationOf(fInterface->PortName(), model));
    fAV->GetMediator()->AddDependent(&fRecorder);
    fAV->GetMediator()->Open();
    fAV->RefreshData();
  }
  ~Second() {
    fAV->GetMediator()->RemoveDependent(&fRecorder);
    fRecorder.RemoveProvider(fAV->GetMediator());
    fAV->Release();
  }
  std::vector<Bytes> Sent() {
    platform::winmm::WaitForDelivery();
    return fInterface->With([](MultiportProtocol& p) {
      std::vector<Bytes> copy = p.Received();
      p.ClearReceived();
      return copy;
    });
  }
  using MultiportIdentity = hardware::midiinterface::MultiportIdentity;
  std::unique_ptr<MultiportInterface> fInterface;
  MidiInterfaceAV* fAV;
  Recorder fRecorder;
};

class SetupFileTest : public AVModelTest {
 protected:
  ~SetupFileTest() override {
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
  static bool Exists(const std::string& path) { return std::ifstream(path).good(); }
  static Bytes Header(uint8_t major, Bytes model) {
    const char tag[] = "ZARN Brennaford";
    Bytes h(tag, tag + sizeof tag);
    h.push_back(major);
    h.push_back(0);
    h.insert(h.end(), model.begin(), model.end());
    h.push_back(1);
    return h;
  }
  // Gives each of the interface's eight setups its own name, cables and
  // SMPTE settings, written as the console would.
  void Personalise() {
    fInterface->With([](MultiportProtocol& p) {
      for (uint8_t n = 1; n <= 8; ++n) {
        Bytes activate{0xF0, 0x00, 0x00, 0x33, 0x07, 0x22, 0x00, 0x00, n, 0xF7};
        p.Take(activate.data(), activate.size());
        Bytes name = p.Stored(n, 0x07, 0x20);
        std::snprintf(reinterpret_cast<char*>(&name[10]), 13, "Saved %-6d", n);
        name[22] = 0xF7;
        p.Take(name.data(), name.size());
        for (uint8_t sub : {0x05, 0x04, 0x09, 0x0A}) {
          Bytes cable = p.Stored(n, 0x02, sub, 1);
          for (size_t k = 7; k + 1 < cable.size(); ++k) cable[k] = static_cast<uint8_t>((n * 9 + k + sub) & 0x7F);
          p.Take(cable.data(), cable.size());
        }
        Bytes smpte = p.Stored(n, 0x02, 0x0D);
        smpte[10] = n;
        p.Take(smpte.data(), smpte.size());
      }
      Bytes activate{0xF0, 0x00, 0x00, 0x33, 0x07, 0x22, 0x00, 0x00, 2, 0xF7};
      p.Take(activate.data(), activate.size());
      p.ClearReceived();
      return 0;
    });
  }
  // Saves through the interface model and answers the file's bytes.
  Bytes Save(const std::string& path) {
    WriteFile(path, {});  // what the save dialog leaves
    CFileStream stream(Wide(path));
    fAV->AddDependent(&fSaves);
    fAV->SaveConfiguration(&stream);
    EXPECT_TRUE(RunUntil("walk done"));
    EXPECT_TRUE(RunUntil("current"));
    Step();
    fAV->RemoveDependent(&fSaves);
    fSaves.RemoveProvider(fAV);
    EXPECT_EQ(fSaves.fSaved, (std::vector<CStream*>{&stream}));
    return ReadFile(path);
  }
  int32_t LoadExpectingError(MidiInterfaceProvider* model, const std::string& path) {
    CFileStream stream(Wide(path));
    try {
      model->LoadConfiguration(&stream);
    } catch (const BrennafordError& error) {
      EXPECT_FALSE(stream.IsOpen());
      return error.code;
    }
    return 0;
  }
  // Every message class a file carries, per setup, as the interface keeps it.
  static std::vector<Bytes> Setups(MultiportInterface& i) {
    return i.With([](MultiportProtocol& p) {
      std::vector<Bytes> all;
      for (uint8_t n = 1; n <= 8; ++n) {
        for (uint8_t sub : {0x0D, 0x0F, 0x20}) all.push_back(p.Stored(n, 0x02, sub));
        all.push_back(p.Stored(n, 0x02, 0x0B, 0));
        all.push_back(p.Stored(n, 0x07, 0x20));
        all.push_back(p.Stored(n, 0x07, 0x32));
        for (uint8_t sub = 0x04; sub <= 0x0A; ++sub)
          for (uint8_t cable = 0; cable < 8; ++cable) all.push_back(p.Stored(n, 0x02, sub, cable));
      }
      all.push_back(p.Stored(0, 0x02, 0x0C));
      return all;
    });
  }

  // How many of the stored messages differ (each reported by its index).
  static size_t Differences(MultiportInterface& a, MultiportInterface& b) {
    const std::vector<Bytes> x = Setups(a), y = Setups(b);
    size_t count = 0;
    for (size_t k = 0; k < x.size() && k < y.size(); ++k) count += x[k] != y[k];
    return count + (x.size() != y.size());
  }

  SaveLog fSaves;
  std::vector<std::string> fPaths;
};

TEST_F(SetupFileTest, AModelFiveSaveHoldsTheHeaderTheEightBlocksAndTheFinalActivation) {
  StartUp(5);
  Personalise();
  fEngine->RefreshData();
  ASSERT_TRUE(RunUntil("current"));
  ASSERT_EQ(fEngine->CurrentSetupNumber(), 2);
  const Bytes file = Save(PathOf("model5.zbs"));
  ASSERT_GT(file.size(), 23u + 10);
  const char tag[] = "ZARN Brennaford";
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 16), Bytes(tag, tag + 16));
  EXPECT_EQ(Bytes(file.begin() + 16, file.begin() + 23), (Bytes{2, 0, 5, 0, 0, 0, 2}));
  // The blocks, class by class.
  const InterfaceModelInfo info = fEngine->GetDescription();
  std::vector<std::pair<uint16_t, size_t>> layout = {{0x0722, 10}, {0x020C, 18}, {0x020D, 22},
                                                     {0x020F, 58}, {0x020B, 11}, {0x0732, 212}};
  for (uint32_t c = 0; c < info.inputCables; ++c)
    layout.insert(layout.end(), {{0x0204, 24}, {0x0206, 24}, {0x0208, 9}, {0x020A, 11}});
  for (uint32_t c = 0; c < info.outputCables; ++c) layout.insert(layout.end(), {{0x0205, 24}, {0x0207, 24}, {0x0209, 9}});
  layout.push_back({0x0720, 23});
  size_t at = 23;
  for (uint8_t n = 1; n <= 8; ++n) {
    SCOPED_TRACE(int(n));
    for (const auto& [cls, length] : layout) {
      ASSERT_LE(at + length, file.size());
      EXPECT_EQ(file[at + 4] << 8 | file[at + 5], cls);
      EXPECT_EQ(file[at + length - 1], 0xF7);
      if (cls == 0x0722) {
        EXPECT_EQ(file[at + 8], n);
      }
      if (cls == 0x0720) {
        EXPECT_EQ(file[at + 8], n);
        char expected[13];
        std::snprintf(expected, sizeof expected, "Saved %-6d", n);
        EXPECT_EQ(std::string(file.begin() + at + 10, file.begin() + at + 22), expected);
      }
      at += length;
    }
  }
  EXPECT_EQ(Bytes(file.begin() + at, file.end()), (Bytes{0xF0, 0x00, 0x00, 0x33, 0x07, 0x22, 0x00, 0x00, 0x02, 0xF7}));
  const std::string blocks = std::to_string(8 * layout.size() + 1);
  EXPECT_EQ(MidoStreamReading(Bytes(file.begin() + 23, file.end())), blocks + " 1");
}

TEST_F(SetupFileTest, BlocksHoldTheCableGroupsOfTheModel) {
  struct Case {
    uint32_t model;
    bool networked;
    size_t inputs, outputs;
  } cases[] = {{6, false, 4, 6}, {5, true, 16, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    StartUp(c.model, c.networked);
    size_t inputs = 0, outputs = 0, pedal = 0;
    for (const Bytes& m : fEngine->SetupBlock(1)) {
      inputs += m[4] == 0x02 && m[5] == 0x04;
      outputs += m[4] == 0x02 && m[5] == 0x05;
      pedal += m[4] == 0x07 && m[5] == 0x32;
    }
    EXPECT_EQ(inputs, c.inputs);
    EXPECT_EQ(outputs, c.outputs);
    EXPECT_EQ(pedal, 1u);
  }
}

TEST_F(SetupFileTest, AFileReplayedIntoASecondInterfaceGivesItTheSameSetups) {
  StartUp(5);
  Personalise();
  fEngine->RefreshData();
  ASSERT_TRUE(RunUntil("current"));
  const std::string path = PathOf("replay.zbs");
  Save(path);
  Second second(5, "2- ");
  for (int k = 0; k < 200 && second.fRecorder.Count("current") == 0; ++k) Step();
  ASSERT_EQ(second.fRecorder.Count("current"), 1u);
  EXPECT_GT(Differences(*second.fInterface, *fInterface), 8u * 5);
  second.Sent();
  second.fRecorder.Reset();
  CFileStream stream(Wide(path));
  second.fAV->LoadConfiguration(&stream);
  EXPECT_FALSE(stream.IsOpen());
  EXPECT_EQ(Differences(*second.fInterface, *fInterface), 0u);
  EXPECT_EQ(second.fInterface->With([](MultiportProtocol& p) { return p.CurrentSetup(); }), 2);
  const std::vector<Bytes> sent = second.Sent();
  ASSERT_FALSE(sent.empty());
  // The replay ends with the re-read of the interface.
  EXPECT_EQ(Label(sent.back()), "identity");
  EXPECT_GT(second.fRecorder.fActivity, 100);
  ExpectCompleteSysEx(sent);
}

TEST_F(SetupFileTest, AnotherModelsFileIsRefusedWithAWarningAndNothingSent) {
  StartUp(5);
  const std::string path = PathOf("other.zbs");
  Save(path);
  Second micro(6, "3- ");
  for (int k = 0; k < 200 && micro.fRecorder.Count("current") == 0; ++k) Step();
  ASSERT_EQ(micro.fRecorder.Count("current"), 1u);
  Step();
  micro.Sent();
  CFileStream stream(Wide(path));
  micro.fAV->LoadConfiguration(&stream);
  Step();
  for (const Bytes& m : micro.Sent()) ADD_FAILURE() << "sent " << Label(m);
  EXPECT_FALSE(stream.IsOpen());
  ASSERT_EQ(fBoxes.Boxes().size(), 1u);
  EXPECT_EQ(fBoxes.Boxes()[0].caption, u"File Incompatible");
  EXPECT_EQ(fBoxes.Boxes()[0].text, u"Can not load MIDI Ferrow XT file to Micro Ferrow.");
}

TEST_F(SetupFileTest, HeadersDecideWhetherAndWhatIsReplayed) {
  StartUp(5);
  const Bytes activate{0xF0, 0x00, 0x00, 0x33, 0x07, 0x22, 0x00, 0x00, 0x03, 0xF7};
  // Version 1: code 8, nothing sent.
  const std::string old = PathOf("v1.zbs");
  WriteFile(old, Header(1, {5, 0, 0, 0}));
  EXPECT_EQ(LoadExpectingError(fAV, old), 8);
  // Not a setup file: code 7.
  const std::string text = PathOf("text.zbs");
  WriteFile(text, Bytes{'h', 'e', 'l', 'l', 'o', 0, 2, 0});
  EXPECT_EQ(LoadExpectingError(fAV, text), 7);
  const std::string missing = PathOf("missing.zbs");
  EXPECT_EQ(LoadExpectingError(fAV, missing), 7);
  Step();
  EXPECT_TRUE(Sent().empty());

  // Version 2 and nothing after: nothing replayed, the interface re-read.
  const std::string empty = PathOf("empty.zbs");
  WriteFile(empty, Header(2, {5, 0, 0, 0}));
  EXPECT_EQ(LoadExpectingError(fAV, empty), 0);
  Step();
  std::vector<Bytes> sent = Sent();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(Label(sent[0]), "identity");
  ASSERT_TRUE(RunUntil("current"));

  // A model id in the other byte order is read as 5.
  const std::string swapped = PathOf("swapped.zbs");
  Bytes file = Header(2, {0, 0, 0, 5});
  file.insert(file.end(), activate.begin(), activate.end());
  WriteFile(swapped, file);
  Forget();
  EXPECT_EQ(LoadExpectingError(fAV, swapped), 0);
  sent = Sent();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent[0], activate);
  EXPECT_TRUE(fBoxes.Boxes().empty());
  ASSERT_TRUE(RunUntil("current"));
}

TEST_F(SetupFileTest, AFileCarryingAnythingButSetupDataIsRefusedBeforeAByteIsSent) {
  StartUp(5);
  const Bytes activate{0xF0, 0x00, 0x00, 0x33, 0x07, 0x22, 0x00, 0x00, 0x03, 0xF7};
  Bytes longName(24, 0x20);
  std::memcpy(longName.data(), "\xF0\x00\x00\x33\x07\x20\x00\x00\x01\x00", 10);
  longName.back() = 0xF7;
  Bytes highBit = activate;
  highBit[7] = 0x80;
  Bytes badSetup = activate;
  badSetup[8] = 9;
  Bytes badCable(24, 0);
  std::memcpy(badCable.data(), "\xF0\x00\x00\x33\x02\x05\x10", 7);
  badCable.back() = 0xF7;
  struct Case {
    const char* what;
    Bytes body;
  } cases[] = {
      {"factory reset", {0xF0, 0x00, 0x00, 0x33, 0x02, 0x0E, 0x00, 0xF7}},
      {"unique ID write",
       {0xF0, 0x00, 0x00, 0x33, 0x20, 0x01, 0x02, 0x01, 0x55, 0x01, 0x01, 0x02, 0x03, 0x04, 0x05, 0xF7}},
      {"1024 bytes without F7", Bytes(1024, 0x11)},
      {"a name of 24 bytes", longName},
      {"a data byte with bit 7", highBit},
      {"setup 9", badSetup},
      {"cable 16", badCable},
      {"an MMC command", {0xF0, 0x7F, 0x7F, 0x06, 0x01, 0xF7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = PathOf("crafted.zbs");
    Bytes file = Header(2, {5, 0, 0, 0});
    // Good data first: it must not go either.
    file.insert(file.end(), activate.begin(), activate.end());
    file.insert(file.end(), c.body.begin(), c.body.end());
    file.insert(file.end(), activate.begin(), activate.end());
    WriteFile(path, file);
    EXPECT_EQ(LoadExpectingError(fAV, path), 7);
    Step();
    EXPECT_TRUE(Sent().empty());
  }
  EXPECT_EQ(fInterface->With([](MultiportProtocol& p) { return p.FullResets(); }), 0);
}

TEST_F(SetupFileTest, ASaveWhoseWalkGetsNoReplyRemovesTheEmptyFile) {
  StartUp(5);
  const std::string path = PathOf("unanswered.zbs");
  WriteFile(path, {});
  fInterface->With([](MultiportProtocol& p) {
    p.WithholdNextReply(0x02, 0x20);
    return 0;
  });
  CFileStream stream(Wide(path));
  fAV->AddDependent(&fSaves);
  fAV->SaveConfiguration(&stream);
  ASSERT_TRUE(RunUntil("walk failed"));
  fAV->RemoveDependent(&fSaves);
  fSaves.RemoveProvider(fAV);
  EXPECT_TRUE(fSaves.fSaved.empty());
  EXPECT_EQ(fSaves.fFailed, (std::vector<CStream*>{&stream}));
  EXPECT_FALSE(Exists(path));
  ASSERT_EQ(fBoxes.Boxes().size(), 1u);
  EXPECT_EQ(fBoxes.Boxes()[0].text, u"A communications error occurred");
}

TEST(CFileStreamTest, AWriteReplacesTheFileOnlyWhenClosedAndADiscardKeepsTheOldOne) {
  const std::string path = ::testing::TempDir() + "/stream.bin";
  std::ofstream(path, std::ios::binary) << "old";
  {
    CFileStream stream(std::u16string(path.begin(), path.end()));
    stream.Open(3);
    ASSERT_TRUE(stream.IsOpen());
    EXPECT_EQ(stream.Length(), 3u);
    const uint8_t bytes[] = {1, 2, 0xF7, 4};
    stream.WriteUntil(bytes, 0xF7, sizeof bytes);
    stream.WriteLong(0x05000000);
    EXPECT_FALSE(stream.Discard());  // not empty: the old file stays
  }
  std::ifstream kept(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), std::istreambuf_iterator<char>()), "old");
  {
    CFileStream stream(std::u16string(path.begin(), path.end()));
    stream.Open(3);
    const uint8_t bytes[] = {1, 2, 0xF7, 4};
    stream.WriteUntil(bytes, 0xF7, sizeof bytes);
    stream.WriteLong(0x05000000);
    stream.Close();
    EXPECT_TRUE(stream.Succeeded());
  }
  std::ifstream written(path, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(written), std::istreambuf_iterator<char>()};
  EXPECT_EQ(bytes, std::string("\x01\x02\xF7\x00\x00\x00\x05", 7));
  CFileStream reader(std::u16string(path.begin(), path.end()));
  reader.Open(3);
  uint8_t buffer[8];
  EXPECT_EQ(reader.ReadUntil(buffer, 0xF7, sizeof buffer), 3u);
  EXPECT_EQ(reader.ReadUntil(buffer, 0xF7, 2), 2u);  // the maximum without the terminator
  EXPECT_EQ(reader.ReadUntil(buffer, 0xF7, sizeof buffer), 0u);  // the end
  reader.Close();
  std::remove(path.c_str());
  // A stream on a file that is not there stays closed and reads nothing.
  CFileStream missing(u"/nonexistent/dir/file.zbs");
  missing.Open(3);
  EXPECT_FALSE(missing.IsOpen());
  EXPECT_EQ(missing.ReadUntil(buffer, 0, sizeof buffer), 0u);
}

}  // namespace

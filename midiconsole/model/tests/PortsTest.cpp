// Discovery among the WINMM ports, the port pair's opening errors, MTC from
// quarter frames made by an independent MIDI library, sent copies kept
// until done, and input that arrives while the port closes.
#include <cstdlib>
#include <fstream>
#include <functional>

#include "midiconsole/console/BrennafordError.h"
#include "midiconsole/model/MidiInterfaceAV.h"
#include "midiconsole/model/tests/EngineTestSupport.h"

namespace {

using namespace midimodel_testing;
using platform::winmm::VirtualPortPair;

class ListListener : public MidiInterfaceListProvider::Listener {
 public:
  void InterfaceListChanged() override { ++fChanges; }
  int fChanges = 0;
};

struct Found {
  uint32_t model, inputs, outputs;
  std::string input, output;
  bool operator==(const Found&) const = default;
};

std::string InName(UINT i) {
  MIDIINCAPSA caps{};
  midiInGetDevCapsA(i, &caps, sizeof caps);
  return caps.szPname;
}
std::string OutName(UINT i) {
  MIDIOUTCAPSA caps{};
  midiOutGetDevCapsA(i, &caps, sizeof caps);
  return caps.szPname;
}

// Scans and answers what was found, with the ports' names and cables.
std::vector<Found> Scan(int* changes = nullptr) {
  std::vector<Found> found;
  std::vector<InterfaceLocation> locations;
  auto* list = new MidiInterfaceList([&](const InterfaceLocation& location) -> MidiInterfaceProvider* {
    locations.push_back(location);
    return new MidiInterfaceAV(location);
  });
  ListListener listener;
  list->AddDependent(&listener);
  list->Scan();
  for (size_t k = 0; k < list->GetCount(); ++k) {
    const InterfaceModelInfo info = list->GetInterface(k)->GetModelId();
    found.push_back(Found{info.modelId, info.inputCables, info.outputCables, InName(locations[k].inputDevice),
                          OutName(locations[k].outputDevice)});
  }
  EXPECT_EQ(list->GetInterface(list->GetCount()), nullptr);
  if (changes) *changes = listener.fChanges;
  list->RemoveDependent(&listener);
  listener.RemoveProvider(list);
  list->Release();
  return found;
}

class PortsTest : public EngineTest {};

TEST_F(PortsTest, TheThreeNamesGiveTheirModelsAndCables) {
  VirtualPortPair keyboard("USB Keys");
  VirtualPortPair av("MCVAV: SYNC/ADAT");
  VirtualPortPair xt("3- MFRXT: Sync In - Out All");
  VirtualPortPair micro("Micro: Sync In - Out All");
  int changes = 0;
  EXPECT_EQ(Scan(&changes), (std::vector<Found>{{3, 8, 8, "MCVAV: SYNC/ADAT", "MCVAV: SYNC/ADAT"},
                                                {5, 8, 8, "3- MFRXT: Sync In - Out All", "3- MFRXT: Sync In - Out All"},
                                                {6, 4, 6, "Micro: Sync In - Out All", "Micro: Sync In - Out All"}}));
  EXPECT_EQ(changes, 1);
  char name[32];
  GetInterfaceModelName(5, name, sizeof name);
  EXPECT_STREQ(name, "MIDI Ferrow XT");
  GetInterfaceModelName(6, name, 6);
  EXPECT_STREQ(name, "Micro");
  GetInterfaceModelName(9, name, sizeof name);
  EXPECT_STREQ(name, "");
}

TEST_F(PortsTest, InputsPairByNameWithoutCaseAndEqualPairsInDeviceOrder) {
  // Inputs: B, A, a, A2; outputs: A, B, A2. B's input lies before A's.
  VirtualPortPair bIn("2- MFRXT: Sync In - Out All", true, false);
  VirtualPortPair first("MCVAV: SYNC/ADAT");
  VirtualPortPair lower("mcvav: sync/adat", true, false);
  VirtualPortPair bOut("2- MFRXT: Sync In - Out All", false, true);
  VirtualPortPair second("MCVAV: SYNC/ADAT");
  const std::vector<Found> found = Scan();
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].model, 3u);
  EXPECT_EQ(found[1].model, 5u);  // paired with the input before the cursor
  EXPECT_EQ(found[1].input, "2- MFRXT: Sync In - Out All");
  EXPECT_EQ(found[2].model, 3u);
  // The two equal outputs took the first two matching inputs in order: the
  // first output its own input, the second the lower-case one.
  EXPECT_EQ(found[2].input, "mcvav: sync/adat");
  const UINT firstOut = LocationOf("MCVAV: SYNC/ADAT", 3).outputDevice;
  EXPECT_EQ(OutName(firstOut), "MCVAV: SYNC/ADAT");
}

class App : public MidiMgr {
 public:
  void InterfaceListChanged() override { ++fChanges; }
  int fChanges = 0;
};

TEST_F(PortsTest, TheManagerHoldsTheListAndLetsGoOfItLast) {
  VirtualPortPair device("MCVAV: SYNC/ADAT");
  ::testing::internal::CaptureStdout();
  {
    App app;
    auto* list = new MidiInterfaceList;
    app.SetInterfaceList(list);
    list->AddDependent(&app);
    list->Scan();
    EXPECT_EQ(app.fChanges, 1);
    EXPECT_EQ(list->GetCount(), 1u);
    list->Scan();  // a rescan replaces the models
    EXPECT_EQ(app.fChanges, 2);
    EXPECT_EQ(list->GetCount(), 1u);
  }
  const std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed.rfind("MidiInterfaceList\n", 0), 0u);
  // The manager's end released the list, which released its model and its
  // engine's port.
  EXPECT_NE(printed.find("~MidiInterfaceList\n~MIDIMediatorAV\n"), std::string::npos);
  EXPECT_FALSE(device.InputOpen());
}

TEST_F(PortsTest, WithoutInterfacesTheListIsEmptyAndStillChanges) {
  VirtualPortPair keyboard("USB Keys");
  VirtualPortPair onlyOut("MFRXT: Sync In - Out All", false, true);  // no input to pair with
  int changes = 0;
  EXPECT_TRUE(Scan(&changes).empty());
  EXPECT_EQ(changes, 1);
}

TEST_F(PortsTest, AScanThatFailsShowsItsErrorAndKeepsWhatItFound) {
  VirtualPortPair first("MCVAV: SYNC/ADAT");
  VirtualPortPair second("MFRXT: Sync In - Out All");
  struct Case {
    std::function<void()> fail;
    const char16_t* text;
  } cases[] = {
      {[] {
         throw BrennafordError{"test", 1, 6};
       },
       u"The Device could not be opened."},
      {[] { throw 17; }, u"The operation specified was unsuccessful."},
  };
  for (const Case& c : cases) {
    int built = 0;
    auto* list = new MidiInterfaceList([&](const InterfaceLocation& location) -> MidiInterfaceProvider* {
      if (++built == 2) c.fail();
      return new MidiInterfaceAV(location);
    });
    ListListener listener;
    list->AddDependent(&listener);
    const size_t boxes = fBoxes.Boxes().size();
    list->Scan();
    EXPECT_EQ(list->GetCount(), 1u);
    EXPECT_EQ(listener.fChanges, 0);
    ASSERT_EQ(fBoxes.Boxes().size(), boxes + 1);
    EXPECT_EQ(fBoxes.Boxes().back().text, c.text);
    list->RemoveDependent(&listener);
    listener.RemoveProvider(list);
    list->Release();
  }
}

TEST_F(PortsTest, APortThatCannotOpenRaisesCodeSixAndHoldsNothing) {
  VirtualPortPair device("Micro: Sync In - Out All");
  const InterfaceLocation location = LocationOf("Micro: Sync In - Out All", 6);
  HMIDIIN taken = nullptr;
  ASSERT_EQ(midiInOpen(&taken, location.inputDevice, 0, 0, CALLBACK_NULL), static_cast<MMRESULT>(MMSYSERR_NOERROR));
  auto* engine = new MIDIMediatorAV(location);
  try {
    engine->Open();
    ADD_FAILURE() << "opened";
  } catch (const BrennafordError& error) {
    EXPECT_EQ(error.code, 6);
  }
  EXPECT_FALSE(engine->IsOpen());
  EXPECT_FALSE(device.OutputOpen());
  midiInClose(taken);
  engine->Open();
  EXPECT_TRUE(device.InputOpen());
  EXPECT_TRUE(device.OutputOpen());
  engine->Release();
  EXPECT_FALSE(device.InputOpen());
  EXPECT_FALSE(device.OutputOpen());
}

// Quarter frames for a position as an independent MIDI library writes them.
Bytes QuarterFrames(int hours, int minutes, int seconds, int frames, int rate) {
  const std::string dir = ::testing::TempDir();
  const std::string script = dir + "/mtc.py", out = dir + "/mtc.txt";
  std::ofstream(script) << "import mido,sys\n"
                           "h,m,s,f,r=[int(x) for x in sys.argv[2:7]]\n"
                           "v=[f&15,f>>4,s&15,s>>4,m&15,m>>4,h&15,(h>>4)|(r<<1)]\n"
                           "out=open(sys.argv[1],'w')\n"
                           "for t in range(8):\n"
                           "  out.write(' '.join(str(b) for b in mido.Message('quarter_frame',frame_type=t,"
                           "frame_value=v[t]).bytes())+'\\n')\n";
  const std::string command = "/usr/bin/python3 " + script + " " + out + " " + std::to_string(hours) + " " +
                              std::to_string(minutes) + " " + std::to_string(seconds) + " " + std::to_string(frames) +
                              " " + std::to_string(rate);
  if (std::system(command.c_str()) != 0) return {};
  Bytes bytes;
  std::ifstream file(out);
  for (int b; file >> b;) bytes.push_back(static_cast<uint8_t>(b));
  return bytes;
}

TEST_F(PortsTest, QuarterFramesGiveTheTimeWithItsRateBits) {
  ASSERT_EQ(std::system("/usr/bin/python3 -c 'import mido' 2>/dev/null"), 0)
      << "python3-mido (scripts/packages.txt) is needed to make the quarter frames";
  hardware::midiinterface::MultiportIdentity identity;
  Attach(identity);
  const Bytes frames = QuarterFrames(1, 2, 3, 4, 1);  // 01:02:03:04 at 25 fps
  ASSERT_EQ(frames.size(), 16u);
  // Joined in the middle: pieces 4 to 7 give nothing.
  fInterface->SendToHost(Bytes(frames.begin() + 8, frames.end()));
  Step();
  EXPECT_TRUE(fRecorder.fTimes.empty());
  // Pieces 0 to 6 make 11 pieces counted, still waiting for piece 7.
  fInterface->SendToHost(Bytes(frames.begin(), frames.end() - 2));
  Step();
  EXPECT_TRUE(fRecorder.fTimes.empty());
  fInterface->SendToHost(Bytes(frames.end() - 2, frames.end()));
  Step();
  ASSERT_EQ(fRecorder.fTimes.size(), 1u);
  const SYNCCOUNT time = fRecorder.fTimes[0];
  EXPECT_EQ(time.hours, 0x21);  // hour 1 with the 25 fps rate bits 0x20
  EXPECT_EQ(time.minutes, 2);
  EXPECT_EQ(time.seconds, 3);
  EXPECT_EQ(time.frames, 4);
  EXPECT_EQ(time.Value(), 0x21020304u);
  EXPECT_EQ(fEngine->GetLastMtcTime(), time);
  // The interface's own generator: a second of 30 fps gives whole times.
  fInterface->With([](hardware::midiinterface::MultiportProtocol& p) {
    p.StartMtc(10, 0, 59, 28, 3);
    return 0;
  });
  fInterface->RunMtc(1000);
  Step();
  ASSERT_GE(fRecorder.fTimes.size(), 10u);
  EXPECT_EQ(fRecorder.fTimes[1].Value(), 0x6A003B1Cu);  // 10:00:59:28, rate 3
  EXPECT_EQ(fRecorder.fTimes[2].Value(), 0x6A010000u);  // two frames on
}

TEST_F(PortsTest, SentCopiesStayUntilTheDeviceTookThemAndInputWhileClosingIsDropped) {
  VirtualPortPair device("MFRXT: Sync In - Out All");
  device.SetAsynchronousOutput(true);
  std::mutex gate;
  std::vector<Bytes> got;
  device.SetReceiver([&](const uint8_t* b, size_t n) {
    std::lock_guard<std::mutex> wait(gate);
    got.emplace_back(b, b + n);
  });
  auto* engine = new MIDIMediatorAV(LocationOf("MFRXT: Sync In - Out All", 5));
  engine->AddDependent(&fRecorder);
  engine->Open();
  gate.lock();
  Bytes message{0xF0, 0x00, 0x00, 0x33, 0x02, 0x1C, 0x00, 0xF7};
  engine->SendSysEx(message.data(), message.size());
  message[5] = 0x1D;  // the caller's bytes may change at once
  EXPECT_EQ(engine->PendingSends(), 1u);
  gate.unlock();
  platform::winmm::WaitForDelivery();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0][5], 0x1C);
  Step();
  EXPECT_EQ(engine->PendingSends(), 0u);
  // A reply delivered but not drained when the port closes never reaches
  // the model, and the buffers the reset gives back are not queued.
  device.Send(Bytes{0xF0, 0x00, 0x00, 0x33, 0x02, 0x0C, 0x00, 0x11, 0xF7});
  platform::winmm::WaitForDelivery();
  engine->Close();
  Step();
  EXPECT_EQ(fRecorder.fActivity, 0);
  EXPECT_EQ(fRecorder.Count("global"), 0u);
  engine->SendSysEx(message.data(), message.size());  // closed: nothing
  platform::winmm::WaitForDelivery();
  EXPECT_EQ(got.size(), 1u);
  // Open again: input flows as before, with nothing left over.
  engine->Open();
  device.Send(Bytes{0xF0, 0x00, 0x00, 0x33, 0x02, 0x0C, 0x00, 0x22, 0xF7});
  Step();
  EXPECT_EQ(fRecorder.Count("global"), 1u);
  EXPECT_EQ(engine->fGlobalParameters.Byte(7), 0x22);
  engine->RemoveDependent(&fRecorder);
  fRecorder.RemoveProvider(engine);
  engine->Release();
}

}  // namespace

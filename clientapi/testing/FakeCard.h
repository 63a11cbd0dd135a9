// A small PCI card behind the card stand-in's method switch, for the tests
// of the card's client library and of its core device: it answers the
// numbered operations of the card's mixer from state a card keeps (96 input
// and 96 output channels in interface slots of 24, with active and enabled
// bytes and names; 48 mixes of cells; mix mutes and faders; pairing numbers,
// trims and switches; talkback; the DSP capacity and load figures; meters)
// and posts event notifications to the client that registered. Mixes are
// addressed as the driver addresses them, by their first output channel
// (2 x mix). A test changes the state between calls; the handler runs on
// the calling thread.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "drivers/interface/shell/ControlProtocol.h"

class ApiSession;
class ParamBlockReader;

namespace clientapi_testing {

class FakeCard {
 public:
  static constexpr uint32_t kChannels = 96;
  static constexpr uint32_t kSlotChannels = 24;
  static constexpr uint32_t kSlots = kChannels / kSlotChannels;
  static constexpr uint32_t kMixes = 48;
  // The client id RegisterClient answers.
  static constexpr uint32_t kClientId = 0x21;
  // The most channels one meter request may name on each card type.
  static constexpr uint32_t kMeterChannelsType1 = 24;
  static constexpr uint32_t kMeterChannelsType2 = 48;

  FakeCard();

  // Answers one numbered operation; the reader stands at +0 of the ParamBlock.
  uint32_t Handle(ApiSession& session, uint32_t op, ParamBlockReader& r);
  // Posts driver event `code` to the registered event client; false when
  // none registered or the post failed.
  bool PostEvent(uint32_t code);
  // Names every channel after a bank of the interface of its slot, e.g.
  // "Analog 1" .. "Analog 8", "ADAT-A 1" .. "ADAT-A 8", "ADAT-B 1" ... and
  // sets the numbers in the banks to match.
  void NameChannelsByBank();

  // A setter's arguments as the card read them, in order.
  struct Write {
    uint32_t op;
    uint32_t a;
    uint32_t b;
    uint32_t c;
    bool operator==(const Write&) const = default;
  };

  using Grid = std::array<std::array<uint32_t, kChannels>, kChannels>;
  // Cells by [mix output channel][input].
  Grid level{}, pan{}, solo{}, mute{}, balance{}, width{}, preference{}, withinCapacity{};
  std::array<uint32_t, kChannels> pairing{}, trim{}, inputSwitch{}, mixMute{}, fader{};
  std::array<uint8_t, kChannels> inputActive{}, inputEnabled{}, outputActive{};
  // What the driver stores for an output: -1 or -2 enabled, 0 not.
  std::array<int32_t, kChannels> outputEnabled{};
  std::array<uint32_t, kChannels> inputIndexInBank{};
  std::array<std::u16string, kChannels> inputName, outputName;
  std::array<std::u16string, kSlots> slotName;
  std::array<uint8_t, kSlots> slotPresent{};
  uint32_t interfaceCount = kSlots;
  // Meters by channel and by mix output channel.
  std::array<int32_t, kChannels> inputMeter{}, outputMeter{};
  std::array<uint32_t, kChannels> inputClip{};
  std::array<std::array<int32_t, 2>, kChannels> busMeter{};
  std::vector<uint32_t> meterRequestCounts;
  // Talkback and listenback.
  uint32_t talkback = 0, listenback = 0, link = 0, talkbackInput = 4095, listenbackInput = 4095;
  uint32_t talkbackDim = 0, listenbackDim = 0;
  std::array<uint32_t, kMixes> talkbackOutput{}, listenbackOutput{};
  // DSP figures.
  uint32_t firstUsage = 0, secondUsage = 0, capacity = 0, firstLoad = 0, secondLoad = 0;
  uint32_t cardType = 1;
  // A feature the card answers as absent, of those it has (2 to 5).
  uint32_t absentFeature = 0xFFFFFFFF;
  uint32_t sampleRate = 48000;
  uint32_t buffersUnmapped = 1, takeover = 0;
  // The fallback name of an input the card has no name for.
  std::u16string name = u"Analog 1";
  uint32_t commits = 0, saves = 0, resyncs = 0;
  // An operation that fails with this code (and the driver's text).
  uint32_t failOp = 0, failCode = 0;
  // An operation that answers code 0 with a text left in the StatusBlock.
  uint32_t staleTextOp = 0;
  // The id RegisterClient answers (0: the card took no client).
  uint32_t clientIdToGive = kClientId;
  uint32_t registered = 0, unregistered = 0, tickClient = 0;
  ClientTarget eventTarget{}, tickTarget{};
  // Clock and timecode: the clock source and which codes are available,
  // the reader's sync state (operation 28), the timecode role and its
  // owner's name, format, freewheel, sources and destinations (code and
  // name; a destination's flag says it is no dedicated timecode output),
  // the generator, and the interfaces' ids, model numbers, clock source
  // names, sync banks and bank formats.
  std::u16string modelName = u"PCI-KQR";
  uint32_t clockSource = 0, syncState = 0;
  std::map<uint32_t, bool> clockAvailable{{0, true}, {2, true}, {3, true}};
  int64_t smpteOwner = -1;
  std::u16string smpteOwnerName = u"Not Implemented";
  uint32_t frameRate = 1, frameFormat = 1, freewheelAddress = 0, freewheelClock = 0;
  struct Endpoint {
    uint32_t code;
    std::u16string name;
    uint32_t notDedicated;
  };
  std::vector<Endpoint> smpteSources, smpteDestinations;
  uint32_t smpteSource = 0, smpteDestination = 0, generationMode = 0, generatorRunning = 0, generatorTime = 0;
  uint32_t outputLevel = 0, polls = 0;
  std::array<uint64_t, kSlots> interfaceId{};
  std::array<uint32_t, kSlots> interfaceModel{};
  std::array<std::vector<std::u16string>, kSlots> interfaceClockNames;
  std::array<uint32_t, kSlots> syncBank{255, 255, 255, 255};
  std::array<std::array<uint32_t, 3>, kSlots> bankFormat{};
  std::map<uint32_t, uint32_t> ops;
  std::vector<Write> writes;

  // The setters recorded since the last call, and clears the record.
  std::vector<Write> TakeWrites();
  // The recorded setters of one operation.
  std::vector<Write> WritesOf(uint32_t op) const;

 private:
  uint32_t Cell(ParamBlockReader& r, const Grid& grid);
  void SetCell(uint32_t op, ParamBlockReader& r, Grid& grid);
  uint32_t LiveInputs(uint32_t mixOutput) const;
  // The slot of an interface id; kSlots when none has it.
  uint32_t SlotOf(uint64_t id) const;
  uint32_t Timecode(uint32_t op, ParamBlockReader& r, StatusBlock* status, bool* handled);
  void Record(uint32_t op, uint32_t a, uint32_t b = 0, uint32_t c = 0) { writes.push_back({op, a, b, c}); }
};

// How a test prints a recorded setter.
inline void PrintTo(const FakeCard::Write& w, std::ostream* os) {
  *os << w.op << "(" << w.a << "," << w.b << "," << w.c << ")";
}

}  // namespace clientapi_testing

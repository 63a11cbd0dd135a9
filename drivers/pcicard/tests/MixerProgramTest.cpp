// The card mixer's DSP program without a card: each operation's words and
// listing lines, the words read back by the DSP's own field layout
// (hardware/pcicard's decoder), the scheduler's packets, and the program
// run by the DSP's interpreter over a memory image, whose stores must be
// the mix computed here.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "drivers/pcicard/DspInstruction.h"
#include "drivers/pcicard/MixerModel.h"
#include "drivers/pcicard/MixerProgram.h"
#include "drivers/pcicard/ProgramScheduler.h"
#include "hardware/pcicard/DspDecoder.h"
#include "hardware/pcicard/DspInterpreter.h"

namespace {

using namespace sl;

constexpr int kRounds = 40;

std::string Listing(const DspInstruction& node, int side) {
  char text[128];
  node.FormatText(text, sizeof text, side);
  return text;
}

// The listing line as the decoder prints it: no comment, single blanks,
// none before the unit.
std::string Normalise(std::string line) {
  const auto comment = line.find(';');
  if (comment != std::string::npos) line.erase(comment);
  std::string out;
  for (char c : line) {
    if (c == '\t') c = ' ';
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  std::string result;
  for (size_t i = 0; i < out.size(); ++i)
    if (!(out[i] == ' ' && i + 1 < out.size() && out[i + 1] == '.')) result += out[i];
  return result;
}

std::string Decoded(uint32_t word) { return hardware::DisassembleDspWord(hardware::DecodeDspWord(word)); }

// A node that only holds a register, as a source or accumulator.
struct Holder : DspInstruction {
  explicit Holder(uint8_t r) { fRegister = r; }
};

using Keep = std::vector<std::unique_ptr<DspInstruction>>;

template <typename T>
T* Make(Keep& keep, uint8_t sourceRegister, int8_t a = 0, int8_t b = 0) {
  keep.emplace_back(new Holder(sourceRegister));
  auto* node = new T;
  node->fSource = keep.back().get();
  node->fA = a;
  node->fB = b;
  keep.emplace_back(node);
  return node;
}

struct EncodingCase {
  const char* name;
  std::function<DspInstruction*(Keep&)> make;
  uint32_t a, b;
  const char* lineA;
  const char* lineB;
};

AddInstr* MakeAdd(Keep& keep, int8_t a, int8_t b, uint32_t resources) {
  auto* add = Make<AddInstr>(keep, 9, a, b);
  keep.emplace_back(new Holder(4));
  add->fSecond = keep.back().get();
  add->fResources = resources;
  return add;
}

const EncodingCase kEncodings[] = {
    {"AddInstr long", [](Keep& k) { return MakeAdd(k, 0, 0, 49); }, 0x02112439, 0x0211243B,
     "       ADD.L1       A9,A5:A4,A5:A4", "       ADD.L2       B9,B5:B4,B5:B4"},
    {"AddInstr first", [](Keep& k) { return MakeAdd(k, 1, 0, 33); }, 0x02112479, 0x0211247B,
     "       ADD.L1       A9,A4,A5:A4", "       ADD.L2       B9,B4,B5:B4"},
    {"AddInstr saturating", [](Keep& k) { return MakeAdd(k, 1, 1, 1); }, 0x02112279, 0x0211227B,
     "       SADD.L1      A9,A4,A4", "       SADD.L2      B9,B4,B4"},
    {"AddConstInstr", [](Keep& k) { return Make<AddConstInstr>(k, 0); }, 0x00802079, 0x0080307B,
     "       ADD.L1       A1,A0,A1", "       ADD.L2X      B1,A0,B1"},
    {"OrInstr", [](Keep& k) { return Make<OrInstr>(k, 4); }, 0x02109FF9, 0x0214BFFB,
     "       OR.L1X      A4,B4,A4", "       OR.L2X      B5,A5,B4"},
    {"MpyInstr joining", [](Keep& k) { return Make<MpyInstr>(k, 9, 1); }, 0x24813181, 0x24812183,
     "[B0]   MPYHSU.M1X   A9,B0,A9", "[B0]   MPYHSU.M2    B9,B0,B9"},
    {"MpyInstr leaving", [](Keep& k) { return Make<MpyInstr>(k, 9, 0); }, 0x04813581, 0x04812583,
     "       MPYHSLU.M1X  A9,B0,A9", "       MPYHSLU.M2   B9,B0,B9"},
    {"LoadInstr back",
     [](Keep& k) {
       auto* n = Make<LoadInstr>(k, 0, 12, -31);
       n->fRegister = 10;
       return n;
     },
     0x0533E065, 0x0533E0E7, "       LDW.D1       *-A12[31],A10", "       LDW.D2       *-B12[31],B10"},
    {"LoadInstr on",
     [](Keep& k) {
       auto* n = Make<LoadInstr>(k, 0, 14, 22);
       n->fRegister = 3;
       return n;
     },
     0x01BAC265, 0x01BAC2E7, "       LDW.D1       *+A14[22],A3", "       LDW.D2       *+B14[22],B3"},
    {"LoadPairInstr first",
     [](Keep& k) {
       auto* n = Make<LoadPairInstr>(k, 0, 0);
       n->fRegister = 4;
       return n;
     },
     0x02040265, 0x028422E7, "       LDW.D1       *+A1[0],A4", "       LDW.D2       *+B1[1],B5"},
    {"LoadPairInstr second", [](Keep& k) { return Make<LoadPairInstr>(k, 4, 1); }, 0x02042267, 0x028402E5,
     "       LDW.D1       *+A1[1],B4", "       LDW.D2       *+B1[0],A5"},
    {"StoreMeterInstr", [](Keep& k) { return Make<StoreMeterInstr>(k, 4, 23); }, 0x023AE275, 0x023AE2F7,
     "       STW.D1       A4,*+A14[23]\t\t\t; *** METER ***", "       STW.D2       B4,*+B14[23]\t\t\t; *** METER ***"},
    {"SatInstr", [](Keep& k) { return Make<SatInstr>(k, 4); }, 0x02100819, 0x0210081B,
     "       SAT.L1       A5:A4,A4", "       SAT.L2       B5:B4,B4"},
    {"ShiftRegInstr lower", [](Keep& k) { return Make<ShiftRegInstr>(k, 4, 0); }, 0x02116CE1, 0x029569E3,
     "       SHL .S1       A4,A11,A4", "       SHRU.S2       B5,B11,B5"},
    {"ShiftRegInstr upper", [](Keep& k) { return Make<ShiftRegInstr>(k, 4, 1); }, 0x02956CE1, 0x021169E3,
     "       SHL .S1       A5,A11,A5", "       SHRU.S2       B4,B11,B4"},
    {"ShlInstr", [](Keep& k) { return Make<ShlInstr>(k, 4); }, 0x021104A1, 0x021104A3,
     "       SHL.S1       A4,8,A5:A4", "       SHL.S2       B4,8,B5:B4"},
    {"ShrInstr pair",
     [](Keep& k) {
       auto* n = Make<ShrInstr>(k, 4, 1);
       n->fResources = 50;
       return n;
     },
     0x02110D21, 0x02110D23, "       SHR.S1       A5:A4,8,A5:A4", "       SHR.S2       B5:B4,8,B5:B4"},
    {"ShrInstr single", [](Keep& k) { return Make<ShrInstr>(k, 4, 0); }, 0x02110DA1, 0x02110DA3,
     "       SHR.S1       A4,8,A4", "       SHR.S2       B4,8,B4"},
    {"StoreInstr",
     [](Keep& k) {
       auto* n = Make<StoreInstr>(k, 4, 2, 0);
       n->fSideA = 0;
       n->fSideB = 1;
       return n;
     },
     0x023C5675, 0x023C56F7, "       STW.D1       A4,*A15++[2]", "       STW.D2       B4,*B15++[2]"},
    {"StoreInstr crossed",
     [](Keep& k) {
       auto* n = Make<StoreInstr>(k, 4, 3, 1);
       n->fSideA = 1;
       n->fSideB = 0;
       return n;
     },
     0x023C7677, 0x02BC76F5, "       STW.D1       B4,*A15++[3]", "       STW.D2       A5,*B15++[3]"},
    {"ZeroInstr own",
     [](Keep& k) {
       auto* n = Make<ZeroInstr>(k, 0, 0);
       n->fDemand = 2;
       n->fRegister = 4;
       return n;
     },
     0x021085E1, 0x021085E3, "       ZERO.S1      A4", "       ZERO.S2      B4"},
    {"ZeroInstr upper", [](Keep& k) { return Make<ZeroInstr>(k, 4, 1); }, 0x0294A5E1, 0x0294A5E3,
     "       ZERO.S1      A5", "       ZERO.S2      B5"},
};

TEST(MixerProgramEncoding, EveryClassGivesItsWordsAndListingLines) {
  for (const auto& c : kEncodings) {
    SCOPED_TRACE(c.name);
    Keep keep;
    DspInstruction* node = c.make(keep);
    uint32_t a = 0, b = 0;
    node->Encode(&a, &b);
    EXPECT_EQ(a, c.a) << std::hex << a;
    EXPECT_EQ(b, c.b) << std::hex << b;
    EXPECT_EQ(Listing(*node, 0), c.lineA);
    EXPECT_EQ(Listing(*node, 1), c.lineB);
    // Read back by the field layout, each word names what its line says.
    EXPECT_EQ(Decoded(a), Normalise(c.lineA));
    EXPECT_EQ(Decoded(b), Normalise(c.lineB));
  }
}

TEST(MixerProgramEncoding, ClosingWordsAndFillersDecode) {
  EXPECT_EQ(Decoded(0x001C00E2), "B.S2 NRP");
  EXPECT_EQ(Decoded(0x00008000), "NOP 5");
  EXPECT_EQ(Decoded(0x00000001), "NOP");
  EXPECT_TRUE(hardware::DecodeDspWord(0x00000001).parallel);
  EXPECT_EQ(hardware::DecodeDspWord(0x079803E2).op, hardware::DspWord::Op::kMvcFrom);
}

// --- Models

// A random routing: every group in a random mode, random voices in random
// states, a random metered group, some groups starting from the played pair.
void RandomModel(MixerModel& model, std::mt19937& rng, uint32_t voices) {
  model.Reset(OutputGroup::kNormal);
  for (auto& g : model.fGroups) {
    const uint32_t m = rng() % 8;
    g.mode = m == 0 ? OutputGroup::kNotGenerated : (m == 1 ? OutputGroup::kMeteredBus : OutputGroup::kNormal);
    g.listed = rng() % 4 == 0;
  }
  model.SetMeteredGroup(static_cast<int32_t>(rng() % 49) - 1);
  std::vector<uint32_t> numbers(MixerModel::kVoices);
  for (uint32_t v = 0; v < numbers.size(); ++v) numbers[v] = v;
  std::shuffle(numbers.begin(), numbers.end(), rng);
  for (uint32_t i = 0; i < voices; ++i) {
    const uint8_t states[] = {MixerVoice::kActive, MixerVoice::kAdded, MixerVoice::kLeaving};
    model.AddVoice(numbers[i], rng() % MixerModel::kGroups, rng() % 3 == 0, states[rng() % 3]);
  }
}

// The full pool: 180 voices over the 48 groups, one pair metered.
void FullPool(MixerModel& model) {
  model.Reset(OutputGroup::kNormal);
  for (uint32_t v = 0; v < MixerModel::kVoices; ++v)
    model.AddVoice(v, v % MixerModel::kGroups, v % 7 == 0, MixerVoice::kAdded);
  model.SetMeteredGroup(10);
}

struct Program {
  std::vector<uint32_t> words = std::vector<uint32_t>(kProgramWords);
  std::vector<const DspInstruction*> nodes = std::vector<const DspInstruction*>(kProgramWords);
  uint32_t count = 0;
};

Program Build(MixerModel& model) {
  Program p;
  p.count = BuildAndSchedule(model, p.words.data(), kProgramWords, p.nodes.data());
  return p;
}

// Checks the packet rules on the words: packets by their parallel bits.
void CheckPackets(const Program& p) {
  ASSERT_GE(p.count, 3u);
  ASSERT_LE(p.count, kProgramWords);
  EXPECT_EQ(p.words[p.count - 3], 0x001C00E2u);
  EXPECT_EQ(p.words[p.count - 2], 0x079803E2u);
  EXPECT_EQ(p.words[p.count - 1], 0x00008000u);
  uint32_t start = 0;
  while (start < p.count - 3) {
    uint32_t end = start;
    while (end < p.count - 3 && (p.words[end] & 1)) ++end;
    ASSERT_LT(end, p.count - 3) << "packet at " << start << " runs into the closing words";
    EXPECT_EQ(start / 8, end / 8) << "packet at word " << start << " crosses a fetch packet";
    std::map<std::string, int> units;
    int dWords = 0;
    bool fillers = false;
    for (uint32_t i = start; i <= end; ++i) {
      const auto w = hardware::DecodeDspWord(p.words[i]);
      ASSERT_NE(w.op, hardware::DspWord::Op::kUnknown) << std::hex << p.words[i];
      if (w.op == hardware::DspWord::Op::kNop) {
        fillers = true;
        EXPECT_EQ(p.words[i] | 1, 0x00000001u) << "filler at " << i;
        EXPECT_EQ(p.nodes[i], nullptr);
        continue;
      }
      EXPECT_FALSE(fillers) << "instruction after a filler at " << i;
      const std::string unit = std::to_string(static_cast<int>(w.unit)) + "/" + std::to_string(w.side);
      EXPECT_EQ(++units[unit], 1) << "unit twice in the packet at " << start;
      if (w.unit == hardware::DspWord::Unit::kD) ++dWords;
      // Every word decodes to its node's listing line.
      ASSERT_NE(p.nodes[i], nullptr);
      EXPECT_EQ(Decoded(p.words[i]), Normalise(Listing(*p.nodes[i], static_cast<int>((i - start) % 2))));
    }
    EXPECT_LE(dWords, 2) << "two D-unit nodes share the packet at " << start;
    start = end + 1;
  }
}

TEST(MixerProgramSchedule, RandomModelsKeepThePacketRules) {
  std::mt19937 rng(65);
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    MixerModel model;
    RandomModel(model, rng, rng() % 181);
    const Program p = Build(model);
    CheckPackets(p);
  }
}

TEST(MixerProgramSchedule, FullPoolFitsWithItsClosingWords) {
  MixerModel model;
  FullPool(model);
  const Program p = Build(model);
  ASSERT_GT(p.count, 0u);
  EXPECT_LE(p.count, kProgramWords);
  CheckPackets(p);
}

TEST(MixerProgramSchedule, VoiceLoadsAddressTheirGainWords) {
  struct Case {
    uint32_t voice;
    const char* address;
  };
  const Case cases[] = {{0, "*-A12[31]"}, {62, "*+A12[31]"}, {63, "*-A13[31]"}, {125, "*+A13[31]"},
                        {126, "*-A14[31]"}, {179, "*+A14[22]"}};
  MixerModel model;
  model.Reset(OutputGroup::kNormal);
  for (const auto& c : cases) model.AddVoice(c.voice, c.voice % 48, false, MixerVoice::kActive);
  const Program p = Build(model);
  ASSERT_GT(p.count, 0u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.voice);
    bool found = false;
    for (uint32_t i = 0; i < p.count; ++i)
      if (p.nodes[i] == &model.fVoices[c.voice].load) {  // its side-A word comes first
        const std::string line = Decoded(p.words[i]);
        EXPECT_NE(line.find(std::string("LDW.D1 ") + c.address), std::string::npos) << line;
        found = true;
        break;
      }
    EXPECT_TRUE(found);
  }
}

// --- The scheduler on hand-made lists

struct HandList {
  DspInstruction head;
  Keep nodes;
  DspInstruction* tail = &head;
  HandList() { head.Prepare(nullptr, 0); }
  template <typename T>
  T* Add(int8_t demand) {
    auto* n = new T;
    n->Prepare(nullptr, demand);
    nodes.emplace_back(n);
    tail->fNext = n;
    tail = n;
    return n;
  }
};

TEST(MixerProgramScheduler, FirstNodeIsExemptFromTheRegisterLimit) {
  HandList list;
  ZeroInstr* zeros[5];
  for (auto& z : zeros) z = list.Add<ZeroInstr>(2);
  ProgramScheduler scheduler(&list.head);
  ProgramScheduler::Packet packets[5];
  for (int i = 0; i < 5; ++i) scheduler.FillPacket(i ? &packets[i - 1] : nullptr, packets[i]);
  // One S unit a packet; the fourth pair goes over the limit of 7 but is
  // first in the list; the fifth finds no free pair.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(packets[i].count, 1) << i;
    EXPECT_TRUE(zeros[i]->fScheduled) << i;
  }
  EXPECT_EQ(zeros[3]->fRegister, 8);
  EXPECT_EQ(scheduler.RegistersInUse(), 8u);
  EXPECT_FALSE(zeros[4]->fScheduled);
  EXPECT_EQ(packets[4].count, 0);
  uint32_t words[8];
  EXPECT_EQ(ProgramScheduler::Write(packets[4], words), 1u);
  EXPECT_EQ(words[0], 0x00000000u);
}

TEST(MixerProgramScheduler, LatencyGivesEmptyPacketsAndDUnitNodesNeverShare) {
  HandList list;
  auto* first = list.Add<LoadInstr>(1);
  auto* second = list.Add<LoadInstr>(1);
  auto* add = list.Add<ZeroInstr>(0);
  add->fSource = first;
  add->DependsOn(first, 5);
  ProgramScheduler scheduler(&list.head);
  ProgramScheduler::Packet packets[6];
  for (int i = 0; i < 6; ++i) scheduler.FillPacket(i ? &packets[i - 1] : nullptr, packets[i]);
  EXPECT_EQ(packets[0].count, 1);
  EXPECT_EQ(packets[1].count, 1);
  EXPECT_EQ(second->fCycle, 2u);
  // Three empty cycles, one word each; the last takes a filler so that
  // the next packet starts a fetch packet.
  EXPECT_EQ(packets[2].Words(), 1u);
  EXPECT_EQ(packets[3].Words(), 1u);
  EXPECT_EQ(packets[4].Words(), 2u);
  EXPECT_EQ(add->fCycle, 6u);
  EXPECT_TRUE(scheduler.Done());
}

TEST(MixerProgramScheduler, PacketThatWouldCrossGetsFillersBeforeIt) {
  // Three one-instruction packets (6 words) then one of four S/L/M/D
  // nodes: 8 words do not fit the 2 words left, so the third packet takes
  // two fillers.
  HandList list;
  auto* l1 = list.Add<LoadInstr>(1);
  auto* l2 = list.Add<LoadInstr>(1);
  l2->DependsOn(l1, 1);
  auto* l3 = list.Add<LoadInstr>(1);
  l3->DependsOn(l2, 1);
  auto* s = list.Add<ZeroInstr>(1);
  s->DependsOn(l3, 1);
  auto* l = list.Add<AddConstInstr>(0);
  l->DependsOn(l3, 1);
  auto* m = list.Add<MpyInstr>(0);
  m->fSource = l1;
  m->DependsOn(l3, 1);
  auto* d = list.Add<LoadInstr>(1);
  d->DependsOn(l3, 1);
  ProgramScheduler scheduler(&list.head);
  ProgramScheduler::Packet packets[4];
  for (int i = 0; i < 4; ++i) scheduler.FillPacket(i ? &packets[i - 1] : nullptr, packets[i]);
  EXPECT_EQ(packets[3].count, 4);
  EXPECT_EQ(packets[2].fillers, 2);
  EXPECT_EQ(packets[2].Words() + packets[1].Words() + packets[0].Words(), 8u);
  EXPECT_EQ(scheduler.Position(), 64u);
}

TEST(MixerProgramBuild, ProgramThatDoesNotFitIsRefusedWhole) {
  MixerModel model;
  FullPool(model);
  const Program full = Build(model);
  ASSERT_GT(full.count, 0u);
  std::vector<uint32_t> buffer(full.count, 0xDEADBEEF);
  FullPool(model);
  EXPECT_EQ(BuildAndSchedule(model, buffer.data(), full.count), full.count);
  EXPECT_EQ(buffer, std::vector<uint32_t>(full.words.begin(), full.words.begin() + full.count));
  // One word short: the closing words would not fit, so nothing is
  // answered for the caller to upload.
  FullPool(model);
  EXPECT_EQ(BuildAndSchedule(model, buffer.data(), full.count - 1), 0u);
}

// --- The program run by the DSP's interpreter

class ImageBus : public hardware::DspBus {
 public:
  uint32_t ReadWord(uint32_t address) override {
    auto it = fWords.find(address);
    return it == fWords.end() ? 0 : it->second;
  }
  void WriteWord(uint32_t address, uint32_t value) override {
    fWords[address] = value;
    fStores[address] = value;
  }
  std::map<uint32_t, uint32_t> fWords;
  std::map<uint32_t, uint32_t> fStores;
};

// Where the frame routine puts things before it runs the program: each
// side's gained voice words (voice v at table + 4v, registers 12-14 at
// voices 31, 94 and 157, the metered pair's two words after voice 179),
// the played pairs behind register 1 (register A0 moves them on), the
// outputs behind register 15 (channel c at word c + c / 24).
constexpr uint32_t kTable[2] = {0x10000, 0x20000};
constexpr uint32_t kPlayed[2] = {0x30000, 0x40000};
constexpr uint32_t kOutputs = 0x50000;

int64_t Wrap40(int64_t v) {
  v &= (int64_t{1} << 40) - 1;
  if (v & (int64_t{1} << 39)) v -= int64_t{1} << 40;
  return v;
}
int32_t Sat(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

struct Image {
  ImageBus bus;
  hardware::DspInterpreter dsp;
  uint32_t crossfade = 0;
  void Lay(std::mt19937& rng) {
    for (int s = 0; s < 2; ++s) {
      for (uint32_t v = 0; v < 180; ++v) bus.fWords[kTable[s] + 4 * v] = rng();
      for (uint32_t i = 0; i < 2 * 48; ++i) bus.fWords[kPlayed[s] + 4 * i] = rng();
      dsp.Register(s, 12) = static_cast<int32_t>(kTable[s] + 4 * 31);
      dsp.Register(s, 13) = static_cast<int32_t>(kTable[s] + 4 * 94);
      dsp.Register(s, 14) = static_cast<int32_t>(kTable[s] + 4 * 157);
      dsp.Register(s, 15) = static_cast<int32_t>(kOutputs + 4 * s);
      dsp.Register(s, 1) = static_cast<int32_t>(kPlayed[s]);
      dsp.Register(s, 11) = 16;
    }
    dsp.A(0) = 8;
    dsp.B(0) = static_cast<int32_t>(crossfade);
    bus.fStores.clear();
  }
  uint32_t Word(uint32_t address) { return bus.ReadWord(address); }
};

// The stores the program must make, computed from the model and the image.
std::map<uint32_t, uint32_t> ExpectedStores(MixerModel& model, Image& image) {
  std::map<uint32_t, uint32_t> out;
  uint32_t store = kOutputs;
  uint32_t played = 0;
  for (auto& g : model.fGroups) {
    if (g.mode == OutputGroup::kNotGenerated) continue;
    int32_t result[2];
    uint32_t voices = 0;
    for (MixerVoice* v = g.head; v; v = v->next) ++voices;
    for (int s = 0; s < 2; ++s) {
      int64_t acc = 0;
      if (g.listed) {
        const uint32_t w0 = image.Word(kPlayed[s] + 8 * played), w1 = image.Word(kPlayed[s] + 8 * played + 4);
        acc = static_cast<int32_t>((w0 << 16) | (w1 >> 16));
      }
      uint32_t index = 0;
      auto voice = [&](MixerVoice& v) {
        int32_t x = static_cast<int32_t>(image.Word(kTable[s] + 4 * v.number));
        const int32_t high = static_cast<int16_t>(static_cast<uint32_t>(x) >> 16);
        if (v.state == MixerVoice::kAdded && image.crossfade) x = high * static_cast<int32_t>(image.crossfade >> 16);
        if (v.state == MixerVoice::kLeaving) x = high * static_cast<int32_t>(image.crossfade & 0xFFFF);
        if (voices == 1 && !g.metered)
          acc = Sat(acc + x);
        else
          acc = Wrap40(acc + x);
        ++index;
      };
      auto meter = [&](int k) {
        const int32_t m = static_cast<int32_t>(static_cast<uint32_t>(acc >> 8));
        out[kTable[s] + 4 * (180 + k)] = static_cast<uint32_t>(m);
        acc = Wrap40(int64_t{m} * 256);
      };
      if (g.metered) {
        for (MixerVoice* v = g.head; v; v = v->next)
          if (v->flag) voice(*v);
        meter(0);
        for (MixerVoice* v = g.head; v; v = v->next)
          if (!v->flag) voice(*v);
        meter(1);
      } else {
        for (MixerVoice* v = g.head; v; v = v->next) voice(*v);
      }
      result[s] = (voices > 1 || g.metered) ? Sat(acc) : static_cast<int32_t>(acc);
    }
    if (g.listed) ++played;
    if (g.mode == OutputGroup::kMeteredBus) {
      out[store] = static_cast<uint32_t>(result[0]);
      out[store + 4] = 0;
      store += 8;
      out[store] = static_cast<uint32_t>(result[1]);
      out[store + 4] = 0;
      store += 4 * g.stride[1];
    } else {
      out[store] = static_cast<uint32_t>(result[0]);
      out[store + 4] = static_cast<uint32_t>(result[1]);
      store += 4 * g.stride[0];
    }
  }
  return out;
}

void RunAndCompare(MixerModel& model, std::mt19937& rng, uint32_t crossfade) {
  const Program p = Build(model);
  ASSERT_GT(p.count, 0u);
  Image image;
  image.crossfade = crossfade;
  image.Lay(rng);
  const auto expected = ExpectedStores(model, image);
  const auto result = image.dsp.Run(p.words.data(), p.count, image.bus);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(image.bus.fStores, expected);
}

TEST(MixerProgramRun, StoresAreTheMixOfRandomModels) {
  std::mt19937 rng(1965);
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    MixerModel model;
    RandomModel(model, rng, rng() % 181);
    RunAndCompare(model, rng, round % 2 ? 0 : (rng() & 0x7FFF7FFF));
  }
}

TEST(MixerProgramRun, FullPoolRunsToTheMix) {
  std::mt19937 rng(180);
  MixerModel model;
  FullPool(model);
  RunAndCompare(model, rng, 0);
  FullPool(model);
  model.fGroups[3].listed = 1;
  model.fGroups[10].listed = 1;
  RunAndCompare(model, rng, 0x40003FFF);
}

TEST(MixerProgramRun, EmptyMixStoresSilenceOnEveryPair) {
  std::mt19937 rng(0);
  MixerModel model;
  model.Reset(OutputGroup::kNormal);
  const Program p = Build(model);
  Image image;
  image.Lay(rng);
  ASSERT_TRUE(image.dsp.Run(p.words.data(), p.count, image.bus).ok);
  // 48 pairs, the word after each 24 channels skipped.
  EXPECT_EQ(image.bus.fStores.size(), 96u);
  for (uint32_t c = 0; c < 96; ++c) EXPECT_EQ(image.bus.fStores.count(kOutputs + 4 * (c + c / 24)), 1u) << c;
}

}  // namespace

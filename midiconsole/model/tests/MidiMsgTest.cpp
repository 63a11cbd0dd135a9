// The SysEx message classes: every class's send form checked against its
// tabled length and fixed bytes and parsed by an independent MIDI library,
// the big-endian fields, the valid marks of UpdateFrom and the parse form.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "midiconsole/model/BoxIdentityMessages.h"
#include "midiconsole/model/InterfaceDataMessages.h"
#include "midiconsole/model/SetupMessages.h"
#include "platform/win32/testing/Mido.h"

namespace {

struct ClassRow {
  const char* name;
  uint8_t group;
  uint8_t sub;
  size_t length;
  size_t bufferSize;
  std::function<std::unique_ptr<MidiMsg>()> sendForm;
  std::function<std::unique_ptr<MidiMsg>(const uint8_t*, size_t)> parseForm;
};

template <typename M>
ClassRow Row(const char* name, uint8_t group, uint8_t sub, size_t length, size_t bufferSize) {
  return ClassRow{name,
                  group,
                  sub,
                  length,
                  bufferSize,
                  [] { return std::make_unique<M>(); },
                  [](const uint8_t* b, size_t n) { return std::make_unique<M>(b, n); }};
}
#define ROW(M, ...) Row<M>(#M, __VA_ARGS__)

std::vector<ClassRow> AllClasses() {
  return {
      ROW(ChannelizeInputs, 0x02, 0x04, 24, 24),
      ROW(ChannelizeOutputs, 0x02, 0x05, 24, 24),
      ROW(ChannelMsgMuteByInputCable, 0x02, 0x06, 24, 24),
      ROW(ChannelMsgMuteByOutputCable, 0x02, 0x07, 24, 24),
      ROW(SystemMsgMuteByInputCable, 0x02, 0x08, 9, 9),
      ROW(SystemMsgMuteByOutputCable, 0x02, 0x09, 9, 9),
      ROW(InputCableMergeAssign, 0x02, 0x0A, 11, 24),
      ROW(RS422Routing, 0x02, 0x0B, 11, 11),
      ROW(GlobalParameters, 0x02, 0x0C, 18, 18),
      ROW(SMPTEMsg, 0x02, 0x0D, 22, 22),
      ROW(FullHwReset, 0x02, 0x0E, 8, 8),
      ROW(SyncMsg, 0x02, 0x0F, 58, 58),
      ROW(RemoteControlPanic, 0x02, 0x10, 10, 10),
      ROW(RequestRS422Routing, 0x02, 0x1B, 8, 8),
      ROW(RequestGlobalParameters, 0x02, 0x1C, 8, 8),
      ROW(RequestSMPTEMsg, 0x02, 0x1D, 8, 8),
      ROW(RequestSync, 0x02, 0x1F, 9, 9),
      ROW(BulkDump, 0x02, 0x20, 585, 585),
      ROW(RequestBulkDump, 0x02, 0x30, 8, 8),
      ROW(SyncStatus, 0x02, 0x50, 21, 21),
      ROW(PedalCurveTableMsg, 0x07, 0x16, 137, 137),
      ROW(BaseSetupOrModifierName, 0x07, 0x20, 23, 23),
      ROW(RequestCurrentBaseSetup, 0x07, 0x21, 10, 10),
      ROW(ActivateBaseSetup, 0x07, 0x22, 10, 10),
      ROW(RequestMemoryRemaining, 0x07, 0x26, 9, 9),
      ROW(PatchMsg, 0x07, 0x27, 32, 32),
      ROW(RequestBaseSetupName, 0x07, 0x28, 10, 10),
      ROW(MemoryRemaining, 0x07, 0x29, 10, 10),
      ROW(RequestUserControl, 0x07, 0x2D, 10, 10),
      ROW(MidiCannon, 0x07, 0x2E, 11, 11),
      ROW(RequestPatch, 0x07, 0x2F, 10, 10),
      ROW(PresetTrigger, 0x07, 0x30, 57, 57),
      ROW(RequestPresetTrigger, 0x07, 0x31, 9, 9),
      ROW(PedalType2Msg, 0x07, 0x32, 212, 212),
      ROW(RequestPedalType2, 0x07, 0x33, 9, 9),
  };
}

// Every line: the bytes of one string; answers one line per string: the
// number of messages mido finds, the type and byte count of the first, and
// whether all its data bytes are 7-bit.
std::vector<std::string> ParseWithMido(const std::vector<std::vector<uint8_t>>& strings) {
  return platform::testing::RunMido(
      strings,
      "  m=ms[0] if ms else None\n"
      "  seven=all(b<128 for b in m.data) if m is not None and m.type=='sysex' else False\n"
      "  out.write('%d %s %d %d\\n'%(len(ms), m.type if m else '-', len(m.bin()) if m else 0, seven))\n",
      "sysex");
}

TEST(MidiMsgTest, EverySendFormHasItsLengthAndFixedBytesAndIsOneSysEx) {
  ASSERT_EQ(std::system("/usr/bin/python3 -c 'import mido' 2>/dev/null"), 0)
      << "python3-mido (scripts/packages.txt) is needed to check the messages";
  std::vector<std::vector<uint8_t>> wire;
  std::vector<size_t> lengths;
  for (const ClassRow& row : AllClasses()) {
    auto m = row.sendForm();
    SCOPED_TRACE(row.name);
    EXPECT_EQ(m->Length(), row.length);
    EXPECT_EQ(m->BufferSize(), row.bufferSize);
    EXPECT_EQ(m->Group(), row.group);
    EXPECT_EQ(m->SubCode(), row.sub);
    const std::vector<uint8_t> head{0xF0, 0x00, 0x00, 0x33, row.group, row.sub};
    EXPECT_EQ(std::vector<uint8_t>(m->Bytes(), m->Bytes() + 6), head);
    EXPECT_EQ(m->Byte(row.length - 1), 0xF7);
    for (size_t k = 6; k + 1 < row.length; ++k) EXPECT_EQ(m->Byte(k), 0) << k;
    // Every byte from 6 to the end is covered by a field or tabled raw.
    wire.emplace_back(m->Bytes(), m->Bytes() + m->Length());
    lengths.push_back(row.length);
  }
  const uint8_t id[5] = {1, 2, 3, 4, 5};
  const uint8_t mmc[] = {0x42, 0x01, 0x03};
  for (const auto& fixed : {midimsg::IdentityRequest(), midimsg::RequestGSID(), midimsg::RequestUniqueID(3),
                            midimsg::WriteUniqueID(3, id), midimsg::MmcCommand(0x7F, mmc, 3)}) {
    wire.push_back(fixed);
    lengths.push_back(fixed.size());
  }
  EXPECT_EQ(midimsg::WriteUniqueID(3, id).size(), 16u);
  EXPECT_EQ(midimsg::RequestGSID(), (std::vector<uint8_t>{0xF0, 0, 0, 0x33, 0x20, 0x7F, 0x02, 0x20, 0x50, 0xF7}));
  const auto parsed = ParseWithMido(wire);
  ASSERT_EQ(parsed.size(), wire.size());
  for (size_t k = 0; k < wire.size(); ++k) EXPECT_EQ(parsed[k], "1 sysex " + std::to_string(lengths[k]) + " 1") << k;
}

TEST(MidiMsgTest, FieldsAreBigEndianAndMarkTheMessageModified) {
  PresetTrigger triggers;
  EXPECT_EQ(triggers.modified, 0);  // no tabled zero field
  triggers.GetField(0).Set(0x123456);
  EXPECT_EQ(triggers.Byte(8), 0x12);
  EXPECT_EQ(triggers.Byte(9), 0x34);
  EXPECT_EQ(triggers.Byte(10), 0x56);
  EXPECT_EQ(triggers.GetField(0).Get(), 0x123456u);
  EXPECT_EQ(triggers.modified, 1);
  MemoryRemaining memory;
  memory.GetField(1).Set(0x0102);
  EXPECT_EQ(memory.Byte(7), 0x01);
  EXPECT_EQ(memory.Byte(8), 0x02);
  EXPECT_EQ(memory.GetField(1).Get(), 258u);
  EXPECT_EQ(memory.FieldAt(8), &memory.GetField(1));
  EXPECT_EQ(memory.FieldAt(9), nullptr);  // the F7
  // The merge assignment holds 24 bytes but sends 11; the cannon sends 11.
  InputCableMergeAssign merge;
  EXPECT_EQ(merge.Length(), 11u);
  EXPECT_EQ(merge.BufferSize(), 24u);
  EXPECT_EQ(merge.Byte(10), 0xF7);
  EXPECT_EQ(MidiCannon().Length(), 11u);
  // Raw bytes of the patch (26, 27) carry no field.
  PatchMsg patch;
  EXPECT_EQ(patch.FieldAt(26), nullptr);
  EXPECT_EQ(patch.FieldAt(27), nullptr);
  EXPECT_NE(patch.FieldAt(28), nullptr);
  EXPECT_EQ(patch.GetField(patch.FieldCount() - 1).Width(), 1);
}

TEST(MidiMsgTest, UpdateFromMarksOnlyTheFieldsThatChanged) {
  BaseSetupOrModifierName stored;
  stored.GetField(2).Set(3);
  const char name[] = "Studio A    ";
  for (size_t k = 0; k < 12; ++k) stored.GetField(4 + k).Set(static_cast<uint8_t>(name[k]));
  stored.ClearAllFieldsValid();
  // The same bytes: no mark changes.
  BaseSetupOrModifierName same(stored.Bytes(), stored.Length());
  stored.UpdateFrom(same);
  for (size_t k = 0; k < stored.FieldCount(); ++k) EXPECT_FALSE(stored.GetField(k).IsValid()) << k;
  // One character differs: only its field is marked, and the byte is taken.
  std::vector<uint8_t> bytes(stored.Bytes(), stored.Bytes() + stored.Length());
  bytes[10 + 7] = 'B';
  BaseSetupOrModifierName changed(bytes.data(), bytes.size());
  stored.UpdateFrom(changed);
  for (size_t k = 0; k < stored.FieldCount(); ++k) EXPECT_EQ(stored.GetField(k).IsValid(), k == 4 + 7) << k;
  EXPECT_EQ(stored.Byte(17), 'B');
  // A mark already set stays set through an identical update.
  stored.UpdateFrom(changed);
  EXPECT_TRUE(stored.GetField(11).IsValid());
  stored.SetAllFieldsValid();
  for (size_t k = 0; k < stored.FieldCount(); ++k) EXPECT_TRUE(stored.GetField(k).IsValid());
}

TEST(MidiMsgTest, TheParseFormTakesOnlyWhatArrivedAndWritesItsOwnFraming) {
  // A 1024-byte receive buffer with an old, longer message behind a short
  // new one.
  std::vector<uint8_t> buffer(1024, 0x55);
  const std::vector<uint8_t> reply{0xF0, 0x00, 0x00, 0x33, 0x02, 0x0C, 0x00, 0x11, 0x22, 0xF7};
  std::copy(reply.begin(), reply.end(), buffer.begin());
  GlobalParameters parsed(buffer.data(), reply.size());
  EXPECT_EQ(parsed.Byte(7), 0x11);
  EXPECT_EQ(parsed.Byte(8), 0x22);
  for (size_t k = 10; k < 17; ++k) EXPECT_EQ(parsed.Byte(k), 0) << k;
  // The short reply's own F7 is not data: a byte the wire cannot carry
  // inside a message stays out of the record.
  EXPECT_EQ(parsed.Byte(9), 0);
  EXPECT_EQ(parsed.Byte(17), 0xF7);
  EXPECT_EQ(parsed.modified, 0);
  // Framing, group and sub-code are the class's own whatever arrived.
  std::vector<uint8_t> wrong(18, 0x01);
  SMPTEMsg smpte(wrong.data(), wrong.size());
  EXPECT_EQ(smpte.Byte(0), 0xF0);
  EXPECT_EQ(smpte.Byte(4), 0x02);
  EXPECT_EQ(smpte.Byte(5), 0x0D);
  EXPECT_EQ(smpte.Byte(7), 0x01);
  EXPECT_EQ(smpte.Byte(18), 0x00);  // beyond the 18 bytes received
  EXPECT_EQ(smpte.Byte(21), 0xF7);
  // Every parse form of the table binds the fields of its send form.
  for (const ClassRow& row : AllClasses()) {
    auto send = row.sendForm();
    auto parse = row.parseForm(send->Bytes(), send->Length());
    EXPECT_EQ(parse->FieldCount(), send->FieldCount()) << row.name;
    EXPECT_EQ(std::vector<uint8_t>(parse->Bytes(), parse->Bytes() + parse->Length()),
              std::vector<uint8_t>(send->Bytes(), send->Bytes() + send->Length()))
        << row.name;
  }
}

TEST(MidiMsgTest, IdentityRepliesAreTestedByLengthAndFixedBytes) {
  std::vector<uint8_t> reply{0xF0, 0x7E, 0x05, 0x06, 0x02, 0x00, 0x00, 0x33, 0, 5, 0, 0, 0x12, 0x03, 0, 0x00, 0xF7};
  midimsg::IdentityReply identity;
  ASSERT_TRUE(midimsg::ParseIdentityReply(reply.data(), reply.size(), &identity));
  EXPECT_EQ(std::vector<uint8_t>(identity.version, identity.version + 4), (std::vector<uint8_t>{0, 1, 2, 3}));
  EXPECT_FALSE(identity.networked);
  reply[15] = 0x01;
  ASSERT_TRUE(midimsg::ParseIdentityReply(reply.data(), reply.size(), &identity));
  EXPECT_TRUE(identity.networked);
  reply[7] = 0x34;
  EXPECT_FALSE(midimsg::ParseIdentityReply(reply.data(), reply.size(), &identity));
  reply[7] = 0x33;
  reply.insert(reply.begin() + 16, 0);
  EXPECT_FALSE(midimsg::ParseIdentityReply(reply.data(), reply.size(), &identity));
}

}  // namespace

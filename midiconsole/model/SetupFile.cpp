// The setup file of the multiport interfaces: a header and the eight
// setups as the interface's own SysEx messages, replayed on load.
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/core/UString.h"
#include "framework/items/WarningMessage.h"
#include "midiconsole/console/BrennafordError.h"
#include "midiconsole/model/CStream.h"
#include "midiconsole/model/MIDIMediatorAV.h"
#include "midiconsole/model/MidiInterfaceProvider.h"

namespace {

constexpr char kFileTag[] = "ZARN Brennaford";
constexpr size_t kTagSize = sizeof kFileTag;  // with its NUL
constexpr uint8_t kVersionMajor = 2, kVersionMinor = 0;
constexpr size_t kChunkLimit = 1024;
// Eight blocks of 16 + 16 cables of the largest classes stay far below.
constexpr size_t kBodyLimit = 256 * 1024;

midimsg::Bytes WireOf(const MidiMsg& m) { return midimsg::Bytes(m.Bytes(), m.Bytes() + m.Length()); }

// The classes a setup file holds, at their exact lengths, and the range of
// their index byte.
struct FileClass {
  uint8_t group, sub;
  size_t length;
  uint8_t indexLimit;  // byte 6 below this
};
constexpr FileClass kFileClasses[] = {
    {0x07, 0x22, 10, 1},  {0x02, 0x0C, 18, 1},  {0x02, 0x0D, 22, 1},  {0x02, 0x0F, 58, 1},  {0x02, 0x0B, 11, 3},
    {0x07, 0x32, 212, 0x80}, {0x02, 0x04, 24, 16}, {0x02, 0x06, 24, 16}, {0x02, 0x08, 9, 16},  {0x02, 0x0A, 11, 16},
    {0x02, 0x05, 24, 16}, {0x02, 0x07, 24, 16}, {0x02, 0x09, 9, 16},  {0x07, 0x20, 23, 1},
};

bool IsSetupData(const uint8_t* m, size_t length) {
  if (length < 8 || m[0] != 0xF0 || m[1] != 0x00 || m[2] != 0x00 || m[3] != 0x33 || m[length - 1] != 0xF7) return false;
  for (size_t k = 1; k + 1 < length; ++k)
    if (m[k] & 0x80) return false;
  for (const FileClass& c : kFileClasses)
    if (m[4] == c.group && m[5] == c.sub) {
      if (length != c.length || m[6] >= c.indexLimit) return false;
      // An activation names one of the eight setups.
      if (c.group == 0x07 && c.sub == 0x22) return m[8] >= 1 && m[8] <= kBaseSetupCount;
      if (c.group == 0x07 && c.sub == 0x20) return m[8] >= 1 && m[8] <= kBaseSetupCount;
      return true;
    }
  return false;
}

UString Widen(const std::string& text) {
  std::u16string wide;
  for (unsigned char c : text) wide.push_back(static_cast<char16_t>(c));
  return UString(wide.c_str());
}

}  // namespace

std::vector<midimsg::Bytes> MIDIMediatorAV::SetupBlock(uint8_t n) {
  std::vector<midimsg::Bytes> block;
  BaseSetupRecord& record = Record(n);
  ActivateBaseSetup activate;
  activate.GetField(2).Set(n);
  block.push_back(WireOf(activate));
  block.push_back(WireOf(fGlobalParameters));
  block.push_back(WireOf(record.fSMPTE));
  block.push_back(WireOf(record.fSync));
  block.push_back(WireOf(record.fRouting0));
  if (GetDescription().modelId == kModelChronvaleAV)
    block.push_back(WireOf(record.fRouting2));
  else
    block.push_back(WireOf(record.fPedalType2));
  const uint32_t inputs = GetDescription().inputCables < kCableCount ? GetDescription().inputCables : kCableCount;
  const uint32_t outputs = GetDescription().outputCables < kCableCount ? GetDescription().outputCables : kCableCount;
  for (uint32_t cable = 0; cable < inputs; ++cable) {
    block.push_back(WireOf(record.fChannelizeInputs[cable]));
    block.push_back(WireOf(record.fChannelMuteByInput[cable]));
    block.push_back(WireOf(record.fSystemMuteByInput[cable]));
    block.push_back(WireOf(record.fMergeAssign[cable]));
  }
  for (uint32_t cable = 0; cable < outputs; ++cable) {
    block.push_back(WireOf(record.fChannelizeOutputs[cable]));
    block.push_back(WireOf(record.fChannelMuteByOutput[cable]));
    block.push_back(WireOf(record.fSystemMuteByOutput[cable]));
  }
  block.push_back(WireOf(record.fName));
  return block;
}

void MIDIMediatorAV::SaveConfiguration(CStream& stream) {
  stream.Open(3);
  stream.WriteString(kFileTag);
  stream.WriteByte(kVersionMajor);
  stream.WriteByte(kVersionMinor);
  stream.WriteLong(GetDescription().modelId);
  const uint8_t current = CurrentSetupNumber();
  stream.WriteByte(current);
  for (uint8_t n = 1; n <= kBaseSetupCount; ++n) {
    SelectBaseSetup(n);
    // Each message up to its F7; the wire length bounds it.
    for (const midimsg::Bytes& m : SetupBlock(n)) stream.WriteUntil(m.data(), 0xF7, m.size());
  }
  SelectBaseSetup(current);
  ActivateBaseSetup activate;
  activate.GetField(2).Set(current);
  stream.WriteUntil(activate.Bytes(), 0xF7, activate.Length());
  stream.Close();
}

void MIDIMediatorAV::LoadConfiguration(CStream& stream) {
  auto fail = [&stream](int32_t code) {
    stream.Close();
    throw BRENNAFORD_ERROR(code);
  };
  stream.Open(3);
  uint8_t header[kChunkLimit];
  const size_t tag = stream.ReadUntil(header, 0, sizeof header);
  if (tag == 0 || tag > kTagSize || header[tag - 1] != 0 || std::strcmp(reinterpret_cast<char*>(header), kFileTag) != 0)
    fail(7);
  if (static_cast<int8_t>(stream.ReadByte()) < kVersionMajor) fail(8);
  stream.ReadByte();  // the minor version
  uint32_t model = stream.ReadLong();
  if (model > 7) model = __builtin_bswap32(model);  // written in the other byte order
  if (model != GetDescription().modelId) {
    stream.Close();
    char fileModel[32], ownModel[32], text[96];
    GetInterfaceModelName(model, fileModel, sizeof fileModel);
    GetInterfaceModelName(GetDescription().modelId, ownModel, sizeof ownModel);
    std::snprintf(text, sizeof text, "Can not load %s file to %s.", fileModel, ownModel);
    Orvanta::ShowWarningMessage(Widen(text), Widen("File Incompatible"), 48);
    return;
  }
  stream.ReadByte();  // the setup current when saved

  // The whole body is checked before anything is sent: only setup data at
  // its own lengths is replayed, so a file cannot carry other commands
  // (a factory reset, a new unique ID) to the interface.
  std::vector<midimsg::Bytes> messages;
  size_t total = 0;
  for (;;) {
    uint8_t chunk[kChunkLimit];
    const size_t count = stream.ReadUntil(chunk, 0xF7, sizeof chunk);
    if (count == 0) break;  // the end, or trailing bytes without F7
    if (chunk[count - 1] != 0xF7 || !IsSetupData(chunk, count)) fail(7);
    total += count;
    if (total > kBodyLimit) fail(7);
    messages.emplace_back(chunk, chunk + count);
  }
  for (const midimsg::Bytes& m : messages) {
    SendSysEx(m.data(), m.size());
    RunMessageLoop(static_cast<unsigned>(m.size() > 16 ? m.size() : 16));
    TellDataIsCurrent(kInterfaceActivity);
  }
  stream.Close();
  RunMessageLoop(250);
  RefreshData();
}

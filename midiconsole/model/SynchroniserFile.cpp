// The synchroniser configuration file: the setup file's header and then
// the box's own property records, replayed as property writes on load.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "framework/core/UString.h"
#include "framework/items/WarningMessage.h"
#include "midiconsole/console/BrennafordError.h"
#include "midiconsole/model/CStream.h"
#include "midiconsole/model/MIDIMediatorAV.h"
#include "midiconsole/model/MIDIMediatorDQV.h"
#include "midiconsole/model/MidiInterfaceProvider.h"

namespace {

constexpr char kFileTag[] = "ZARN Brennaford";
constexpr size_t kTagSize = sizeof kFileTag;  // with its NUL
constexpr uint8_t kVersionMajor = 2, kVersionMinor = 0;
constexpr size_t kHeaderLimit = 1024;
// Far above any box's store; a longer body is not a configuration file.
constexpr size_t kBodyLimit = 64 * 1024;

UString Widen(const std::string& text) {
  std::u16string wide;
  for (unsigned char c : text) wide.push_back(static_cast<char16_t>(c));
  return UString(wide.c_str());
}

bool SevenBit(const std::vector<uint8_t>& bytes) {
  for (uint8_t b : bytes)
    if (b & 0x80) return false;
  return true;
}

}  // namespace

void MIDIMediatorDQV::SaveConfiguration(CStream& stream) {
  stream.Open(3);
  stream.WriteString(kFileTag);
  stream.WriteByte(kVersionMajor);
  stream.WriteByte(kVersionMinor);
  stream.WriteLong(GetDescription().modelId);
  for (const GSProperty& property : fProperties) {
    if (!gsproperty::IsSavedKey(property.key)) continue;
    for (uint8_t b : property.key) stream.WriteByte(b);
    stream.WriteByte(static_cast<uint8_t>(property.value.size()));
    for (uint8_t b : property.value) stream.WriteByte(b);
  }
  stream.Close();
}

void MIDIMediatorDQV::LoadConfiguration(CStream& stream) {
  auto fail = [&stream](int32_t code) {
    stream.Close();
    throw BRENNAFORD_ERROR(code);
  };
  stream.Open(3);
  uint8_t header[kHeaderLimit];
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
  std::vector<uint8_t> body;
  while (!stream.AtEnd()) {
    uint8_t chunk[256];
    const size_t count = stream.Read(chunk, sizeof chunk);
    if (count == 0) break;
    body.insert(body.end(), chunk, chunk + count);
    if (body.size() > kBodyLimit) fail(7);
  }
  // The whole body is read before anything is sent: an 8-bit byte cannot
  // travel in SysEx and marks a file that is not the box's.
  if (!SevenBit(body)) fail(7);
  std::vector<GSProperty> records;
  size_t at = 0;
  while (at + 1 < body.size()) {
    GSProperty record;
    if (!gsproperty::ParseRecord(body.data(), body.size(), &at, &record)) break;  // a cut-off last record
    records.push_back(std::move(record));
  }
  for (const GSProperty& record : records) {
    if (record.key.back() == gsproperty::kTerminator && !gsproperty::IsSubscriptionKey(record.key))
      SendProperty(record);
    MIDIMediatorAV::RunMessageLoop(kRecordPauseMs);
  }
  stream.Close();
  MIDIMediatorAV::RunMessageLoop(kLoadEndPauseMs);
  SendIdentityRequest();
}

#include "midiconsole/model/MidiMsg.h"

#include <algorithm>
#include <cstring>

uint32_t Field::Get() const {
  uint32_t value = 0;
  for (uint8_t k = 0; k < fWidth; ++k) value = value << 8 | fBytes[k];
  return value;
}

void Field::Set(uint32_t value) {
  for (int k = fWidth - 1; k >= 0; --k) {
    fBytes[k] = static_cast<uint8_t>(value);
    value >>= 8;
  }
  if (fOwner) fOwner->modified = 1;
}

MidiMsg::MidiMsg(const MsgLayout& layout) { Build(layout, true); }

MidiMsg::MidiMsg(const MsgLayout& layout, const uint8_t* bytes, size_t length) {
  fBuffer.assign(layout.bufferSize, 0);
  // Only what arrived is copied: a short reply leaves zeros, never the
  // contents of an older buffer. Its own F7 is not data: kept, it would end
  // every message later built from these bytes (and an MMC device ID taken
  // from them) in the middle on the wire.
  const size_t data = length > 0 && bytes && bytes[length - 1] == 0xF7 ? length - 1 : length;
  if (bytes) std::memcpy(fBuffer.data(), bytes, std::min<size_t>(data, fBuffer.size()));
  Build(layout, false);
}

void MidiMsg::Build(const MsgLayout& layout, bool sendForm) {
  fGroup = layout.group;
  fSubCode = layout.subCode;
  fLength = layout.length;
  if (sendForm) fBuffer.assign(layout.bufferSize, 0);
  fTable.assign(layout.bufferSize, nullptr);
  size_t fieldCount = 0;
  for (size_t i = 0; i < layout.itemCount; ++i)
    if (layout.items[i].kind != MsgItem::kRaw) fieldCount += layout.items[i].repeat;
  // Reserved once: the table holds pointers into this vector.
  fFields = std::vector<Field>(fieldCount);
  fBuffer[0] = 0xF0;
  std::memcpy(&fBuffer[1], kMakerID, 3);
  fBuffer[4] = layout.group;
  fBuffer[5] = layout.subCode;
  fCursor = 6;
  size_t next = 0;
  for (size_t i = 0; i < layout.itemCount; ++i) {
    const MsgItem& item = layout.items[i];
    for (uint16_t r = 0; r < item.repeat; ++r) {
      if (item.kind == MsgItem::kRaw) {
        if (sendForm) std::memset(&fBuffer[fCursor], 0, item.width);
        fCursor += item.width;
        continue;
      }
      Field& field = fFields[next++];
      BindField(field, fCursor, item.width);
      fCursor += item.width;
      if (sendForm && item.kind == MsgItem::kZeroField) field.Set(0);
    }
  }
  // The last byte of the wire form (the cursor, for the tabled classes).
  fBuffer[fLength - 1] = 0xF7;
}

void MidiMsg::BindField(Field& field, size_t position, size_t count) {
  field.fOwner = this;
  field.fBytes = &fBuffer[position];
  field.fWidth = static_cast<uint8_t>(count);
  for (size_t k = 0; k < count; ++k) fTable[position + k] = &field;
}

void MidiMsg::SetAllFieldsValid() {
  for (Field& field : fFields) field.fValid = 1;
}

void MidiMsg::ClearAllFieldsValid() {
  for (Field& field : fFields) field.fValid = 0;
}

void MidiMsg::UpdateFrom(const MidiMsg& received) {
  const size_t n = std::min(fBuffer.size(), received.fBuffer.size());
  for (size_t k = 0; k < n; ++k)
    if (fBuffer[k] != received.fBuffer[k] && fTable[k]) fTable[k]->fValid = 1;
  std::memcpy(fBuffer.data(), received.fBuffer.data(), n);
}

void MidiMsg::PutByte(size_t position, uint8_t value) {
  if (position < fBuffer.size()) fBuffer[position] = value;
}

void MidiMsg::SetByte(size_t position, uint8_t value) {
  if (position >= fBuffer.size()) return;
  fBuffer[position] = value;
  modified = 1;
}

#include "midiconsole/model/ProviderMessenger.h"

uint32_t FieldNumber(const Field& field) { return field.Get(); }
uint32_t FieldValueNumber(const FieldValue& value) { return value.Get(); }

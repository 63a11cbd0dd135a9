// One SysEx message of the multiport interfaces: a byte buffer with typed
// big-endian fields bound to byte ranges. A field's valid mark tells
// listeners that its bytes changed (UpdateFrom) and the message's modified
// flag tells the model that it still has to be sent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class MidiMsg;

class Field {
 public:
  Field() = default;
  Field(const Field&) = delete;
  Field& operator=(const Field&) = delete;

  // The bytes as a big-endian number (first byte most significant).
  uint32_t Get() const;
  // Stores the low bytes of `value` big-endian and marks the owner modified.
  void Set(uint32_t value);
  uint8_t Width() const { return fWidth; }
  bool IsValid() const { return fValid != 0; }
  void SetValid(bool valid) { fValid = valid ? 1 : 0; }
  const uint8_t* Bytes() const { return fBytes; }

 private:
  friend class MidiMsg;
  uint8_t fValid = 0;
  MidiMsg* fOwner = nullptr;
  uint8_t* fBytes = nullptr;
  uint8_t fWidth = 0;
};

// The value of a one-byte field as the SMPTE model hands it on.
class FieldValue {
 public:
  explicit FieldValue(uint8_t value = 0) : fValue(value) {}
  uint8_t Get() const { return fValue; }

 private:
  uint8_t fValue;
};

// One entry of a message class's layout after the header: `repeat` fields
// of `width` bytes, written 0 in the send form when `zero` is set, or (for
// kRaw) bytes covered by no field.
struct MsgItem {
  enum Kind : uint8_t { kField, kZeroField, kRaw };
  uint8_t width;
  Kind kind;
  uint16_t repeat;
};

struct MsgLayout {
  uint8_t group;
  uint8_t subCode;
  uint16_t length;      // bytes on the wire, F0 to F7
  uint16_t bufferSize;  // bytes the message holds (at least `length`)
  const MsgItem* items;
  size_t itemCount;
};

inline constexpr uint8_t kMakerID[3] = {0x00, 0x00, 0x33};

class MidiMsg {
 public:
  virtual ~MidiMsg() = default;
  MidiMsg(const MidiMsg&) = delete;
  MidiMsg& operator=(const MidiMsg&) = delete;

  virtual void BindField(Field& field, size_t position, size_t count);
  virtual void SetAllFieldsValid();
  virtual void ClearAllFieldsValid();

  // Marks every field whose bytes differ from `received` (a message of the
  // same class) valid, then takes all of its bytes.
  void UpdateFrom(const MidiMsg& received);

  const uint8_t* Bytes() const { return fBuffer.data(); }
  uint8_t* MutableBytes() { return fBuffer.data(); }
  // The wire length (what is sent); the buffer may be longer.
  size_t Length() const { return fLength; }
  size_t BufferSize() const { return fBuffer.size(); }
  uint8_t Group() const { return fGroup; }
  uint8_t SubCode() const { return fSubCode; }
  uint8_t Byte(size_t position) const { return position < fBuffer.size() ? fBuffer[position] : 0; }
  // The k-th field in layout order, and the field covering a byte (null
  // when no field covers it).
  Field& GetField(size_t k) { return fFields[k]; }
  const Field& GetField(size_t k) const { return fFields[k]; }
  size_t FieldCount() const { return fFields.size(); }
  Field* FieldAt(size_t position) const { return position < fTable.size() ? fTable[position] : nullptr; }
  // Writes a byte that no field covers (the port of RequestRS422Routing).
  void PutByte(size_t position, uint8_t value);
  // Writes one byte of the message as the models change it (inside a field
  // or not) and marks the message modified; positions past the buffer are
  // ignored.
  void SetByte(size_t position, uint8_t value);

  // Set by every field write, cleared by the owner once the message is sent.
  uint8_t modified = 0;

 protected:
  // The send form: all bytes 0, header, fields bound (the tabled zeros
  // written), F7 at the end.
  explicit MidiMsg(const MsgLayout& layout);
  // The parse form: the received bytes (at most the class's buffer; what
  // did not arrive reads 0), with header, group, sub-code and F7 written
  // over them and the same fields bound.
  MidiMsg(const MsgLayout& layout, const uint8_t* bytes, size_t length);

 private:
  void Build(const MsgLayout& layout, bool sendForm);

  std::vector<uint8_t> fBuffer;
  std::vector<Field*> fTable;
  std::vector<Field> fFields;
  size_t fCursor = 0;
  uint16_t fLength = 0;
  uint8_t fGroup = 0;
  uint8_t fSubCode = 0;
};

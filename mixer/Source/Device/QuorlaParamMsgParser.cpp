#include "mixer/Source/Device/QuorlaParamMsgParser.h"

#include <cstring>

#include "mixer/Source/Device/MixerMessagePacket.h"
#include "mixer/model/wire/QuorlaParamHandler.h"

namespace {

// Positions of the state machine: "i" 1 (value) and 2-5 (address); "f" 6-9
// (address) and 10-13 (value); "I" 14 (count), 15-18 (address), 19 (values);
// "F" 20 (count), 21-24 (address), 25 (value bytes); "d" 26 (length), 27
// (text); "#" 28 (address bytes, then the value).
constexpr uint32_t kByteValue = 1, kByteAddress = 2, kByteLast = 5;
constexpr uint32_t kFloatAddress = 6, kFloatValue = 10, kFloatLast = 13;
constexpr uint32_t kBytesCount = 14, kBytesAddress = 15, kBytesData = 19;
constexpr uint32_t kFloatsCount = 20, kFloatsAddress = 21, kFloatsData = 25;
constexpr uint32_t kTextLength = 26, kTextData = 27;
constexpr uint32_t kHash = 28;

uint32_t LittleEndian32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

float FloatFromBits(uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

}  // namespace

QuorlaParamMsgParser::QuorlaParamMsgParser(QuorlaParamHandler* handler) : fHandler(handler) {
  Reset();
}

void QuorlaParamMsgParser::Reset() {
  fState = 0;
  fAddress = 0xFFFFFFFFu;
  std::memset(fData, 0, 4);
  fDataCount = 0;
  fDeclaredCount = 0;
}

bool QuorlaParamMsgParser::Parse(const uint8_t* bytes, uint32_t length) {
  if (!bytes) return length == 0;
  for (uint32_t i = 0; i < length; ++i) {
    if (!Consume(bytes[i])) {
      Reset();
      return false;
    }
  }
  return true;
}

void QuorlaParamMsgParser::Append(uint8_t byte) {
  // Every message's declared size fits the buffer; the check only guards the
  // buffer against a state the grammar cannot reach.
  if (fDataCount < kDataCapacity) fData[fDataCount++] = byte;
}

void QuorlaParamMsgParser::AddAddressByte(uint32_t position, uint8_t byte) {
  if (position == 0)
    fAddress = byte;
  else
    fAddress |= uint32_t(byte) << (8 * position);
}

bool QuorlaParamMsgParser::Consume(uint8_t byte) {
  switch (fState) {
    case 0:
      switch (byte) {
        case kMsgPadding: return true;
        case kMsgAll: if (fHandler) fHandler->All(); return true;
        case kMsgBeginBatch: if (fHandler) fHandler->BeginBatch(); return true;
        case kMsgBeginBatchB: if (fHandler) fHandler->BeginBatchB(); return true;
        case kMsgEndBatch: if (fHandler) fHandler->EndBatch(); return true;
        case kMsgByte: fState = kByteValue; return true;
        case kMsgFloat: fState = kFloatAddress; fDataCount = 0; return true;
        case kMsgBytes: fState = kBytesCount; fDataCount = 0; return true;
        case kMsgFloats: fState = kFloatsCount; fDataCount = 0; return true;
        case kMsgText: fState = kTextLength; fDataCount = 0; return true;
        case kMsgHash: fState = kHash; fDataCount = 0; return true;
        default: return false;
      }

    case kByteValue:
      fByteValue = byte;
      fState = kByteAddress;
      return true;
    case kByteAddress:
    case kByteAddress + 1:
    case kByteAddress + 2:
    case kByteLast:
      AddAddressByte(fState - kByteAddress, byte);
      if (fState == kByteLast) {
        fState = 0;
        if (fHandler) fHandler->HandleByte(fAddress, fByteValue);
      } else {
        ++fState;
      }
      return true;

    case kFloatAddress:
    case kFloatAddress + 1:
    case kFloatAddress + 2:
    case kFloatAddress + 3:
      AddAddressByte(fState - kFloatAddress, byte);
      ++fState;
      return true;
    case kFloatValue:
    case kFloatValue + 1:
    case kFloatValue + 2:
    case kFloatLast:
      Append(byte);
      if (fState == kFloatLast) {
        fState = 0;
        if (fHandler) fHandler->HandleFloat(fAddress, FloatFromBits(LittleEndian32(fData)));
      } else {
        ++fState;
      }
      return true;

    case kBytesCount:
      fDeclaredCount = byte;
      fState = kBytesAddress;
      return true;
    case kBytesAddress:
    case kBytesAddress + 1:
    case kBytesAddress + 2:
    case kBytesAddress + 3:
      AddAddressByte(fState - kBytesAddress, byte);
      if (++fState == kBytesData && fDeclaredCount == 0) FinishBytes();
      return true;
    case kBytesData:
      Append(byte);
      if (fDataCount >= fDeclaredCount) FinishBytes();
      return true;

    case kFloatsCount:
      fDeclaredCount = byte;
      fState = kFloatsAddress;
      return true;
    case kFloatsAddress:
    case kFloatsAddress + 1:
    case kFloatsAddress + 2:
    case kFloatsAddress + 3:
      AddAddressByte(fState - kFloatsAddress, byte);
      if (++fState == kFloatsData && fDeclaredCount == 0) FinishFloats();
      return true;
    case kFloatsData:
      Append(byte);
      if (fDataCount >= 4u * fDeclaredCount) FinishFloats();
      return true;

    case kTextLength:
      fDeclaredCount = byte;
      fState = kTextData;
      if (fDeclaredCount == 0) FinishText();
      return true;
    case kTextData:
      Append(byte);
      if (fDataCount >= fDeclaredCount) FinishText();
      return true;

    case kHash:
      if (fDataCount < 4) {
        Append(byte);
        return true;
      }
      fState = 0;
      if (fHandler) fHandler->HandleHash(LittleEndian32(fData), byte);
      return true;

    default:
      // Not a state the table produces.
      return false;
  }
}

// A declared count of 0 ends the message after its address (or length): the
// handler hears of an empty run or an empty text.
void QuorlaParamMsgParser::FinishBytes() {
  fState = 0;
  if (fHandler) fHandler->HandleBytes(fAddress, fDeclaredCount, fData);
}

void QuorlaParamMsgParser::FinishFloats() {
  fState = 0;
  float values[kDataCapacity / 4];
  for (uint32_t i = 0; i < fDeclaredCount; ++i)
    values[i] = FloatFromBits(LittleEndian32(fData + 4 * i));
  if (fHandler) fHandler->HandleFloats(fAddress, fDeclaredCount, values);
}

void QuorlaParamMsgParser::FinishText() {
  fState = 0;
  fData[fDeclaredCount] = 0;  // the count is at most 255: inside the buffer
  if (fHandler) fHandler->HandleText(reinterpret_cast<const char*>(fData));
}

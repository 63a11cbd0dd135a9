// The driver's byte streams (little-endian): a counting stream that only
// measures, and a memory stream over a caller's buffer that refuses, with
// the debug message "stream out of bounds", any write past its capacity
// or read past its length (nothing moves; a refused read yields 0).
#pragma once

#include <cstdint>

namespace sl {

class ByteStream {
 public:
  enum : uint32_t { kReadingSettings = 1, kWritingSettings = 2, kWritingInterfaceState = 3 };

  virtual ~ByteStream() = default;
  void SetMode(uint32_t mode) { fMode = mode; }
  uint32_t GetMode() const { return fMode; }
  virtual uint32_t GetPosition() const = 0;
  virtual uint32_t GetLength() const = 0;
  virtual bool SetPosition(uint32_t position) = 0;
  bool IsAtEnd() const { return GetPosition() == GetLength(); }
  virtual bool WriteBytes(const void* data, uint32_t n) = 0;
  virtual bool ReadBytes(void* buffer, uint32_t n) = 0;
  bool WriteByte(uint8_t v) { return WriteBytes(&v, 1); }
  bool WriteU16(uint16_t v);
  bool WriteU32(uint32_t v);
  // Reads answer 0 when refused; `ok` (when given) turns false then.
  uint8_t ReadByte(bool* ok = nullptr);
  uint16_t ReadU16(bool* ok = nullptr);
  uint32_t ReadU32(bool* ok = nullptr);

 private:
  uint32_t fMode = 0;
};

class CountingStream final : public ByteStream {
 public:
  uint32_t GetPosition() const override { return fPosition; }
  uint32_t GetLength() const override { return fLength; }
  bool SetPosition(uint32_t position) override;
  bool WriteBytes(const void*, uint32_t n) override;
  bool ReadBytes(void*, uint32_t) override { return false; }

 private:
  uint32_t fPosition = 0;
  uint32_t fLength = 0;
};

class MemoryStream final : public ByteStream {
 public:
  // `length`: the bytes already in the buffer (a stream to read).
  MemoryStream(void* buffer, uint32_t capacity, uint32_t length = 0)
      : fBuffer(static_cast<uint8_t*>(buffer)), fCapacity(capacity), fLength(length) {}
  uint32_t GetPosition() const override { return fPosition; }
  uint32_t GetLength() const override { return fLength; }
  bool SetPosition(uint32_t position) override;
  bool WriteBytes(const void* data, uint32_t n) override;
  bool ReadBytes(void* buffer, uint32_t n) override;

 private:
  uint8_t* fBuffer;
  uint32_t fCapacity;
  uint32_t fPosition = 0;
  uint32_t fLength;
};

}  // namespace sl

// A byte stream for the setup files: the setup file is written and read
// through it, and the synchroniser's files go the same way.
#pragma once

#include <cstddef>
#include <cstdint>

class CStream {
 public:
  virtual ~CStream() = default;

  virtual void Open(uint32_t mode) { fMode = mode; }
  virtual void Close() = 0;
  // Closes without keeping what was written (a save that failed); answers
  // whether an empty file left for it was removed.
  virtual bool Discard() {
    Close();
    return false;
  }
  uint32_t IsOpen() const { return fMode; }
  virtual bool AtEnd() = 0;
  virtual size_t Position() = 0;
  virtual size_t Length() = 0;
  virtual void Seek(size_t position) = 0;
  virtual void Write(const uint8_t* bytes, size_t count) = 0;
  // The bytes up to and including the first one equal to the terminator.
  void WriteUntil(const uint8_t* bytes, uint8_t terminator);
  // Bounded form: never more than `limit` bytes; answers the count written.
  size_t WriteUntil(const uint8_t* bytes, uint8_t terminator, size_t limit);
  void WriteString(const char* text);
  void WriteByte(uint8_t value) { Write(&value, 1); }
  // Four bytes, least significant first.
  void WriteLong(uint32_t value);
  // Answers the count read (short at the end).
  virtual size_t Read(uint8_t* buffer, size_t count) = 0;
  // Reads to and including the terminator, at most `maximum` bytes:
  // answers the count (the maximum when no terminator came), 0 at the end.
  size_t ReadUntil(uint8_t* buffer, uint8_t terminator, size_t maximum);
  uint8_t ReadByte();
  uint32_t ReadLong();

 protected:
  uint32_t fMode = 0;
};

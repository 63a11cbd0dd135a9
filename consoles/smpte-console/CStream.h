// A byte stream with a position: raw bytes, terminated strings, single
// bytes and little-endian 32-bit values. Reads and writes that cannot be
// done raise StreamError.
#pragma once

#include <cstdint>
#include <stdexcept>

#include "platform/win32/types.h"

namespace smpte_console {

class StreamError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class CStream {
 public:
  // Mode bits of Open.
  static constexpr int kRead = 1;
  static constexpr int kWrite = 2;

  virtual ~CStream() = default;
  // The current mode when already open; otherwise the mode on success, 0
  // on failure.
  virtual int Open(int mode) = 0;
  // Flushes and closes when open.
  virtual void Close() = 0;
  virtual int IsOpen() const = 0;
  virtual bool AtEnd() = 0;
  virtual uint32_t Position() = 0;
  virtual uint32_t Length() = 0;
  virtual void Seek(uint32_t position) = 0;
  virtual void SetLength(uint32_t length) = 0;
  virtual void Write(const void* data, uint32_t count) = 0;
  // The bytes of data up to and including the first terminator byte.
  virtual void WriteUntil(const void* data, uint8_t terminator);
  virtual void WriteString(const char* text) { WriteUntil(text, 0); }
  virtual void WriteByte(uint8_t value) { Write(&value, 1); }
  virtual void WriteLong(int32_t value);
  virtual void Read(void* buffer, uint32_t count) = 0;
  virtual uint32_t ReadUntil(void* buffer, uint8_t terminator) { return ReadUntil(buffer, terminator, 0x7FFFFFFF); }
  // The number of bytes read, terminator included; 0 when the stream ends
  // first, also after some bytes were read.
  virtual uint32_t ReadUntil(void* buffer, uint8_t terminator, uint32_t maximum);
  virtual uint32_t ReadString(void* buffer) { return ReadUntil(buffer, 0); }
  virtual uint8_t ReadByte();
  virtual int32_t ReadLong();
};

}  // namespace smpte_console

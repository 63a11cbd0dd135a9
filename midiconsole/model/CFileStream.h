// A CStream over a file. Reads come from the file as it is; writes go to
// a temporary file beside it that replaces the file when the stream is
// closed, so a save that fails part-way keeps the old file.
#pragma once

#include <cstdio>
#include <string>

#include "midiconsole/model/CStream.h"

class CFileStream : public CStream {
 public:
  explicit CFileStream(const std::u16string& path);
  ~CFileStream() override;
  CFileStream(const CFileStream&) = delete;
  CFileStream& operator=(const CFileStream&) = delete;

  // Opens the existing file; the stream stays closed when it cannot.
  void Open(uint32_t mode) override;
  // Flushes and, when something was written, puts it in the file's place.
  void Close() override;
  bool AtEnd() override;
  size_t Position() override;
  size_t Length() override;
  void Seek(size_t position) override;
  void Write(const uint8_t* bytes, size_t count) override;
  size_t Read(uint8_t* buffer, size_t count) override;

  // Closes without keeping what was written, and removes the file when it
  // is empty (what a save dialog leaves behind). Answers whether the file
  // was removed.
  bool Discard() override;
  // False when a write or the final rename failed.
  bool Succeeded() const { return fOk; }
  const std::string& PathBytes() const { return fPath; }

 private:
  std::string fPath;
  std::string fTempPath;
  std::FILE* fFile = nullptr;
  std::FILE* fTemp = nullptr;
  bool fOk = true;
};

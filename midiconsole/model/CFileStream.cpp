#include "midiconsole/model/CFileStream.h"

#include "framework/core/UString.h"

CFileStream::CFileStream(const std::u16string& path) {
  Orvanta::WideToUtf8(path.data(), path.size(), fPath);
  fTempPath = fPath + ".saving";
}

CFileStream::~CFileStream() {
  if (IsOpen()) Close();
}

void CFileStream::Open(uint32_t mode) {
  if (!fFile) fFile = std::fopen(fPath.c_str(), "rb");
  if (fFile) CStream::Open(mode);
}

void CFileStream::Close() {
  if (fFile) std::fclose(fFile);
  fFile = nullptr;
  if (fTemp) {
    const bool flushed = std::fflush(fTemp) == 0;
    const bool closed = std::fclose(fTemp) == 0;
    fTemp = nullptr;
    if (fOk && flushed && closed && std::rename(fTempPath.c_str(), fPath.c_str()) == 0) {
    } else {
      fOk = false;
      std::remove(fTempPath.c_str());
    }
  }
  fMode = 0;
}

bool CFileStream::Discard() {
  if (fFile) std::fclose(fFile);
  fFile = nullptr;
  if (fTemp) {
    std::fclose(fTemp);
    fTemp = nullptr;
    std::remove(fTempPath.c_str());
  }
  fMode = 0;
  std::FILE* file = std::fopen(fPath.c_str(), "rb");
  if (!file) return false;
  const bool empty = std::fgetc(file) == EOF;
  std::fclose(file);
  return empty && std::remove(fPath.c_str()) == 0;
}

bool CFileStream::AtEnd() { return Position() >= Length(); }

size_t CFileStream::Position() {
  if (!fFile) return 0;
  const long at = std::ftell(fFile);
  return at < 0 ? 0 : static_cast<size_t>(at);
}

size_t CFileStream::Length() {
  if (!fFile) return 0;
  const long at = std::ftell(fFile);
  std::fseek(fFile, 0, SEEK_END);
  const long end = std::ftell(fFile);
  std::fseek(fFile, at, SEEK_SET);
  return end < 0 ? 0 : static_cast<size_t>(end);
}

void CFileStream::Seek(size_t position) {
  if (fFile) std::fseek(fFile, static_cast<long>(position), SEEK_SET);
}

void CFileStream::Write(const uint8_t* bytes, size_t count) {
  if (!IsOpen()) return;
  if (!fTemp) fTemp = std::fopen(fTempPath.c_str(), "wb");
  if (!fTemp || std::fwrite(bytes, 1, count, fTemp) != count) fOk = false;
}

size_t CFileStream::Read(uint8_t* buffer, size_t count) {
  return fFile ? std::fread(buffer, 1, count, fFile) : 0;
}

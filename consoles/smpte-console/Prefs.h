// A named binary preferences file in the user's application-data folder
// (the Windows directory before version 6.0): the file's own name with its
// zero byte and two 32-bit header values, then a body its subclass reads
// and writes.
#pragma once

#include <cstdint>
#include <string>

namespace smpte_console {

class CStream;

class Prefs {
 public:
  // The name has at most 254 characters.
  Prefs(const char* fileName, int32_t header1, int32_t header2);
  virtual ~Prefs() = default;

  // True when the file was there with the right name; the body was read.
  // A file that is there but refused (another name, cut short) is copied
  // to BackupPath() before anything can write over it, and a line says so.
  bool Read();
  // True when the file was written. The new bytes go to a copy of the old
  // file that replaces it once complete, so bytes beyond the new ones stay
  // and a failed write leaves the old file as it was.
  bool Write();
  const std::u16string& Path() const { return fPath; }
  std::u16string BackupPath() const { return fPath + u".bak"; }

  // Whether the system is version 6.0 or later.
  static bool IsVistaOrLater();

 protected:
  virtual void ReadBody(CStream& stream) = 0;
  virtual void WriteBody(CStream& stream) = 0;

 private:
  void KeepRefusedFile() const;

  int32_t fHeader1;
  int32_t fHeader2;
  std::string fFileName;
  std::u16string fPath;
};

}  // namespace smpte_console

// The timecode console's preferences file ("ZARN KQR SMPTE Prefs.prefs")
// as the user's folder may hold it: a file that is read places the window
// once, at the 16-bit corner its body stores, and is left as it was; a file
// that is there but refused places nothing and is kept aside whole as
// ".bak" before the close writes over it. Whatever was read, the close
// writes the console's 51 bytes over the start of the file, keeps what an
// older, longer file had after them, and the next start reads the corner it
// wrote.
#include <cstdint>
#include <string>
#include <vector>

#include "consoles/smpte-console/ConsoleClient.h"
#include "consoles/smpte-console/ConsolePrefs.h"
#include "fuzz/FuzzCheck.h"
#include "platform/win32/files.h"

namespace {

using Bytes = std::vector<uint8_t>;
using smpte_console::ConsolePrefs;

Bytes FileBytes(const std::u16string& path) {
  Bytes out;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return out;
  uint8_t buffer[4096];
  DWORD read = 0;
  while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) out.insert(out.end(), buffer, buffer + read);
  CloseHandle(file);
  return out;
}

bool Exists(const std::u16string& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void Put(const std::u16string& path, const Bytes& bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  FUZZ_CHECK(file != INVALID_HANDLE_VALUE);
  DWORD written = 0;
  FUZZ_CHECK(WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) || bytes.empty());
  CloseHandle(file);
}

int32_t Long(const uint8_t* p) {
  return static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24);
}

struct Window : smpte_console::ConsoleClient {
  void MoveWindowTo(smpte_console::Point point) override { moves.push_back(point); }
  void GetWindowBounds(smpte_console::Point* origin, smpte_console::Size* size) override {
    *origin = smpte_console::MakePoint(left, top);
    *size = smpte_console::MakeSize(488, 268);
  }
  HMENU GetMenu() override { return nullptr; }
  std::vector<smpte_console::Point> moves;
  int16_t left = 0;
  int16_t top = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Bytes bytes(data, data + size);
  const std::u16string path = ConsolePrefs(nullptr).Path();
  const std::u16string backup = ConsolePrefs(nullptr).BackupPath();
  DeleteFileW(backup.c_str());
  Put(path, bytes);

  Window window;
  ConsolePrefs prefs(&window);
  const std::string name = ConsolePrefs::kFileName;
  const size_t header = name.size() + 1 + 8;
  if (prefs.Read()) {
    // The exact name and its zero byte, two header values, four values.
    FUZZ_CHECK(size >= header + 16);
    FUZZ_CHECK(std::string(bytes.begin(), bytes.begin() + static_cast<long>(name.size() + 1)) ==
               std::string(name.c_str(), name.size() + 1));
    FUZZ_CHECK(window.moves.size() == 1);
    FUZZ_CHECK(window.moves[0] == smpte_console::MakePoint(static_cast<int16_t>(Long(&bytes[header + 4])),
                                                           static_cast<int16_t>(Long(&bytes[header]))));
    FUZZ_CHECK(!Exists(backup));
  } else {
    FUZZ_CHECK(window.moves.empty());
    if (size == 0)
      FUZZ_CHECK(!Exists(backup));  // a first start
    else
      FUZZ_CHECK(FileBytes(backup) == bytes);
  }
  FUZZ_CHECK(FileBytes(path) == bytes);  // a read changes nothing

  // The close: the console's bytes over the start of the old file.
  window.left = static_cast<int16_t>(size * 7 % 1900);
  window.top = static_cast<int16_t>(size * 3 % 1000);
  FUZZ_CHECK(prefs.Write());
  const Bytes written = FileBytes(path);
  FUZZ_CHECK(written.size() == (size > header + 16 ? size : header + 16));
  for (size_t i = header + 16; i < size; ++i) FUZZ_CHECK(written[i] == bytes[i]);
  if (size != 0 && !window.moves.empty()) FUZZ_CHECK(!Exists(backup));
  if (size != 0 && window.moves.empty()) FUZZ_CHECK(FileBytes(backup) == bytes);
  Window next;
  ConsolePrefs again(&next);
  FUZZ_CHECK(again.Read());
  FUZZ_CHECK(next.moves.size() == 1);
  FUZZ_CHECK(next.moves[0] == smpte_console::MakePoint(window.left, window.top));
  return 0;
}

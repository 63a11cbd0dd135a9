// The timecode console's preferences file "ZARN KQR SMPTE Prefs.prefs"
// (header values 0 and 1): where its window was. The body is the window's
// top, left, client width and height as 32-bit values; a read places the
// window at the stored corner (its size is fixed).
#pragma once

#include "consoles/smpte-console/Prefs.h"

namespace smpte_console {

class ConsoleClient;

class ConsolePrefs : public Prefs {
 public:
  static constexpr const char* kFileName = "ZARN KQR SMPTE Prefs.prefs";

  explicit ConsolePrefs(ConsoleClient* client) : Prefs(kFileName, 0, 1), fClient(client) {}

 protected:
  void ReadBody(CStream& stream) override;
  void WriteBody(CStream& stream) override;

 private:
  ConsoleClient* fClient;
};

}  // namespace smpte_console

// The outside reading of what the console sent: python3-mido parses every
// message the simulated interface took, and each must come back as one
// complete message of the same bytes (SysEx with 7-bit data), none split or
// merged. Without the module the check fails with its reason.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win32/testing/Mido.h"

namespace midimodel_testing {

// One line per message: the number of messages mido found, the first's
// type, whether its bytes equal the input, and whether its data is 7-bit.
inline std::vector<std::string> MidoReadings(const std::vector<std::vector<uint8_t>>& messages) {
  return platform::testing::RunMido(
      messages,
      "  m=ms[0] if ms else None\n"
      "  same=m is not None and list(m.bin())==raw\n"
      "  seven=all(b<128 for b in m.data) if m is not None and m.type=='sysex' else False\n"
      "  out.write('%d %s %d %d\\n'%(len(ms), m.type if m else '-', same, seven))\n",
      "av_sent");
}

inline void ExpectCompleteSysEx(const std::vector<std::vector<uint8_t>>& messages) {
  ASSERT_TRUE(platform::testing::HaveMido())
      << "python3-mido (scripts/packages.txt) is needed to check the sent messages";
  const std::vector<std::string> lines = MidoReadings(messages);
  ASSERT_EQ(lines.size(), messages.size()) << "mido did not read every message";
  for (size_t k = 0; k < lines.size(); ++k) EXPECT_EQ(lines[k], "1 sysex 1 1") << "message " << k;
}

}  // namespace midimodel_testing

namespace midimodel_testing {

// mido's reading of one byte stream (a file's body): the number of
// messages, and whether they are all SysEx whose bytes put together give
// the stream back (nothing split, merged or dropped).
inline std::string MidoStreamReading(const std::vector<uint8_t>& bytes) {
  const std::vector<std::string> lines =
      platform::testing::RunMido({bytes},
                                 "  joined=[b for m in ms for b in m.bin()]\n"
                                 "  ok=all(m.type=='sysex' for m in ms) and joined==raw\n"
                                 "  out.write('%d %d\\n'%(len(ms), ok))\n",
                                 "av_stream");
  return lines.empty() ? std::string("python3-mido failed") : lines.front();
}

}  // namespace midimodel_testing

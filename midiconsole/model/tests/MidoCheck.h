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

namespace midimodel_testing {

// One line per message: the number of messages mido found, the first's
// type, whether its bytes equal the input, and whether its data is 7-bit.
inline std::vector<std::string> MidoReadings(const std::vector<std::vector<uint8_t>>& messages) {
  const std::string dir = ::testing::TempDir();
  const std::string in = dir + "/av_sent.txt", out = dir + "/av_parsed.txt", script = dir + "/av_parse.py";
  {
    std::ofstream file(in);
    for (const auto& m : messages) {
      for (uint8_t b : m) file << int(b) << ' ';
      file << '\n';
    }
  }
  std::ofstream(script) << "import mido,sys\n"
                           "out=open(sys.argv[2],'w')\n"
                           "for line in open(sys.argv[1]):\n"
                           "  raw=[int(x) for x in line.split()]\n"
                           "  ms=mido.parse_all(raw)\n"
                           "  m=ms[0] if ms else None\n"
                           "  same=m is not None and list(m.bin())==raw\n"
                           "  seven=all(b<128 for b in m.data) if m is not None and m.type=='sysex' else False\n"
                           "  out.write('%d %s %d %d\\n'%(len(ms), m.type if m else '-', same, seven))\n";
  const std::string command = "/usr/bin/python3 " + script + " " + in + " " + out;
  if (std::system(command.c_str()) != 0) return {};
  std::vector<std::string> lines;
  std::ifstream file(out);
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

inline void ExpectCompleteSysEx(const std::vector<std::vector<uint8_t>>& messages) {
  ASSERT_EQ(std::system("/usr/bin/python3 -c 'import mido' 2>/dev/null"), 0)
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
  const std::string dir = ::testing::TempDir();
  const std::string in = dir + "/av_stream.txt", out = dir + "/av_stream_parsed.txt", script = dir + "/av_stream.py";
  {
    std::ofstream file(in);
    for (uint8_t b : bytes) file << int(b) << ' ';
    file << '\n';
  }
  std::ofstream(script) << "import mido,sys\n"
                           "raw=[int(x) for x in open(sys.argv[1]).read().split()]\n"
                           "ms=mido.parse_all(raw)\n"
                           "joined=[b for m in ms for b in m.bin()]\n"
                           "ok=all(m.type=='sysex' for m in ms) and joined==raw\n"
                           "open(sys.argv[2],'w').write('%d %d\\n'%(len(ms), ok))\n";
  const std::string command = "/usr/bin/python3 " + script + " " + in + " " + out;
  if (std::system(command.c_str()) != 0) return "python3-mido failed";
  std::string line;
  std::ifstream file(out);
  std::getline(file, line);
  return line;
}

}  // namespace midimodel_testing

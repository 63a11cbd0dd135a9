// Checks against python3-mido, the outside reading of MIDI bytes: each byte
// string handed in is one line of a file that a script reads back through
// mido's parser. For test programs only.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace platform::testing {

// Whether /usr/bin/python3 imports mido.
inline bool HaveMido() { return std::system("/usr/bin/python3 -c 'import mido' 2>/dev/null") == 0; }

// Runs `body` once per byte string with `raw` (its bytes as numbers), `ms`
// (mido.parse_all(raw)) and `out` (the answer file) defined; the body is
// indented two spaces, as inside the loop, and writes its answer lines.
// Answers those lines; none when python fails. `stem` names the files in
// the test's temporary folder.
inline std::vector<std::string> RunMido(const std::vector<std::vector<uint8_t>>& strings, const std::string& body,
                                        const std::string& stem = "mido") {
  const std::string dir = ::testing::TempDir();
  const std::string in = dir + "/" + stem + "_bytes.txt", out = dir + "/" + stem + "_read.txt",
                    script = dir + "/" + stem + ".py";
  {
    std::ofstream file(in);
    for (const auto& s : strings) {
      for (uint8_t b : s) file << int(b) << ' ';
      file << '\n';
    }
  }
  std::ofstream(script) << "import mido,sys\n"
                           "out=open(sys.argv[2],'w')\n"
                           "for line in open(sys.argv[1]):\n"
                           "  raw=[int(x) for x in line.split()]\n"
                           "  ms=mido.parse_all(raw)\n"
                        << body;
  const std::string command = "/usr/bin/python3 " + script + " " + in + " " + out;
  if (std::system(command.c_str()) != 0) return {};
  std::vector<std::string> lines;
  std::ifstream file(out);
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

}  // namespace platform::testing

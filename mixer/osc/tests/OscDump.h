// liblo's oscdump as an OSC client of the console, for tests: it listens on a
// free loopback port of its own and its lines go into a file the test reads.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "mixer/osc/OSCEndpoint.h"
#include "mixer/osc/tests/OSCTestSupport.h"

namespace osctest {

class OscDump {
 public:
  explicit OscDump(const std::string& name) {
    {
      LoopbackReceiver probe;
      fPort = probe.Port();
    }
    const char* folder = std::getenv("TEST_TMPDIR");
    fOut = std::string(folder ? folder : "/tmp/") + name;
    std::remove(fOut.c_str());
    fPid = fork();
    if (fPid == 0) {
      if (!freopen(fOut.c_str(), "w", stdout)) _exit(126);
      execlp("stdbuf", "stdbuf", "-oL", "oscdump", std::to_string(fPort).c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~OscDump() {
    if (fPid > 0) {
      kill(fPid, SIGTERM);
      waitpid(fPid, nullptr, 0);
    }
    std::remove(fOut.c_str());
  }
  OscDump(const OscDump&) = delete;
  OscDump& operator=(const OscDump&) = delete;

  static bool Installed() { return std::system("command -v oscdump > /dev/null") == 0; }
  bool Started() const { return fPid > 0; }
  OSCEndpoint Endpoint() const { return OSCEndpoint{kLoopback, fPort}; }
  std::string Text() const {
    std::ifstream in(fOut);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  // The lines received since the last Forget.
  std::string Fresh() const { return Text().substr(fSeen); }
  void Forget() { fSeen = Text().size(); }
  // Until oscdump has bound its port the console's messages go nowhere: the
  // console makes its change again on every poll, bounded in real time.
  std::string WaitFor(const std::string& wanted, const std::function<void()>& change) const {
    std::string text;
    for (int poll = 0; poll < 100 && text.find(wanted) == std::string::npos; ++poll) {
      change();
      ::poll(nullptr, 0, 50);
      text = Fresh();
    }
    return text;
  }

 private:
  uint16_t fPort = 0;
  std::string fOut;
  size_t fSeen = 0;
  pid_t fPid = -1;
};

}  // namespace osctest

// What the tests beside the private zero-configuration daemon of
// scripts/with-avahi share: bounded waits, the daemon's control, tools run
// as child processes, and avahi-browse's resolved lines.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace zeroconf_test {

template <typename Condition>
bool WaitUntil(Condition condition, int milliseconds = 10000) {
  for (int waited = 0; !condition(); waited += 20) {
    if (waited >= milliseconds) return false;
    poll(nullptr, 0, 20);
  }
  return true;
}

inline bool InFixture() { return std::getenv("ZARN_AVAHI_FIXTURE") != nullptr; }

// Stops or starts the fixture's daemon; both wait until it is done.
inline bool Daemon(const char* verb) {
  const char* control = std::getenv("ZARN_AVAHI_CONTROL");
  if (!control) return false;
  return std::system((std::string(control) + " " + verb).c_str()) == 0;
}

inline std::string HostName() {
  char name[256] = {};
  gethostname(name, sizeof(name) - 1);
  return name;
}

// A tool run beside the test, ended by its pid.
class Child {
 public:
  explicit Child(std::vector<std::string> arguments) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    fPid = fork();
    if (fPid == 0) {
      dup2(out[1], 1);
      dup2(out[1], 2);
      std::vector<char*> argv;
      for (std::string& a : arguments) argv.push_back(a.data());
      argv.push_back(nullptr);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    close(out[1]);
    fOut = out[0];
  }
  ~Child() {
    Stop();
    if (fOut >= 0) close(fOut);
  }
  void Stop() {
    if (fPid <= 0) return;
    kill(fPid, SIGTERM);
    waitpid(fPid, nullptr, 0);
    fPid = -1;
  }
  // The exit status once the tool has ended within the time, else -1 (it
  // is then still running).
  int WaitForExit(int milliseconds) {
    int status = -1;
    const bool ended = WaitUntil(
        [&] {
          if (fPid <= 0) return true;
          int s = 0;
          if (waitpid(fPid, &s, WNOHANG) != fPid) return false;
          status = WIFEXITED(s) ? WEXITSTATUS(s) : 128 + WTERMSIG(s);
          fPid = -1;
          return true;
        },
        milliseconds);
    return ended ? status : -1;
  }
  // Reads what the tool printed until `text` shows, bounded.
  bool WaitForOutput(const std::string& text, int milliseconds = 10000) {
    return WaitUntil(
        [&] {
          pollfd ready{fOut, POLLIN, 0};
          while (poll(&ready, 1, 0) > 0) {
            char buffer[512];
            const ssize_t n = read(fOut, buffer, sizeof(buffer));
            if (n <= 0) break;
            fOutput.append(buffer, size_t(n));
          }
          return fOutput.find(text) != std::string::npos;
        },
        milliseconds);
  }
  const std::string& Output() const { return fOutput; }

 private:
  pid_t fPid = -1;
  int fOut = -1;
  std::string fOutput;
};

// One resolved line of avahi-browse -rpt.
struct Browsed {
  std::string rawName;
  std::string name;  // unescaped
  std::string address;
  int port = 0;
};

inline std::string Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 3 < text.size() + 0 && isdigit(text[i + 1]) && isdigit(text[i + 2]) &&
        isdigit(text[i + 3])) {
      out += char(std::stoi(text.substr(i + 1, 3)));
      i += 3;
    } else if (text[i] == '\\' && i + 1 < text.size()) {
      out += text[++i];
    } else {
      out += text[i];
    }
  }
  return out;
}

inline std::vector<Browsed> BrowseOSC() {
  std::vector<Browsed> out;
  FILE* pipe = popen("timeout 10 avahi-browse -rpt _osc._udp 2>/dev/null", "r");
  if (!pipe) return out;
  char line[2048];
  while (fgets(line, sizeof(line), pipe)) {
    std::vector<std::string> fields;
    std::string current;
    for (const char* c = line; *c && *c != '\n'; ++c) {
      if (*c == ';') {
        fields.push_back(current);
        current.clear();
      } else {
        current += *c;
      }
    }
    fields.push_back(current);
    if (fields.size() < 9 || fields[0] != "=") continue;
    out.push_back({fields[3], Unescape(fields[3]), fields[7], std::atoi(fields[8].c_str())});
  }
  pclose(pipe);
  return out;
}

inline const Browsed* FindBrowsed(const std::vector<Browsed>& list, const std::string& name) {
  for (const Browsed& b : list)
    if (b.name == name) return &b;
  return nullptr;
}

}  // namespace zeroconf_test

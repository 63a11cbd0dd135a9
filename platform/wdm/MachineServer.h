// The booted machine served to the programs that attach to it: a Unix
// socket "machine.sock" in the machine root (mode 0600), on which every
// open, device request and close of an attached program is one message
// (platform/win32/machine_messages.h). A peer of another user is refused by
// its socket credentials. A machine thread acts for the caller: the
// request runs as in one process, with RequestorMode UserMode, and the
// kernel's user-memory copies reach the caller's own address space.
//
// A program's first connection is its life: when it closes (the program
// ended or was killed) the machine closes every handle the program still
// holds, so cleanup and close reach the drivers. A message the table
// refuses closes that connection and nothing else.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::wdm {

class MachineServer {
 public:
  MachineServer();
  // Stops serving (as Stop does).
  ~MachineServer();
  MachineServer(const MachineServer&) = delete;
  MachineServer& operator=(const MachineServer&) = delete;

  // Binds the socket of the current machine root and serves it. False with
  // the reason when the socket cannot be made, or another machine serves
  // the root already.
  bool Start(std::string* error);
  // Tells the attached programs (their connections close, so their pending
  // and later requests fail with ERROR_DEVICE_NOT_CONNECTED), closes the
  // handles they hold and waits for the requests still inside drivers.
  void Stop();
  // Blocks until a program asks the machine to stop (zarn-machine stop),
  // or RequestStop is called (a signal to the machine's process).
  void WaitForStopRequest();
  void RequestStop();

  // The user whose programs may attach: the machine's own by default.
  void SetAllowedUser(uid_t user);
  // Extra lines of the status report (the machine's devices).
  void SetStatusLines(std::function<std::string()> lines);

  struct Program {
    pid_t process = 0;
    std::string name;
    // "<device name> <open handles>", one per device the program has open.
    std::vector<std::string> devices;
  };
  std::vector<Program> Programs() const;
  // The status report: the attached programs, then the status lines.
  std::string StatusText() const;
  // Blocks until no program of this process id is attached.
  void WaitUntilGone(pid_t process);
  // Connections closed for a message the table refused or a refused peer.
  int RefusedConnections() const;
  // The connections the machine serves now (each program's life, its
  // threads', questions).
  size_t Connections() const;

 private:
  struct State;
  std::shared_ptr<State> fState;
};

}  // namespace platform::wdm

// A program's side of the attach seam. A program that boots no machine of
// its own and finds one serving the machine root attaches to it: "\\.\"
// opens, device requests and closes become messages to that machine
// (platform/win32/machine_messages.h), which acts for the program and
// reaches its memory in its own process (the program allows that at
// attach). Above CreateFileW, DeviceIoControl and CloseHandle nothing
// differs. Each thread of the program talks on a connection of its own, so
// a request that waits in a driver holds up no other thread; the program's
// first connection is its life, which the machine sees end when the
// program ends, however it ends.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/files.h"
#include "platform/win32/handles.h"

namespace platform::machine {

// Attaches on the first call when a machine of this user serves the
// machine root; true while attached. Once the machine went away it stays
// false, and device requests fail with ERROR_DEVICE_NOT_CONNECTED.
bool AttachToServingMachine();
// The serving machine's process id; 0 when not attached.
pid_t ServingMachineProcess();
// Whether the machine this program attached to went away.
bool MachineLost();
// Delivers what the machine has already sent this program on its own
// (window posts, events set) before the caller goes on: a program started
// by this one that posted to it and then ended must have its posts queued
// here before its end is told, as a post is queued before the poster goes
// on. Returns at once when not attached.
void CatchUpMachineMessages();

// "\\.\Name" on the serving machine; null with the last error set.
std::shared_ptr<FileObjectBase> OpenMachineDevice(std::u16string_view name, DWORD access, DWORD flags);

// Named events of a program that boots no machine of its own are the
// serving machine's, so programs share them by name. True when this
// program keeps its named events there (it attached, or attaches now).
bool NamedEventsAreTheMachines();
// Creates (`create`) or opens a named event of the machine; a handle of
// this program, or null with the last error set (ERROR_ALREADY_EXISTS
// after a create that found the event, as CreateEventW answers).
HANDLE OpenMachineEvent(std::u16string_view name, bool create, bool manualReset, bool initialState);

// The object behind such a handle: its waits and signals are the machine's.
// A wait on it takes it alone (WaitForSingleObject).
class MachineEvent : public KernelObject {
 public:
  virtual DWORD WaitInMachine(DWORD ms) = 0;
  // 0 set, 1 reset, 2 pulse.
  virtual BOOL Signal(int operation) = 0;
  const char* TypeName() const override { return "Event"; }
};

// A mailslot of the machine by its "\\.\mailslot\" path: made (`create`)
// or opened for writing; a handle of this program, or null with the last
// error set.
HANDLE OpenMachineMailslot(std::u16string_view path, bool create, DWORD maxMessageSize, DWORD readTimeout);
// The machine's number of a registered window message; 0 with the last
// error set.
UINT MachineMessageNumber(std::u16string_view name);

// Window messages between programs. The window layer hands the machine's
// messages for this program's windows to the sink it sets: `post` (the
// window, or HWND_BROADCAST for every top-level window) and `send` (the
// window procedure's answer; false when the window is none). A send runs on
// a thread of its own, so the program's other messages keep coming.
struct WindowMessageSink {
  std::function<void(uint64_t hwnd, UINT message, uint64_t wParam, uint64_t lParam)> post;
  std::function<bool(uint64_t hwnd, UINT message, uint64_t wParam, uint64_t lParam, uint64_t* result)> send;
  std::function<bool(uint64_t hwnd)> isWindow;
  // This program's top-level window of the class and title (null for any);
  // 0 when none.
  std::function<uint64_t(const char16_t* className, const char16_t* title)> find;
};
void SetWindowMessageSink(WindowMessageSink sink);
// The serving machine's own program is a program of the machine too: a
// broadcast of an attached program reaches its top-level windows through
// the post the window layer of the serving program sets here.
using LocalBroadcast = void (*)(UINT message, uint64_t wParam, uint64_t lParam);
void SetLocalBroadcast(LocalBroadcast post);
void DeliverLocalBroadcast(UINT message, uint64_t wParam, uint64_t lParam);
// The high bits of this program's window handles, unique on the machine
// (0 when not attached or the machine gives none).
uint64_t WindowHandleBase();
// Mode 0 posts, 1 sends (`result` the answer), 2 asks whether `hwnd` is a
// window; false with the last error set when the window is none or the
// machine is gone.
bool MessageToMachineWindow(uint64_t hwnd, UINT message, uint64_t wParam, uint64_t lParam, int mode,
                            uint64_t* result);

// The top-level window of the class and title (null for any) of another
// program of the machine; 0 when none has one or the machine is gone.
uint64_t FindMachineWindow(const char16_t* className, const char16_t* title);

// MIDI ports of a program that boots no machine of its own are the serving
// machine's (platform/winmm lists and opens them through these): true when
// this program uses the machine's ports (it attached, or attaches now).
bool MidiPortsAreTheMachines();
struct MachineMidiPort {
  uint64_t id = 0;  // the machine's name for the port while it is plugged
  std::string name;
};
// The machine's ports of a direction (inputs when `input`) in its order;
// false when the machine is gone (a machine without ports answers none).
bool MachineMidiPorts(bool input, std::vector<MachineMidiPort>* ports);
// Opens the port for this program: the machine's handle, or 0 with
// *result the multimedia error (the MMRESULT number; 6, no driver, when
// the machine is gone).
uint64_t OpenMachineMidiPort(bool input, uint64_t port, uint32_t* result);
// One message written to an output this program opened: the MMRESULT.
uint32_t WriteMachineMidiPort(uint64_t handle, const uint8_t* bytes, size_t length);
void CloseMachineMidiPort(uint64_t handle);
// Where what the machine's devices send to this program's inputs goes, by
// the input's machine handle (the life connection's reader calls it).
void SetMachineMidiInput(std::function<void(uint64_t handle, const std::string& bytes)> sink);

// The port class filters of the serving machine, for a program that boots
// no machine of its own (platform/ks decodes the records): false when this
// program does not use the serving machine's devices or the machine is
// gone; a machine that serves no filters answers none.
bool MachineKsFilters(std::string* records);

// As zarn-machine status and stop do: a connection of their own to the
// machine serving the root, no attach of this program. False (with the
// reason) when no machine serves it.
bool QueryMachineStatus(std::string* text);
bool RequestMachineStop(std::string* error);

}  // namespace platform::machine

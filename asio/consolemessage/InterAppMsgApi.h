// The sending side of the console messages: make sure the console runs,
// then drop one ConsoleMessage into its mailslot. Compiled into every
// program and module that asks a console for something (the PCI video
// stream driver, the video library, the editing-host plug-ins). A lost
// message is never reported: the console is a convenience of the user's.
#pragma once

#include <cstdint>
#include <string>

#include "asio/consolemessage/ConsoleMessage.h"

namespace InterAppMsgApi {

// kind: kVideoConsole or kAudioConsole; flags: kDoNotLaunch. Any thread
// may send; the call never blocks longer than the launch wait.
void SendConsoleMessage(uint32_t kind, uint32_t type, int32_t value, uint32_t flags);

// Starts the console of a kind (non-zero: the video console with `page` as
// its one argument; 0: the audio console) and waits until its mutex exists
// or half a second of wall-clock time passed.
void LaunchConsole(uint32_t kind, uint32_t page);

// The command line that starts a console, under the program files.
std::u16string LaunchCommandLine(uint32_t kind, uint32_t page);

// Sends to one console's mailslot; each send opens and closes it anew, so
// a console started later still hears later messages.
class MsgBroadcaster {
 public:
  explicit MsgBroadcaster(const char* consoleID);
  MsgBroadcaster(const MsgBroadcaster&) = delete;
  MsgBroadcaster& operator=(const MsgBroadcaster&) = delete;

  // False when the mailslot could not be opened or the write failed.
  bool Send(uint32_t type, int32_t value) const;
  const std::u16string& MailslotPath() const { return fPath; }

 private:
  std::u16string fPath;
};

}  // namespace InterAppMsgApi

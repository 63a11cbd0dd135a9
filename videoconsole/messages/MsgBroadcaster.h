// The sending end of a console's mailslot: one 8-byte record per Send; a
// console that is not listening loses the message.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace InterAppMsgApi {

class MsgBroadcaster {
 public:
  class Impl {
   public:
    explicit Impl(const char* consoleName);
    const std::u16string& GetPath() const { return fPath; }

   private:
    std::u16string fPath;
  };

  explicit MsgBroadcaster(const char* consoleName);
  virtual ~MsgBroadcaster();
  MsgBroadcaster(const MsgBroadcaster&) = delete;
  MsgBroadcaster& operator=(const MsgBroadcaster&) = delete;

  // False when the console's mailslot could not be opened or the record
  // not written.
  bool Send(uint32_t type, int32_t value);
  Impl* GetImpl() const { return fImpl.get(); }

 private:
  std::unique_ptr<Impl> fImpl;
};

// Starts a console (kind 1 the video console with the value on its command
// line, kind 0 the audio console) and waits up to half a second until its
// running mutex exists.
void LaunchConsole(int kind, int value);

// The command line LaunchConsole starts the console with.
std::u16string ConsoleCommandLine(int kind, int value);

}  // namespace InterAppMsgApi

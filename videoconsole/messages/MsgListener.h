// The receiving end of a console's mailslot: polled four times a second on
// the UI thread, one message per tick, each handed to MessageReceived.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "asio/consolemessage/ConsoleMessage.h"
#include "framework/app/Timer.h"
#include "platform/win32/types.h"

namespace InterAppMsgApi {

// The console names, the senders' own: each names a console's mailslot and
// its running mutex.
inline constexpr const auto& kVideoConsoleName = kVideoConsoleID;
inline constexpr const auto& kAudioConsoleName = kAudioConsoleID;

// "\\.\mailslot\ZARN\" followed by the one-byte name widened (at most 256
// units in all).
std::u16string MailslotPathOf(const char* consoleName);

class MsgListener {
 public:
  class Impl : public Orvanta::Timer {
   public:
    static constexpr double kPollSeconds = 0.25;
    // Creates the mailslot (messages of at most 8 bytes, no read wait) and
    // starts polling it.
    Impl(const char* consoleName, MsgListener* listener);
    ~Impl() override;
    // One poll: at most one message.
    void TimerFired() override;
    HANDLE GetMailslot() const { return fMailslot; }

   private:
    MsgListener* fListener;
    HANDLE fMailslot = INVALID_HANDLE_VALUE;
  };

  explicit MsgListener(const char* consoleName);
  virtual ~MsgListener();
  MsgListener(const MsgListener&) = delete;
  MsgListener& operator=(const MsgListener&) = delete;

  virtual void MessageReceived(uint32_t type, int32_t value) = 0;
  Impl& GetImpl() { return *fImpl; }

 private:
  std::unique_ptr<Impl> fImpl;
};

// The video console's listener; it also holds the console's running mutex
// for the life of the process, which tells launchers that it listens.
class ZARNConsoleMsgListener : public MsgListener {
 public:
  ZARNConsoleMsgListener();
  ~ZARNConsoleMsgListener() override;

 private:
  HANDLE fRunning = nullptr;
};

}  // namespace InterAppMsgApi

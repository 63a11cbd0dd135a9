// A request on one link that waits for its reply: registered with the link
// manager, it is the link's waiting transaction until the reply comes
// (OnReply), or it times out, 1550 frames after its last byte went out or
// 180 ticks after it was registered (OnTimeout, the latter found by Poll).
#pragma once

#include <cstdint>

namespace sl {

class LinkManager;

class LinkTransaction {
 public:
  static constexpr uint64_t kFrameTimeout = 1550;
  static constexpr int64_t kTickTimeout = 180;

  LinkTransaction() = default;
  virtual ~LinkTransaction() = default;
  LinkTransaction(const LinkTransaction&) = delete;
  LinkTransaction& operator=(const LinkTransaction&) = delete;

  // True when the transaction is no longer active; past its tick deadline
  // it gives up its link's waiting slot and times out.
  virtual bool Poll();
  virtual void OnReply(const uint8_t* message, uint32_t length) = 0;
  virtual void OnTimeout() = 0;

  bool IsActive() const { return fActive; }
  uint32_t Link() const { return fLink; }

  // The manager's side.
  void MarkSent(uint64_t frameDeadline);
  bool IsSent() const { return fSent; }
  uint64_t FrameDeadline() const { return fFrameDeadline; }
  void Deactivate() { fActive = false; }

 protected:
  // Registers `message` (which must stay valid) as the link's request.
  bool Register(const uint8_t* message, uint32_t length);

  LinkManager* fManager = nullptr;
  uint32_t fLink = 0;

 private:
  volatile bool fSent = false;
  uint64_t fFrameDeadline = kFrameTimeout;
  volatile bool fActive = false;
  int64_t fTickDeadline = 0;
};

}  // namespace sl

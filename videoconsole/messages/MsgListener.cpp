#include "videoconsole/messages/MsgListener.h"

#include "platform/win32/files.h"
#include "platform/win32/handles.h"
#include "platform/win32/mailslots.h"
#include "platform/win32/sync.h"
#include "videoconsole/messages/ConsoleMessage.h"

namespace InterAppMsgApi {

namespace {
constexpr size_t kMaxPathUnits = 256;
// The running mutex is the process's: it stays open until the process ends,
// however often a listener comes and goes.
HANDLE gRunningMutex = nullptr;
}  // namespace

std::u16string MailslotPathOf(const char* consoleName) {
  std::u16string path = kMailslotPrefix;
  for (const char* c = consoleName; *c && path.size() < kMaxPathUnits - 1; ++c)
    path += static_cast<char16_t>(static_cast<unsigned char>(*c));
  return path;
}

MsgListener::Impl::Impl(const char* consoleName, MsgListener* listener) : fListener(listener) {
  const std::u16string path = MailslotPathOf(consoleName);
  fMailslot = CreateMailslotW(path.c_str(), sizeof(ConsoleMessage), 0, nullptr);
  SetInterval(kPollSeconds);
  Start(false);
}

MsgListener::Impl::~Impl() {
  Stop();
  if (fMailslot && fMailslot != INVALID_HANDLE_VALUE) CloseHandle(fMailslot);
}

void MsgListener::Impl::TimerFired() {
  if (!fMailslot || fMailslot == INVALID_HANDLE_VALUE) return;
  DWORD next = MAILSLOT_NO_MESSAGE;
  if (!GetMailslotInfo(fMailslot, nullptr, &next, nullptr, nullptr) || next == MAILSLOT_NO_MESSAGE) return;
  uint8_t bytes[sizeof(ConsoleMessage)] = {};
  DWORD read = 0;
  // A record of another size is taken and dropped.
  if (!ReadFile(fMailslot, bytes, sizeof bytes, &read, nullptr) || read != sizeof bytes) return;
  const ConsoleMessage message = DecodeConsoleMessage(bytes);
  fListener->MessageReceived(message.type, message.value);
}

MsgListener::MsgListener(const char* consoleName) : fImpl(std::make_unique<Impl>(consoleName, this)) {}

MsgListener::~MsgListener() = default;

ZARNConsoleMsgListener::ZARNConsoleMsgListener() : MsgListener(kVideoConsoleName) {
  if (!gRunningMutex) gRunningMutex = CreateMutexA(nullptr, FALSE, kVideoConsoleName);
  fRunning = gRunningMutex;
}

ZARNConsoleMsgListener::~ZARNConsoleMsgListener() = default;

}  // namespace InterAppMsgApi

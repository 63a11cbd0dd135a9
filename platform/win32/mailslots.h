// Mailslots: a program makes one under "\\.\mailslot\<name>" and reads the
// messages that any program writes to it, one whole message per read, in
// the order they were written. A writer opens the path with CreateFileW
// (GENERIC_WRITE, OPEN_EXISTING) and writes each message with one
// WriteFile. Names are the machine's: a program that boots no machine of
// its own makes and opens them in the machine serving the root.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/win32/dispatcher.h"
#include "platform/win32/files.h"
#include "platform/win32/types.h"

#define MAILSLOT_NO_MESSAGE (static_cast<DWORD>(-1))
#define MAILSLOT_WAIT_FOREVER (static_cast<DWORD>(-1))
#ifndef ERROR_SEM_TIMEOUT
#define ERROR_SEM_TIMEOUT 121L
#endif

// maxMessageSize 0 takes messages of any size; readTimeout is how long a
// read waits for a message (0: not at all, MAILSLOT_WAIT_FOREVER). A name
// another mailslot has fails with ERROR_ALREADY_EXISTS; a path that is no
// mailslot path with ERROR_INVALID_NAME.
HANDLE CreateMailslotW(LPCWSTR name, DWORD maxMessageSize, DWORD readTimeout, LPSECURITY_ATTRIBUTES attributes);
HANDLE CreateMailslotA(LPCSTR name, DWORD maxMessageSize, DWORD readTimeout, LPSECURITY_ATTRIBUTES attributes);
// nextSize is MAILSLOT_NO_MESSAGE when no message waits. Any pointer may be
// null.
BOOL GetMailslotInfo(HANDLE mailslot, LPDWORD maxMessageSize, LPDWORD nextSize, LPDWORD messageCount,
                     LPDWORD readTimeout);
BOOL SetMailslotInfo(HANDLE mailslot, DWORD readTimeout);

namespace platform {

// What both a mailslot of this program's machine and one of the serving
// machine answer.
class MailslotFile : public FileObjectBase {
 public:
  virtual BOOL Info(DWORD* maxMessageSize, DWORD* nextSize, DWORD* messageCount, DWORD* readTimeout) = 0;
  virtual BOOL SetTimeout(DWORD readTimeout) = 0;
};

// The reading end of a mailslot of this machine.
class Mailslot : public MailslotFile {
 public:
  Mailslot(std::u16string key, DWORD maxMessageSize, DWORD readTimeout);
  ~Mailslot() override;
  // Waits as the slot's time-out says, then takes the next message.
  BOOL Read(LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED overlapped) override;
  BOOL Write(LPCVOID buffer, DWORD toWrite, LPDWORD written, LPOVERLAPPED overlapped) override;
  BOOL Info(DWORD* maxMessageSize, DWORD* nextSize, DWORD* messageCount, DWORD* readTimeout) override;
  BOOL SetTimeout(DWORD readTimeout) override;
  void OnLastHandleClosed() override;
  const char* TypeName() const override { return "Mailslot"; }

  // Takes the next message without waiting (ERROR_SEM_TIMEOUT when none,
  // ERROR_INSUFFICIENT_BUFFER when it does not fit: it stays).
  BOOL Take(LPVOID buffer, DWORD toRead, LPDWORD read);
  // Signalled while a message waits.
  DispatcherObject* MessageWaiting() { return &fWaiting; }
  DWORD ReadTimeout();
  // One message from a writer; false with the error when it is refused.
  bool Put(std::string message, DWORD* error);

 private:
  struct State;
  std::unique_ptr<State> fState;
  DispatcherObject fWaiting{DispatcherObject::Kind::NotificationEvent, 0};
};

// Whether a "\\.\" device name ("mailslot\...") names a mailslot.
bool IsMailslotDeviceName(std::u16string_view deviceName);
// Opens a mailslot of this machine for writing (CreateFileW of its path).
HANDLE OpenMailslotForWriting(std::u16string_view deviceName);

}  // namespace platform

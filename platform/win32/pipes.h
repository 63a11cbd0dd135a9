// Named pipes: a server makes instances of "\\.\pipe\<name>" with
// CreateNamedPipeW and waits for a client on each with ConnectNamedPipe; a
// client opens the path with CreateFileW (OPEN_EXISTING) and is joined to
// an instance that waits or was just made. In message mode every WriteFile
// is one message and every ReadFile takes one (ERROR_MORE_DATA with the
// part that fits when it is larger: the rest comes with the next read);
// TransactNamedPipe writes one message and reads the reply. Closing either
// end breaks the pipe for the other (ERROR_BROKEN_PIPE once its messages
// are read; writes fail with ERROR_NO_DATA). Names are the machine's:
// every program on it sees the same pipes (within this process's machine).
#pragma once

#include <string_view>

#include "platform/win32/files.h"
#include "platform/win32/types.h"

#define PIPE_ACCESS_INBOUND 0x00000001u
#define PIPE_ACCESS_OUTBOUND 0x00000002u
#define PIPE_ACCESS_DUPLEX 0x00000003u
#define PIPE_TYPE_BYTE 0x00000000u
#define PIPE_TYPE_MESSAGE 0x00000004u
#define PIPE_READMODE_BYTE 0x00000000u
#define PIPE_READMODE_MESSAGE 0x00000002u
#define PIPE_WAIT 0x00000000u
#define PIPE_NOWAIT 0x00000001u
#define PIPE_UNLIMITED_INSTANCES 255u
#ifndef ERROR_BAD_PIPE
#define ERROR_BAD_PIPE 230L
#endif
#ifndef ERROR_PIPE_BUSY
#define ERROR_PIPE_BUSY 231L
#endif
#ifndef ERROR_NO_DATA
#define ERROR_NO_DATA 232L
#endif
#ifndef ERROR_PIPE_NOT_CONNECTED
#define ERROR_PIPE_NOT_CONNECTED 233L
#endif
#ifndef ERROR_PIPE_CONNECTED
#define ERROR_PIPE_CONNECTED 535L
#endif

// A name that is no "\\.\pipe\" path fails with ERROR_INVALID_NAME; more
// instances than the first call allowed with ERROR_PIPE_BUSY.
HANDLE CreateNamedPipeW(LPCWSTR name, DWORD openMode, DWORD pipeMode, DWORD maxInstances, DWORD outBufferSize,
                        DWORD inBufferSize, DWORD defaultTimeout, LPSECURITY_ATTRIBUTES attributes);
// Waits (without limit) for a client; FALSE with ERROR_PIPE_CONNECTED when
// one joined already, ERROR_NO_DATA when the client has gone again.
BOOL ConnectNamedPipe(HANDLE pipe, LPOVERLAPPED overlapped);
// The server ends the instance's connection; the instance takes the next
// client.
BOOL DisconnectNamedPipe(HANDLE pipe);
// The read mode (PIPE_READMODE_BYTE or PIPE_READMODE_MESSAGE); the other
// arguments must be null. Message mode on a byte pipe fails with
// ERROR_INVALID_PARAMETER.
BOOL SetNamedPipeHandleState(HANDLE pipe, LPDWORD mode, LPDWORD maxCollectionCount, LPDWORD collectDataTimeout);
// Only on an end in message read mode (else ERROR_BAD_PIPE).
BOOL TransactNamedPipe(HANDLE pipe, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize, LPDWORD read,
                       LPOVERLAPPED overlapped);

namespace platform {
// Whether a "\\.\" device name ("pipe\...") names a pipe.
bool IsPipeDeviceName(std::u16string_view deviceName);
// A client's CreateFileW of a pipe path.
HANDLE OpenPipeClient(std::u16string_view deviceName, DWORD access);
}  // namespace platform

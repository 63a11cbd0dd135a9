// Named pipes and page-aligned virtual memory: message pipes between a
// server instance and a client opened by path, their transactions, the
// breaks when an end goes, busy and missing names; regions of whole zeroed
// pages given back whole.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "platform/win32/handles.h"
#include "platform/win32/memory.h"
#include "platform/win32/pipes.h"

namespace {

constexpr const char16_t* kName = u"\\\\.\\pipe\\ZarnTestPipe";

HANDLE MakeServer(DWORD instances = 1) {
  return CreateNamedPipeW(kName, PIPE_ACCESS_DUPLEX, PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, instances,
                          64, 64, 0, nullptr);
}

HANDLE OpenClient() {
  return CreateFileW(kName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
}

TEST(NamedPipes, ATransactionSendsOneMessageAndReadsTheReply) {
  HANDLE server = MakeServer();
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  std::thread serving([&] {
    // As servers do: a client that joined before the call is connected too.
    EXPECT_TRUE(ConnectNamedPipe(server, nullptr) || GetLastError() == static_cast<DWORD>(ERROR_PIPE_CONNECTED));
    char request[16] = {};
    DWORD read = 0;
    ASSERT_TRUE(ReadFile(server, request, sizeof request, &read, nullptr));
    EXPECT_EQ(std::string(request, read), "1");
    const char reply = 0;
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(server, &reply, 1, &written, nullptr));
    // The client goes: the next read breaks.
    EXPECT_FALSE(ReadFile(server, request, sizeof request, &read, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BROKEN_PIPE));
  });
  HANDLE client = INVALID_HANDLE_VALUE;
  // The server may not be waiting yet; an instance that exists takes the
  // client all the same.
  client = OpenClient();
  ASSERT_NE(client, INVALID_HANDLE_VALUE);
  uint8_t out = 0xFF;
  DWORD read = 9;
  EXPECT_FALSE(TransactNamedPipe(client, const_cast<char*>("1"), 1, &out, 1, &read, nullptr))
      << "a byte-mode end has no transactions";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_PIPE));
  DWORD mode = PIPE_READMODE_MESSAGE;
  ASSERT_TRUE(SetNamedPipeHandleState(client, &mode, nullptr, nullptr));
  ASSERT_TRUE(TransactNamedPipe(client, const_cast<char*>("1"), 1, &out, 1, &read, nullptr));
  EXPECT_EQ(read, 1u);
  EXPECT_EQ(out, 0);
  CloseHandle(client);
  serving.join();
  CloseHandle(server);
}

TEST(NamedPipes, MessagesKeepTheirBoundsAndALargerOneComesInParts) {
  HANDLE server = MakeServer();
  HANDLE client = OpenClient();
  ASSERT_NE(client, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(ConnectNamedPipe(server, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PIPE_CONNECTED)) << "the client joined first";
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(client, "abc", 3, &n, nullptr));
  ASSERT_TRUE(WriteFile(client, "defgh", 5, &n, nullptr));
  char buffer[8] = {};
  ASSERT_TRUE(ReadFile(server, buffer, sizeof buffer, &n, nullptr));
  EXPECT_EQ(std::string(buffer, n), "abc");
  EXPECT_FALSE(ReadFile(server, buffer, 2, &n, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MORE_DATA));
  EXPECT_EQ(std::string(buffer, n), "de");
  ASSERT_TRUE(ReadFile(server, buffer, sizeof buffer, &n, nullptr));
  EXPECT_EQ(std::string(buffer, n), "fgh");
  // The server goes: the client's writes fail, its reads break.
  CloseHandle(server);
  EXPECT_FALSE(WriteFile(client, "x", 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_DATA));
  EXPECT_FALSE(ReadFile(client, buffer, 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BROKEN_PIPE));
  CloseHandle(client);
}

TEST(NamedPipes, MissingBusyAndFreedInstances) {
  EXPECT_EQ(OpenClient(), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(CreateNamedPipeW(u"\\\\.\\mailslot\\x", PIPE_ACCESS_DUPLEX, PIPE_TYPE_MESSAGE, 1, 0, 0, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));
  HANDLE server = MakeServer(1);
  EXPECT_EQ(MakeServer(1), INVALID_HANDLE_VALUE) << "one instance allowed";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PIPE_BUSY));
  HANDLE first = OpenClient();
  ASSERT_NE(first, INVALID_HANDLE_VALUE);
  EXPECT_EQ(OpenClient(), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PIPE_BUSY));
  CloseHandle(first);
  EXPECT_FALSE(ConnectNamedPipe(server, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_DATA)) << "the client came and went";
  ASSERT_TRUE(DisconnectNamedPipe(server));
  HANDLE second = OpenClient();
  EXPECT_NE(second, INVALID_HANDLE_VALUE) << "a disconnected instance takes the next client";
  CloseHandle(second);
  CloseHandle(server);
  EXPECT_EQ(OpenClient(), INVALID_HANDLE_VALUE) << "the name goes with its last instance";
}

TEST(VirtualMemory, RegionsAreWholeZeroedPagesGivenBackWhole) {
  const SIZE_T page = platform::VirtualPageSize();
  auto* region = static_cast<uint8_t*>(VirtualAlloc(nullptr, page + 1, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
  ASSERT_NE(region, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(region) % page, 0u);
  for (SIZE_T i = 0; i < 2 * page; i += 97) EXPECT_EQ(region[i], 0) << i;
  std::memset(region, 0x5A, 2 * page);  // the second page is the region's too
  EXPECT_FALSE(VirtualFree(region + page, 0, MEM_RELEASE)) << "not a region's base";
  EXPECT_FALSE(VirtualFree(region, page, MEM_RELEASE)) << "a region goes whole";
  EXPECT_TRUE(VirtualFree(region, 0, MEM_RELEASE));
  EXPECT_FALSE(VirtualFree(region, 0, MEM_RELEASE)) << "once";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  struct Bad {
    SIZE_T size;
    DWORD type, protect;
  };
  for (const Bad& bad : {Bad{0, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE}, Bad{page, MEM_RESERVE, PAGE_READWRITE},
                         Bad{page, MEM_COMMIT | MEM_RESERVE, 0x40}}) {
    EXPECT_EQ(VirtualAlloc(nullptr, bad.size, bad.type, bad.protect), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
}

}  // namespace

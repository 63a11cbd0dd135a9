// A program that owns a card's video: its file and 'cnfg' connection, the
// priority it holds, a page-aligned frame buffer and its frame counter.
#pragma once

#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>

#include "drivers/video/pci/tests/VideoCardFixture.h"

struct VideoSession {
  static constexpr uint32_t kCnfg = 0x636E6667;
  HostClient client;
  uint32_t connection = 0;
  uint8_t* buffer = nullptr;
  size_t bytes = 0;
  alignas(8) uint32_t counter = 0;

  // The file closes first: its clean-up stops the card's DMA into the
  // buffer before the buffer goes.
  ~VideoSession() {
    client.Close();
    std::free(buffer);
  }

  // Empty, or the step that failed and its status.
  std::string failure;
  bool Open(uint32_t service = 2, uint32_t priority = 10) {
    if (!client.Open()) return Fail("open", 0);
    if (int32_t s = client.Register(); s != 0) return Fail("register", s);
    if (int32_t s = client.OpenConnection(service, kCnfg, &connection); s != 0) return Fail("connect", s);
    uint32_t outcome = 9;
    if (int32_t s = client.SetPriority(connection, priority, u"Test", &outcome); s != 0 || outcome != 0)
      return Fail("priority", s);
    return true;
  }
  bool Fail(const char* step, int32_t status) {
    char text[64];
    std::snprintf(text, sizeof text, "%s: 0x%08X", step, static_cast<unsigned>(status));
    failure = text;
    return false;
  }
  // The old buffer stays until the new one is mapped (which stops video).
  int32_t Map(size_t length, bool capture) {
    uint8_t* old = buffer;
    bytes = (length + 4095) / 4096 * 4096;
    buffer = static_cast<uint8_t*>(std::aligned_alloc(4096, bytes));
    std::memset(buffer, 0, bytes);
    uint8_t in[20] = {};
    const uint64_t address = reinterpret_cast<uintptr_t>(buffer);
    const uint64_t size = length;
    const uint32_t write = capture ? 1 : 0;
    std::memcpy(in, &address, 8);
    std::memcpy(in + 8, &size, 8);
    std::memcpy(in + 16, &write, 4);
    uint32_t out = 0;
    const int32_t status = client.Call(connection, 0, in, 20, &out, 4);
    std::free(old);
    return status;
  }
  int32_t Start(uint32_t frames, uint32_t readyMs, uint32_t* notReady) {
    uint8_t in[16] = {};
    const uint64_t at = reinterpret_cast<uintptr_t>(&counter);
    std::memcpy(in, &frames, 4);
    std::memcpy(in + 4, &readyMs, 4);
    std::memcpy(in + 8, &at, 8);
    uint32_t out[2] = {0, 7};
    const int32_t status = client.Call(connection, 2, in, 16, out, 8);
    if (notReady) *notReady = out[1];
    return status;
  }
  int32_t Stop() {
    uint8_t none = 0;
    uint32_t out = 0;
    return client.Call(connection, 3, &none, 1, &out, 4);
  }
  uint32_t Counter() const { return __atomic_load_n(&counter, __ATOMIC_ACQUIRE); }
};

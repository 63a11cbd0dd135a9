// A program of its own on the machine its test serves, speaking to the
// USB interfaces' service host as the console does: it finds the one
// interface, opens a client, reads and writes its quadlets, makes a
// property call and waits for the call's result to come back through its
// notification ring, then closes. Exit status 0 when every answer was the
// one the test set up.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "mixer/Source/Device/usb/PXUserServiceHost.h"
#include "mixer/Source/Device/usb/PennaplexServiceClient.h"
#include "mixer/Source/Device/usb/PennaplexServiceFactory.h"

namespace {

struct Results {
  std::mutex lock;
  std::condition_variable changed;
  uint32_t a = 0, b = 0;
  bool heard = false;
  static void Target(void* user, uint32_t a, uint32_t b) {
    auto* self = static_cast<Results*>(user);
    std::lock_guard<std::mutex> guard(self->lock);
    self->a = a;
    self->b = b;
    self->heard = true;
    self->changed.notify_all();
  }
};

int Fail(int code, const char* what) {
  std::fprintf(stderr, "attached service client: %s\n", what);
  return code;
}

}  // namespace

int main() {
  PennaplexServiceFactory factory;
  factory.EnumerateServices();
  if (factory.Count() != 1) return Fail(10, "not one service");
  Results results;
  PennaplexServiceClient client(factory.ServiceAt(0), &results, &Results::Target);
  if (!client.Open()) return Fail(11, "the client did not open");
  uint32_t version = 0;
  if (!client.ReadQuadlet(0, &version) || version != 0x150003) return Fail(12, "the firmware version");
  const uint32_t words[3] = {0x11, 0x22, 0x33};
  if (!client.WriteQuadlets(0x30000000, 1, 3, words)) return Fail(13, "the block write");
  uint32_t read[8] = {};
  if (!client.ReadQuadlets(1, 0x30000000, 1, 8, read) || read[2] != 0x33) return Fail(14, "the block read");
  uint32_t serial = 0;
  if (!client.CallSelector5(0, &serial)) return Fail(15, "the serial");
  if (!client.CallSelector4(6, 48000)) return Fail(16, "the property call");
  {
    std::unique_lock<std::mutex> guard(results.lock);
    // A bound for a broken delivery only; the result comes at once.
    if (!results.changed.wait_for(guard, std::chrono::seconds(20), [&] { return results.heard; }))
      return Fail(17, "the method result did not arrive");
    if (results.a != 6 || results.b != 48000) return Fail(18, "the method result arrived otherwise");
  }
  std::printf("serial %08X\n", serial);
  client.Close();
  PXUserServiceHost::Instance().Close();
  return 0;
}

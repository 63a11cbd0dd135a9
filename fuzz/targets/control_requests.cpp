// Device-control requests from user mode on the interface driver's control
// device, with the pointers and sizes a careless or hostile program gives:
// null, unmapped, kernel pool, a buffer that ends at an unreadable page,
// any length. Whatever comes, the call returns; the bytes it reports never
// exceed the output size; nothing past the output buffer and nothing of the
// kernel's pool is written; and the device still serves a good client.
#include <sys/mman.h>

#include <cstring>
#include <memory>
#include <vector>

#include "drivers/interface/shell/ControlProtocol.h"
#include "drivers/interface/shell/DriverPool.h"
#include "drivers/interface/tests/InterfaceTestSupport.h"
#include "fuzz/FuzzCheck.h"
#include "platform/wdm/probe.h"
#include "platform/win32/files.h"

namespace {

using interface_test::DriverMachine;
using interface_test::UserClient;

constexpr size_t kMaxBuffer = 1024;
constexpr uint8_t kCanary = 0xA5;

// Two pages: a readable and writable one followed by one without access, so
// that a buffer placed at the end of the first runs into the second.
class GuardedPages {
 public:
  GuardedPages() {
    fBase = static_cast<uint8_t*>(mmap(nullptr, 2 * kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    FUZZ_CHECK(fBase != MAP_FAILED);
    mprotect(fBase + kPage, kPage, PROT_NONE);
  }
  ~GuardedPages() { munmap(fBase, 2 * kPage); }
  uint8_t* EndingAtGuard(size_t length) { return fBase + kPage - length; }
  uint8_t* Guard() { return fBase + kPage; }

 private:
  static constexpr size_t kPage = 4096;
  uint8_t* fBase;
};

// The driver and the memory kinds, made once for the program.
struct World {
  DriverMachine machine;
  GuardedPages guarded;
  uint8_t* pool = static_cast<uint8_t*>(DriverPool::Allocate(kMaxBuffer));
  World() { std::memset(pool, kCanary, kMaxBuffer); }
};

World& TheWorld() {
  static World* world = new World;
  return *world;
}

class Input {
 public:
  Input(const uint8_t* data, size_t size) : fData(data), fSize(size) {}
  uint8_t Byte() { return fAt < fSize ? fData[fAt++] : 0; }
  uint32_t U16() { return Byte() | (uint32_t{Byte()} << 8); }
  uint32_t U32() { return U16() | (U16() << 16); }
  void Fill(uint8_t* to, size_t n) {
    for (size_t i = 0; i < n; ++i) to[i] = Byte();
  }

 private:
  const uint8_t* fData;
  size_t fSize;
  size_t fAt = 0;
};

enum Kind { kHeap, kNull, kNoAccess, kKernel, kAtGuard, kKinds };

// A buffer of the given kind and length; heap buffers carry canaries after
// their end.
uint8_t* Place(Kind kind, size_t length, std::vector<uint8_t>& heap) {
  World& world = TheWorld();
  switch (kind) {
    case kHeap:
      heap.assign(length + 64, kCanary);
      return heap.data();
    case kNull: return nullptr;
    case kNoAccess: return world.guarded.Guard();
    case kKernel: return world.pool;
    default: return world.guarded.EndingAtGuard(length > 4096 ? 4096 : length);
  }
}

uint32_t ControlCode(Input& in) {
  static constexpr uint32_t kCodes[] = {kIoctlApiAttach, kIoctlApiDetach, kIoctlApiCall, kIoctlGetGateway,
                                        kIoctlRawGetGateway};
  const uint8_t pick = in.Byte();
  return pick < 5 * 40 ? kCodes[pick % 5] : in.U32();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World& world = TheWorld();
  Input in(data, size);
  UserClient client;
  FUZZ_CHECK(client.IsOpen());
  if (in.Byte() & 1) FUZZ_CHECK(client.Attach() == 1);

  const uint32_t code = ControlCode(in);
  const auto inKind = static_cast<Kind>(in.Byte() % kKinds);
  const size_t inLength = in.U16() % (kMaxBuffer + 1);
  const auto outKind = static_cast<Kind>(in.Byte() % kKinds);
  const size_t outLength = in.U16() % (kMaxBuffer + 1);
  const auto blockKind = static_cast<Kind>(in.Byte() % (kKinds + 1));

  std::vector<uint8_t> inHeap, outHeap;
  uint8_t* input = Place(inKind, inLength, inHeap);
  uint8_t* output = Place(outKind, outLength, outHeap);
  // The request's bytes, with the ClientBlock address one of the kinds (or
  // the input's own bytes).
  if (inKind == kHeap || inKind == kAtGuard) {
    in.Fill(input, inLength);
    if (inLength >= sizeof(uint64_t) && blockKind != kKinds) {
      std::vector<uint8_t> unused;
      uint64_t block = blockKind == kHeap ? reinterpret_cast<uint64_t>(&client.Block())
                                          : reinterpret_cast<uint64_t>(Place(blockKind, sizeof(ClientBlock), unused));
      if (blockKind == kHeap && !unused.empty()) block = 0;
      std::memcpy(input, &block, sizeof block);
    }
  }

  // In this one process the fuzzer's own heap, stacks and globals are user
  // memory too: a word of the request that points at them (the fuzzer
  // learns such values from the probes' comparisons) would let the driver
  // write, rightly, into memory the client owns but this program needs. A
  // real client would only hurt itself; here such a word becomes the
  // unreadable guard page, so the bad pointers stay bad and nothing good is
  // hit by chance. The client block placed at the start is kept.
  if (input && (inKind == kHeap || inKind == kAtGuard)) {
    const size_t kept = blockKind != kKinds && inLength >= sizeof(uint64_t) ? sizeof(uint64_t) : 0;
    const uint64_t guard = reinterpret_cast<uint64_t>(world.guarded.Guard());
    for (size_t i = kept; i + sizeof(uint64_t) <= inLength; ++i) {
      uint64_t word;
      std::memcpy(&word, input + i, sizeof word);
      if (word && platform::wdm::IsReadableUserMemory(reinterpret_cast<const void*>(word), 1))
        std::memcpy(input + i, &guard, sizeof guard);
    }
  }

  DWORD returned = 0xFFFFFFFF;
  const BOOL ok = DeviceIoControl(client.Device(), code, input, static_cast<DWORD>(inLength), output,
                                  static_cast<DWORD>(outLength), &returned, nullptr);
  if (ok) FUZZ_CHECK(returned <= outLength);
  if (outKind == kHeap)
    for (size_t i = outLength; i < outHeap.size(); ++i) FUZZ_CHECK(outHeap[i] == kCanary);
  for (size_t i = 0; i < kMaxBuffer; ++i) FUZZ_CHECK(world.pool[i] == kCanary);
  client.Close();

  // The device still serves a well-behaved client.
  UserClient good;
  FUZZ_CHECK(good.Attach() == 1);
  BOOL served = FALSE;
  FUZZ_CHECK(good.Send(3, 0, kDriverApiVersion, &served) == 0 && served);  // 0: the versions match
  return 0;
}

// The simulated service host on the wire, as a client program speaks to
// it: raw records through DeviceIoControl on its control device, with the
// family's interfaces plugged into the simulated USB bus and pulled again;
// and the interfaces' quadlet memory behind the six methods.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "hardware/servicehost/PennaplexServiceHost.h"
#include "hardware/servicehost/PennaplexServiceHostBench.h"
#include "hardware/usb/PennaplexUnit.h"
#include "platform/wdm/ke.h"
#include "platform/win32/clock.h"
#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "platform/win32/sync.h"

namespace {

using hardware::PennaplexServiceHost;
using hardware::PennaplexUnit;

constexpr DWORD Code(uint32_t n) { return 0x00220003u | (0x2000u + 4 * n); }

template <typename T>
void Put(uint8_t* at, T v) {
  std::memcpy(at, &v, sizeof v);
}
template <typename T>
T Get(const uint8_t* at) {
  T v;
  std::memcpy(&v, at, sizeof v);
  return v;
}

class ServiceHostWire : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fBench.Booted());
    fDevice = CreateFileW(u"\\\\.\\ZARNPennaplexServiceHost", 0, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED,
                          nullptr);
    ASSERT_NE(fDevice, INVALID_HANDLE_VALUE);
  }
  void TearDown() override {
    if (fDevice != INVALID_HANDLE_VALUE) CloseHandle(fDevice);
  }
  // 0 or the request's Windows error.
  DWORD Request(uint32_t n, void* record, DWORD size) {
    DWORD bytes = 0;
    return DeviceIoControl(fDevice, Code(n), record, size, nullptr, 0, &bytes, nullptr) ? 0 : GetLastError();
  }
  std::vector<uint32_t> Find(const char* name, uint32_t capacity, uint32_t* count) {
    alignas(8) uint8_t block[144] = {};
    std::strncpy(reinterpret_cast<char*>(block), name, 128);
    std::vector<uint32_t> ids(capacity);
    Put<uint32_t>(block + 128, capacity);
    Put<uint64_t>(block + 136, capacity ? reinterpret_cast<uint64_t>(ids.data()) : 0);
    EXPECT_EQ(Request(2, block, sizeof block), 0u);
    *count = Get<uint32_t>(block + 132);
    return ids;
  }
  uint32_t OpenClient(uint32_t service, uint32_t tag = PennaplexServiceHost::kAudioUserClientType,
                      DWORD* error = nullptr) {
    uint32_t block[3] = {service, tag, 0};
    const DWORD e = Request(3, block, sizeof block);
    if (error) *error = e;
    return block[2];
  }
  DWORD Call(uint32_t connection, uint32_t selector, const void* in, uint32_t inSize, void* out, uint32_t outSize) {
    alignas(8) uint8_t block[32] = {};
    Put<uint32_t>(block, connection);
    Put<uint32_t>(block + 4, selector);
    Put<uint32_t>(block + 8, inSize);
    Put<uint32_t>(block + 12, outSize);
    Put<uint64_t>(block + 16, reinterpret_cast<uint64_t>(in));
    Put<uint64_t>(block + 24, reinterpret_cast<uint64_t>(out));
    return Request(5, block, sizeof block);
  }

  hardware::PennaplexServiceHostBench fBench;
  HANDLE fDevice = INVALID_HANDLE_VALUE;
};

TEST_F(ServiceHostWire, FindsOneServicePerPluggedInterfaceInTwoPasses) {
  uint32_t count = 99;
  Find(PennaplexServiceHost::kServiceClass, 0, &count);
  EXPECT_EQ(count, 0u);
  const uint32_t first = fBench.Plug(50, 0x1111);
  fBench.Plug(73, 0x2222);
  Find(PennaplexServiceHost::kServiceClass, 0, &count);
  ASSERT_EQ(count, 2u);
  auto ids = Find(PennaplexServiceHost::kServiceClass, 2, &count);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(ids, fBench.Host().ServiceIds());
  EXPECT_EQ(fBench.Host().UnitOf(ids[0])->Serial(), 0x1111u);
  // A smaller array gets no more than it holds.
  ids = Find(PennaplexServiceHost::kServiceClass, 1, &count);
  EXPECT_EQ(count, 1u);
  Find("com_zarn_driver_Other", 0, &count);
  EXPECT_EQ(count, 0u);
  ASSERT_TRUE(fBench.Pull(first));
  Find(PennaplexServiceHost::kServiceClass, 0, &count);
  EXPECT_EQ(count, 1u);
}

TEST_F(ServiceHostWire, MethodsReachTheInterfaceAndBadAddressesFailTheRequest) {
  const uint32_t slot = fBench.Plug(73, 0xABCD, 0x160002);
  uint32_t count = 0;
  const uint32_t service = Find(PennaplexServiceHost::kServiceClass, 1, &count).at(0);
  DWORD error = 0;
  OpenClient(service, 0x1234, &error);
  EXPECT_NE(error, 0u) << "another user-client type is refused";
  OpenClient(service + 100, PennaplexServiceHost::kAudioUserClientType, &error);
  EXPECT_NE(error, 0u) << "an unknown service is refused";
  const uint32_t connection = OpenClient(service);
  ASSERT_NE(connection, 0u);

  uint32_t in[11] = {0};
  uint32_t out[9] = {};
  ASSERT_EQ(Call(connection, 0, in, 4, out, 8), 0u);
  EXPECT_EQ(out[0], 0u);
  EXPECT_EQ(out[1], 0x160002u) << "quadlet 0 is the firmware version";
  in[0] = 4;
  ASSERT_EQ(Call(connection, 5, in, 4, out, 8), 0u);
  EXPECT_EQ(out[1], 73u) << "method 5 argument 4 answers the model code";
  in[0] = 0;
  ASSERT_EQ(Call(connection, 5, in, 4, out, 8), 0u);
  EXPECT_EQ(out[1], 0xABCDu) << "method 5 argument 0 answers the serial";

  // Flash is written only in update mode.
  in[0] = PennaplexUnit::kFlashBase;
  in[1] = 0x11223344;
  ASSERT_EQ(Call(connection, 1, in, 8, out, 4), 0u);
  EXPECT_EQ(out[0], 1u);
  fBench.Unit(slot)->FailMethod(0, 1);
  in[0] = 0;
  ASSERT_EQ(Call(connection, 0, in, 4, out, 8), 0u);
  EXPECT_EQ(out[0], 1u) << "a made failure answers status 1";

  // Kernel and unmapped addresses fail the request; nothing crashes.
  EXPECT_NE(Call(connection, 0, in, 4, reinterpret_cast<void*>(uintptr_t{8}), 8), 0u);
  EXPECT_NE(Request(5, reinterpret_cast<void*>(uintptr_t{16}), 32), 0u);
  EXPECT_NE(Call(connection, 0, in, 4, out, 4), 0u) << "a response buffer too small for the method";
  uint32_t id = connection;
  EXPECT_EQ(Request(4, &id, 4), 0u);
  EXPECT_NE(Call(connection, 0, in, 4, out, 8), 0u) << "a closed connection";
  EXPECT_NE(Request(4, &id, 4), 0u);
}

TEST_F(ServiceHostWire, ArrivalsRemovalsAndMethodResultsReachTheRing) {
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  alignas(8) uint32_t control[3] = {0, 0, 4096};
  alignas(64) static uint8_t ring[4096];
  std::memset(ring, 0, sizeof ring);
  alignas(8) uint8_t block[40] = {};
  Put<uint64_t>(block, reinterpret_cast<uint64_t>(event));
  Put<uint32_t>(block + 8, 1);
  Put<uint32_t>(block + 12, 64);
  Put<uint32_t>(block + 16, 64);
  Put<uint64_t>(block + 24, reinterpret_cast<uint64_t>(control));
  Put<uint64_t>(block + 32, reinterpret_cast<uint64_t>(ring));
  ASSERT_EQ(Request(1, block, sizeof block), 0u);

  const uint32_t slot = fBench.Plug(50, 7);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  ASSERT_EQ(__atomic_load_n(&control[0], __ATOMIC_ACQUIRE), 64u);
  EXPECT_EQ(Get<uint32_t>(ring), 0u);
  EXPECT_EQ(Get<uint32_t>(ring + 4), 4u);
  EXPECT_EQ(Get<uint32_t>(ring + 8), 1u) << "one service present";

  uint32_t count = 0;
  const uint32_t connection = OpenClient(Find(PennaplexServiceHost::kServiceClass, 1, &count).at(0));
  const uint32_t args[2] = {6, 48000};
  uint32_t status = 9;
  ASSERT_EQ(Call(connection, 4, args, 8, &status, 4), 0u);
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(fBench.Unit(slot)->Property(6), 48000u);
  ASSERT_EQ(control[0], 128u);
  EXPECT_EQ(Get<uint32_t>(ring + 64), 2u);
  EXPECT_EQ(Get<uint32_t>(ring + 68), 12u);
  EXPECT_EQ(Get<uint32_t>(ring + 72), connection);
  EXPECT_EQ(Get<uint32_t>(ring + 76), 6u);
  EXPECT_EQ(Get<uint32_t>(ring + 80), 48000u);

  ASSERT_TRUE(fBench.Pull(slot));
  ASSERT_EQ(control[0], 192u);
  EXPECT_EQ(Get<uint32_t>(ring + 128), 1u);
  EXPECT_EQ(Get<uint32_t>(ring + 132), 4u);
  EXPECT_EQ(Get<uint32_t>(ring + 136), 0u) << "no service left";
  // A full ring takes nothing more: the reader is at 0, the writer stops
  // one message short of it.
  for (int i = 0; i < 70; ++i) fBench.Host().Broadcast(5, 5, {});
  EXPECT_EQ(control[0], 4096u - 64u);
  CloseHandle(fDevice);
  fDevice = INVALID_HANDLE_VALUE;
  CloseHandle(event);
  EXPECT_EQ(fBench.Unload(), "") << "the closed handle's port let the client's pages go";
}

// Method 6 takes a connection's double buffers only with a record that
// describes the interface's channels, one block that holds them, an event
// of the caller and two words on one page; while the audio runs, a period
// of the buffer's frames at the rate hands a half over on the machine
// clock: the input signal written into it, the outputs of the other half
// taken, the index and sample position written, the event set.
TEST_F(ServiceHostWire, BufferRegistrationsStreamOnTheClockAndBadRecordsAreRefused) {
  constexpr uint32_t kFrames = 96;
  constexpr uint32_t kChannels = 6;
  const uint32_t slot = fBench.Plug(50, 0x5050);
  auto unit = fBench.Unit(slot);
  unit->SetInputSine(0, 1000, -6.0206);
  uint32_t count = 0;
  const uint32_t connection = OpenClient(Find(PennaplexServiceHost::kServiceClass, 1, &count).at(0));
  ASSERT_NE(connection, 0u);
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  std::vector<int32_t> block(kChannels * kFrames * 2);
  struct alignas(64) Words {
    uint32_t index = 7;
    uint32_t pad = 0;
    uint64_t position = 0;
  } words;
  static uint8_t farAway[3 * 4096];
  const auto good = [&] {
    std::vector<uint8_t> record(48);
    Put<uint64_t>(record.data(), reinterpret_cast<uint64_t>(event));
    Put<uint32_t>(record.data() + 8, 4);
    Put<uint32_t>(record.data() + 12, 2);
    Put<uint32_t>(record.data() + 16, kFrames * 8);
    Put<uint32_t>(record.data() + 20, kChannels * kFrames * 8);
    Put<uint64_t>(record.data() + 24, reinterpret_cast<uint64_t>(block.data()));
    Put<uint64_t>(record.data() + 32, reinterpret_cast<uint64_t>(&words.index));
    Put<uint64_t>(record.data() + 40, reinterpret_cast<uint64_t>(&words.position));
    return record;
  };
  const auto registerWith = [&](const std::vector<uint8_t>& record, uint32_t size = 48) {
    uint32_t status = 9;
    EXPECT_EQ(Call(connection, 6, record.data(), size, &status, 4), 0u);
    return status;
  };
  const struct {
    const char* what;
    size_t at;
    uint64_t value;
    bool wide;
  } bad[] = {
      {"another input count", 8, 6, false},
      {"another output count", 12, 8, false},
      {"bytes per channel not whole frames", 16, kFrames * 8 + 4, false},
      {"no bytes per channel", 16, 0, false},
      {"a total that is not the channels' bytes", 20, kChannels * kFrames * 8 - 8, false},
      {"no event of the caller", 0, 0xDEAD0, true},
      {"an unmapped block", 24, 8, true},
      {"words pages apart", 40, reinterpret_cast<uint64_t>(farAway) + 2 * 4096, true},
  };
  for (const auto& b : bad) {
    std::vector<uint8_t> record = good();
    if (b.wide) Put<uint64_t>(record.data() + b.at, b.value);
    else Put<uint32_t>(record.data() + b.at, static_cast<uint32_t>(b.value));
    EXPECT_EQ(registerWith(record), 1u) << b.what;
    EXPECT_EQ(fBench.Host().BufferRegistrations(), 0u) << b.what;
  }
  uint32_t status = 9;
  EXPECT_NE(Call(connection, 6, good().data(), 40, &status, 4), 0u) << "a short record fails the request";
  EXPECT_EQ(Call(connection, 7, nullptr, 0, &status, 4), 0u);
  EXPECT_EQ(status, 1u) << "nothing to unregister";

  ASSERT_EQ(registerWith(good()), 0u);
  EXPECT_EQ(fBench.Host().BufferRegistrations(), 1u);
  EXPECT_EQ(registerWith(good()), 1u) << "a connection registers once";
  EXPECT_EQ(fBench.Host().LastBufferRegistration(), good());
  // What the client plays into output 0's first half before the first period.
  int32_t* output0 = block.data() + 4 * kFrames * 2;
  for (uint32_t k = 0; k < kFrames; ++k) output0[k] = static_cast<int32_t>(0x1000 + k);

  platform::Clock::SetManual(true);
  for (int ms = 0; ms < 10; ++ms) platform::wdm::AdvanceAndSettle(platform::kTicksPerMillisecond);
  EXPECT_EQ(fBench.Host().Periods(connection), 0u) << "no period while the audio is off";
  EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  const uint32_t running[2] = {5, 1};
  ASSERT_EQ(Call(connection, 4, running, 8, &status, 4), 0u);
  for (int ms = 0; ms < 20 && fBench.Host().Periods(connection) < 2; ++ms)
    platform::wdm::AdvanceAndSettle(platform::kTicksPerMillisecond);
  ASSERT_EQ(fBench.Host().Periods(connection), 2u);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  EXPECT_EQ(__atomic_load_n(&words.index, __ATOMIC_ACQUIRE), 1u) << "the second period hands half 1 over";
  EXPECT_EQ(__atomic_load_n(&words.position, __ATOMIC_ACQUIRE), 2u * kFrames);
  // Input 0 carries the sine in order, half 0 then half 1; input 1 is silent.
  for (uint32_t n = 0; n < 2 * kFrames; ++n) ASSERT_EQ(block[n], unit->InputSample(0, n, 48000)) << n;
  EXPECT_GT(block[12], 0x3F000000) << "a quarter cycle in: the sine's peak";
  for (uint32_t n = 0; n < 2 * kFrames; ++n) ASSERT_EQ(block[2 * kFrames + n], 0) << n;
  const std::vector<int32_t> captured = unit->Captured(0);
  ASSERT_EQ(captured.size(), kFrames) << "the second period took the half the client filled first";
  EXPECT_TRUE(std::equal(captured.begin(), captured.end(), output0));
  platform::Clock::SetManual(false);

  ASSERT_EQ(Call(connection, 7, nullptr, 0, &status, 4), 0u);
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(fBench.Host().BufferRegistrations(), 0u);
  // A closed connection takes its registration with it.
  ASSERT_EQ(registerWith(good()), 0u);
  uint32_t id = connection;
  EXPECT_EQ(Request(4, &id, 4), 0u);
  EXPECT_EQ(fBench.Host().BufferRegistrations(), 0u);
  CloseHandle(event);
}

TEST(PennaplexUnitMemory, BlocksStridesFlashAndRefusals) {
  PennaplexUnit unit("Pennaplex", {}, 1, 50, 0x55, 0x150001);
  auto call = [&](uint32_t selector, std::vector<uint32_t> in, uint32_t* out) {
    in.resize(11);
    std::memset(out, 0, 36);
    EXPECT_TRUE(unit.CallMethod(selector, reinterpret_cast<uint8_t*>(in.data()), PennaplexUnit::RequestBytes(selector),
                                reinterpret_cast<uint8_t*>(out), PennaplexUnit::ResponseBytes(selector)));
    return out[0];
  };
  uint32_t out[9];
  // Four DSP words with stride 1 are four consecutive parameters.
  EXPECT_EQ(call(3, {0xF0000010, 1, 4, 10, 11, 12, 13}, out), 0u);
  EXPECT_EQ(unit.Quadlet(0xF0000013), 13u);
  // Quadlet addressing steps 4 bytes per stride.
  EXPECT_EQ(call(3, {0x30000000, 2, 2, 7, 8}, out), 0u);
  EXPECT_EQ(unit.Quadlet(0x30000008), 8u);
  EXPECT_EQ(call(2, {0, 0x30000000, 2, 2}, out), 0u);
  EXPECT_EQ(out[1], 7u);
  EXPECT_EQ(out[2], 8u);
  EXPECT_EQ(call(2, {1, 0x30000000, 1, 4}, out), 1u) << "mode 1 reads exactly eight";
  EXPECT_EQ(call(2, {0, 0x30000000, 1, 9}, out), 1u) << "at most eight";
  EXPECT_EQ(call(0, {0x20000000}, out), 1u) << "outside the map";
  EXPECT_EQ(call(1, {4, 9}, out), 1u) << "the serial register is read-only";
  EXPECT_EQ(call(1, {0x50002000, 0x00160000}, out), 1u) << "flash outside update mode";
  EXPECT_EQ(call(1, {0xB1C, 0x10000}, out), 0u);
  EXPECT_EQ(call(1, {0x50002000, 0x00160000}, out), 0u);
  EXPECT_EQ(call(1, {0xB1C, 0}, out), 0u);
  EXPECT_EQ(unit.Quadlet(0), 0x160000u) << "leaving update mode runs the written image";
  EXPECT_FALSE(unit.CallMethod(0, nullptr, 0, reinterpret_cast<uint8_t*>(out), 8)) << "a request too short";
}

TEST(PennaplexUnitMemory, MeterWordsMethodLogAndDelayedFailures) {
  PennaplexUnit unit("Pennaplex", {}, 1, 73, 0x55, 0x160001);
  auto call = [&](uint32_t selector, std::vector<uint32_t> in, uint32_t* out) {
    in.resize(11);
    std::memset(out, 0, 36);
    EXPECT_TRUE(unit.CallMethod(selector, reinterpret_cast<uint8_t*>(in.data()), PennaplexUnit::RequestBytes(selector),
                                reinterpret_cast<uint8_t*>(out), PennaplexUnit::ResponseBytes(selector)));
    return out[0];
  };
  uint32_t out[9];
  // A DSP parameter's meter word: read only, apart from the parameter.
  unit.SetQuadlet(0xF0C0006D, 0x12345678);
  EXPECT_EQ(call(0, {0xF0C0006D}, out), 0u);
  EXPECT_EQ(out[1], 0x12345678u);
  EXPECT_EQ(call(1, {0xF0C0006D, 1}, out), 1u) << "the DSP's own levels";
  EXPECT_EQ(call(0, {0xF0D00000}, out), 1u) << "beyond the meter words";
  EXPECT_EQ(call(2, {1, 0xF0C0006D, 4, 8}, out), 0u) << "a fixed-size read of eight meters four apart";
  EXPECT_EQ(out[1], 0x12345678u);
  EXPECT_EQ(unit.Quadlet(0xF000006D), 0u);

  const auto log = unit.MethodLog();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[1], (PennaplexUnit::MethodCall{1, {0xF0C0006D, 1}, 1}));
  EXPECT_EQ(log[3], (PennaplexUnit::MethodCall{2, {1, 0xF0C0006D, 4, 8}, 0}));
  unit.ClearMethodLog();
  EXPECT_TRUE(unit.MethodLog().empty());

  // Two calls answered, then one refused, then answered again.
  unit.FailMethod(1, 1, 2);
  EXPECT_EQ(call(1, {0x30000000, 1}, out), 0u);
  EXPECT_EQ(call(1, {0x30000000, 2}, out), 0u);
  EXPECT_EQ(call(1, {0x30000000, 3}, out), 1u);
  EXPECT_EQ(call(1, {0x30000000, 4}, out), 0u);
  EXPECT_EQ(unit.Quadlet(0x30000000), 4u);

  // The log keeps only the newest calls.
  for (size_t k = 0; k < PennaplexUnit::kMethodLogLimit + 3; ++k) call(0, {uint32_t(4 * (k % 1000))}, out);
  const auto kept = unit.MethodLog();
  ASSERT_EQ(kept.size(), PennaplexUnit::kMethodLogLimit);
  EXPECT_EQ(kept.back().fWords[0], uint32_t(4 * ((PennaplexUnit::kMethodLogLimit + 2) % 1000)));
}

}  // namespace

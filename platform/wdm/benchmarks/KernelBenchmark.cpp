// Cost of the kernel layer's hot paths: one program request through the
// I/O manager to a driver and back, the probes a driver makes on client
// memory, pool, spin locks and event signalling.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../tests/EchoDriver.h"
#include "platform/wdm/Machine.h"
#include "platform/win32/files.h"
#include "platform/win32/handles.h"
#include "platform/win32/machine_root.h"

namespace {

void UseTemporaryRoot() {
  static bool done = false;
  if (done) return;
  done = true;
  std::string pattern = std::filesystem::temp_directory_path().string() + "/zarn-bench-XXXXXX";
  if (mkdtemp(pattern.data())) platform::SetMachineRoot(pattern);
}

// A program's METHOD_NEITHER request: handle lookup, IRP, dispatch with the
// driver's probes of both buffers, completion, status back.
void DeviceIoControlRoundTrip(benchmark::State& state) {
  UseTemporaryRoot();
  auto machine = std::make_unique<platform::wdm::Machine>();
  machine->RegisterDriver(u"ZarnEcho", echo::DriverEntry);
  if (!NT_SUCCESS(machine->LoadDriver(u"ZarnEcho"))) {
    state.SkipWithError("echo driver did not load");
    return;
  }
  HANDLE h = CreateFileW(u"\\\\.\\ZarnEcho", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  std::vector<char> in(static_cast<size_t>(state.range(0)), 'x'), out(in.size());
  DWORD bytes = 0;
  for (auto _ : state) {
    if (!DeviceIoControl(h, echo::kIoctlNeitherCopy, in.data(), static_cast<DWORD>(in.size()), out.data(),
                         static_cast<DWORD>(out.size()), &bytes, nullptr)) {
      state.SkipWithError("request failed");
      break;
    }
    benchmark::DoNotOptimize(bytes);
  }
  CloseHandle(h);
  echo::TakeLog();  // the driver logs each request; keep its log small
  machine.reset();
}
BENCHMARK(DeviceIoControlRoundTrip)->Arg(4)->Arg(302)->Arg(4096);

void ProbeForWriteUserBuffer(benchmark::State& state) {
  std::vector<char> buffer(static_cast<size_t>(state.range(0)));
  for (auto _ : state) ProbeForWrite(buffer.data(), buffer.size(), 1);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(ProbeForWriteUserBuffer)->Arg(4)->Arg(96)->Arg(309264);

void ProbeForReadUserBuffer(benchmark::State& state) {
  std::vector<char> buffer(static_cast<size_t>(state.range(0)));
  for (auto _ : state) ProbeForRead(buffer.data(), buffer.size(), 1);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(ProbeForReadUserBuffer)->Arg(4)->Arg(96)->Arg(309264);

void PoolAllocateAndFree(benchmark::State& state) {
  const ULONG tag = ZARN_POOL_TAG("Bnch");
  for (auto _ : state) {
    void* p = ExAllocatePoolWithTag(NonPagedPool, static_cast<SIZE_T>(state.range(0)), tag);
    benchmark::DoNotOptimize(p);
    ExFreePoolWithTag(p, tag);
  }
}
BENCHMARK(PoolAllocateAndFree)->Arg(96)->Arg(309264);

void SpinLockAcquireRelease(benchmark::State& state) {
  KSPIN_LOCK lock;
  KeInitializeSpinLock(&lock);
  for (auto _ : state) {
    KIRQL old;
    KeAcquireSpinLock(&lock, &old);
    KeReleaseSpinLock(&lock, old);
  }
}
BENCHMARK(SpinLockAcquireRelease);

void SetEventAndPoll(benchmark::State& state) {
  KEVENT event;
  KeInitializeEvent(&event, SynchronizationEvent, FALSE);
  LARGE_INTEGER poll;
  poll.QuadPart = 0;
  for (auto _ : state) {
    KeSetEvent(&event, IO_SOUND_INCREMENT, FALSE);
    benchmark::DoNotOptimize(KeWaitForSingleObject(&event, Executive, KernelMode, FALSE, &poll));
  }
}
BENCHMARK(SetEventAndPoll);

}  // namespace

// Parallel frame work: the channels of a frame on the system thread pool
// and the calling thread.
#include "video/codec/ChannelProcessor.h"

#include <atomic>
#include <cstdint>

#include "platform/win32/handles.h"
#include "platform/win32/sync.h"
#include "platform/win32/threadpool.h"
#include "video/codec/CodecCpu.h"
#include "video/codec/src/CountdownEvent.h"

namespace {

std::atomic<int> gFailedCreations{0};

constexpr int kMaxWorkers = 5;

struct ChannelWorkItem {
  ChannelProcessor* processor = nullptr;
  std::unique_ptr<ChannelProcessor::State> state;
  uint32_t mask = 0;
  CountdownEvent* countdown = nullptr;
};

void RunMask(ChannelProcessor* processor, ChannelProcessor::State* state, uint32_t mask) {
  for (int channel = 0; mask != 0; ++channel, mask >>= 1)
    if (mask & 1) processor->ProcessChannel(state, channel);
}

DWORD WINAPI RunWorkItem(LPVOID parameter) {
  auto* item = static_cast<ChannelWorkItem*>(parameter);
  RunMask(item->processor, item->state.get(), item->mask);
  // The item lives on the caller's stack: nothing of it may be touched
  // after the signal.
  item->countdown->Signal();
  return 0;
}

}  // namespace

CountdownEvent::CountdownEvent(LONG count) : fCount(count) {
  if (count <= 1) return;
  int failures = gFailedCreations.load();
  while (failures > 0 && !gFailedCreations.compare_exchange_weak(failures, failures - 1)) {
  }
  if (failures > 0) return;
  fEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

CountdownEvent::~CountdownEvent() { Close(); }

void CountdownEvent::Signal() {
  if (InterlockedDecrement(&fCount) == 0 && fEvent) SetEvent(fEvent);
}

void CountdownEvent::Wait() {
  if (!fEvent) return;
  if (InterlockedDecrement(&fCount) != 0) WaitForSingleObject(fEvent, INFINITE);
}

void CountdownEvent::Close() {
  if (fEvent) CloseHandle(fEvent);
  fEvent = nullptr;
}

void CountdownEvent::FailNextCreations(int count) { gFailedCreations = count > 0 ? count : 0; }

ChannelProcessor::State::~State() = default;
ChannelProcessor::~ChannelProcessor() = default;

void ChannelProcessor::RunChannels(int n) {
  if (n <= 0) return;
  if (n > 32) n = 32;
  uint32_t pending = n == 32 ? 0xFFFFFFFFu : (1u << n) - 1;
  const int processors = CodecCpu::ProcessorCount();
  int workers = (n < processors ? n : processors) - 1;
  if (workers > kMaxWorkers) workers = kMaxWorkers;
  if (workers < 0) workers = 0;
  const int perGroup = (n + workers) / (workers + 1);
  const int groups = (perGroup + n - 1) / perGroup;

  CountdownEvent countdown(groups);
  ChannelWorkItem items[kMaxWorkers];
  // Without the event the wait could not hold the caller while pool threads
  // still use the items on this stack: then the caller runs every channel.
  if (countdown.Usable()) {
    int first = 0;
    for (int g = 0; g < groups - 1; ++g) {
      const int last = first + perGroup < n ? first + perGroup : n;
      const uint32_t mask = static_cast<uint32_t>((uint64_t{1} << last) - (uint64_t{1} << first));
      ChannelWorkItem& item = items[g];
      item.processor = this;
      item.mask = mask;
      item.countdown = &countdown;
      item.state = CreateState();
      if (item.state && QueueUserWorkItem(RunWorkItem, &item, WT_EXECUTELONGFUNCTION))
        pending &= ~mask;
      else
        countdown.Signal();  // on the item's behalf: its channels stay with the caller
      first = last;
    }
  }
  // Without a state of its own the caller has nothing to work with: its
  // channels are skipped, as a frame the codec cannot handle is.
  std::unique_ptr<State> own = CreateState();
  if (own) RunMask(this, own.get(), pending);
  countdown.Wait();
  own.reset();
  countdown.Close();
}

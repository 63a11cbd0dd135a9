#include "mixer/Source/Device/usb/dsp/QuadletTransfers.h"

#include <algorithm>
#include <numeric>

#include "mixer/Source/Device/usb/PennaplexServiceClient.h"
#include "mixer/Source/Device/usb/dsp/ParamWriteList.h"

namespace Pennaplex {

bool IsFlashAddress(uint32_t address) { return (address >> 16) == 0x5000; }

void SortWriteList(const ParamWriteList& in, ParamWriteList& out) {
  // A stable sort by address keeps the pairs of one address in list order,
  // so the last of them is the one kept.
  std::vector<size_t> order(in.Size());
  std::iota(order.begin(), order.end(), size_t(0));
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return in.fAddresses[a] < in.fAddresses[b]; });
  ParamWriteList sorted;
  sorted.fAddresses.reserve(order.size());
  sorted.fValues.reserve(order.size());
  for (size_t k = 0; k < order.size(); ++k) {
    const size_t i = order[k];
    if (k + 1 < order.size() && in.fAddresses[order[k + 1]] == in.fAddresses[i]) continue;
    sorted.Add(in.fAddresses[i], in.fValues[i]);
  }
  out = std::move(sorted);
}

std::vector<QuadletRun> GroupQuadletRuns(const ParamWriteList& sorted, bool dspMode) {
  std::vector<QuadletRun> runs;
  const std::vector<uint32_t>& a = sorted.fAddresses;
  size_t i = 0;
  while (i < a.size()) {
    QuadletRun run{a[i], 1, 1};
    uint32_t last = a[i];
    uint32_t stride = 0;
    if (a[i] >= kRegisterLimit) {
      while (run.fCount < kMaxRunLength && i + run.fCount < a.size()) {
        const uint32_t next = a[i + run.fCount];
        if (next < kRegisterLimit) break;
        const uint32_t d = next - last;
        if (dspMode ? (d < 1 || d > 255) : d != 4) break;
        if (run.fCount > 1 && d != stride) break;
        stride = d;
        last = next;
        ++run.fCount;
      }
    }
    if (dspMode && run.fCount > 1) run.fStride = stride;
    runs.push_back(run);
    i += run.fCount;
  }
  return runs;
}

bool WriteQuadletRuns(const ParamWriteList& sorted, PennaplexServiceClient* client, bool dspMode) {
  if (!client) return false;
  // Flash is left out before grouping: a run must not carry a flash word in
  // among others.
  ParamWriteList writable;
  bool all = true;
  for (size_t k = 0; k < sorted.Size(); ++k) {
    if (IsFlashAddress(sorted.fAddresses[k])) {
      all = false;
      continue;
    }
    writable.Add(sorted.fAddresses[k], sorted.fValues[k]);
  }
  size_t next = 0;
  for (const QuadletRun& run : GroupQuadletRuns(writable, dspMode)) {
    const uint32_t* values = writable.fValues.data() + next;
    const bool done = run.fCount == 1 ? client->WriteQuadlet(run.fFirst, values[0])
                                      : client->WriteQuadlets(run.fFirst, run.fStride, run.fCount, values);
    all = all && done;
    next += run.fCount;
  }
  return all;
}

}  // namespace Pennaplex

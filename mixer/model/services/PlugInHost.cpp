#include "mixer/model/services/PlugInHost.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "framework/core/UString.h"

namespace {

PlugInHost::Entry MakeEntry(uint32_t host, const SurfaceAddress& address) {
  PlugInHost::Entry entry;
  std::memset(&entry, 0, sizeof entry);
  entry.fHost = host;
  entry.fSurfaceKind = address.fSurfaceKind;
  entry.fParameterBit = address.fParameterBit;
  entry.fMix = address.fMix;
  entry.fChannel = address.fChannel;
  return entry;
}

// The display value truncated to an unsigned integer; values the type cannot
// hold (NaN, negatives, beyond 2^32) are clamped instead of being undefined.
uint32_t TruncatedDisplay(float display) {
  if (!(display > 0.0f)) return 0;
  if (display >= 4294967296.0f) return std::numeric_limits<uint32_t>::max();
  return uint32_t(display);
}

}  // namespace

void PlugInHost::QueueValueChange(const SurfaceAddress& address, float display) {
  Entry entry = MakeEntry(fHostNumber, address);
  entry.fValue = TruncatedDisplay(display);
  fQueue.push_back(entry);
}

void PlugInHost::QueueTextChange(const SurfaceAddress& address, const UString& text) {
  Entry entry = MakeEntry(fHostNumber, address);
  const std::string bytes = text.ToBytes(UString::kASCII, '?');
  std::memcpy(entry.fText, bytes.data(), std::min(bytes.size(), sizeof entry.fText));
  fQueue.push_back(entry);
}

std::vector<PlugInHost::Entry> PlugInHost::TakeQueue() {
  std::vector<Entry> queue;
  queue.swap(fQueue);
  return queue;
}

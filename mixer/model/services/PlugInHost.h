// The control-surface host as the parameter model calls it: changes of mapped
// Values are queued for the control-surface plug-ins, which receive the queue
// on the next device tick. Stand-in for the console shell's host until the
// shell lands: it keeps the queue, and its owner takes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "mixer/model/values/SurfaceAddress.h"

class UString;

class PlugInHost {
 public:
  // One queued change, 88 bytes as the plug-ins receive it.
  struct Entry {
    uint32_t fHost;     // the host's number
    int32_t fSurfaceKind;
    int32_t fParameterBit;
    int32_t fMix;
    int32_t fChannel;
    uint32_t fValue;    // the display value, truncated
    char fText[64];     // one byte per character, zero-filled, unterminated when full
  };
  static_assert(sizeof(Entry) == 88);

  explicit PlugInHost(uint32_t hostNumber = 0) : fHostNumber(hostNumber) {}
  virtual ~PlugInHost() = default;

  virtual void QueueValueChange(const SurfaceAddress& address, float display);
  virtual void QueueTextChange(const SurfaceAddress& address, const UString& text);

  // The device tick's two calls: with no plug-ins to deliver to, the queue
  // is emptied; there is nothing to let run and no edit to commit.
  void DeliverQueue() { fQueue.clear(); }
  void Idle() {}

  // Hands the queue over and empties it.
  std::vector<Entry> TakeQueue();
  size_t QueuedCount() const { return fQueue.size(); }

 private:
  uint32_t fHostNumber;
  std::vector<Entry> fQueue;
};

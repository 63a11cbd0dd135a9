#include "drivers/interface/shell/MessageQueue.h"

#include <cstring>

MessageQueue::~MessageQueue() { FreeNodes(); }

void MessageQueue::FreeNodes() {
  Node* node = fFirst;
  for (uint32_t i = 0; i < fCapacity && node; ++i) {
    Node* next = node->next;
    DriverPool::Free(node);
    node = next;
  }
  fFirst = fLast = fWrite = fRead = nullptr;
  fCapacity = 0;
  fCount = 0;
  fEmpty = true;
}

void MessageQueue::Resize(uint32_t n) {
  FreeNodes();
  for (uint32_t i = 0; i < n; ++i) {
    Node* node = static_cast<Node*>(DriverPool::Allocate(sizeof(Node)));
    if (!node) continue;
    if (fLast) fLast->next = node;
    else fFirst = node;
    fLast = node;
    ++fCapacity;
  }
  if (fLast) fLast->next = fFirst;
  fEmpty = true;
  fRead = fWrite = fFirst;
}

uint32_t MessageQueue::Write(const void* data, uint32_t length, bool overwrite) {
  if (!data || length == 0 || !fFirst) return 0;
  const bool full = !fEmpty && fWrite == fRead;
  if (full) {
    if (!overwrite) return 0;
    fRead = fRead->next;  // the oldest message gives way
  } else {
    ++fCount;
  }
  const uint32_t stored = length < kSlotBytes ? length : kSlotBytes;
  std::memcpy(fWrite->data, data, stored);
  fWrite->length = stored;
  fWrite = fWrite->next;
  fEmpty = false;
  return stored;
}

uint32_t MessageQueue::Read(void* buffer, uint32_t length) {
  if (fEmpty || !fRead) return 0;
  const uint32_t copied = length < fRead->length ? length : fRead->length;
  if (buffer && copied) std::memcpy(buffer, fRead->data, copied);
  --fCount;
  fRead = fRead->next;
  if (fRead == fWrite) fEmpty = true;
  return buffer ? copied : 0;
}

void MessageQueue::Clear() {
  if (fEmpty) return;
  // Every queued message is dropped, also in a full ring, where the read
  // node already stands on the write node.
  fRead = fWrite;
  fCount = 0;
  fEmpty = true;
}

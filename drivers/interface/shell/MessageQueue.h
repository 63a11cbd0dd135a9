// A ring of fixed-size message slots: the driver models with a mixer-message
// port keep the messages they receive in one. It takes no lock; its owner
// serialises access.
#pragma once

#include <cstdint>

#include "drivers/interface/shell/DriverPool.h"

class MessageQueue : public PoolObject {
 public:
  static constexpr uint32_t kSlotBytes = 256;

  MessageQueue() = default;
  virtual ~MessageQueue();
  MessageQueue(const MessageQueue&) = delete;
  MessageQueue& operator=(const MessageQueue&) = delete;

  // Frees every slot and allocates n new ones (a slot that cannot be
  // allocated is left out, so the capacity may end up below n).
  void Resize(uint32_t n);
  // Bytes stored (at most kSlotBytes); 0 when refused.
  uint32_t Write(const void* data, uint32_t length, bool overwrite);
  // Bytes copied of the oldest message; the rest of it is lost.
  uint32_t Read(void* buffer, uint32_t length);
  void Clear();

  uint32_t Capacity() const { return fCapacity; }
  uint32_t Count() const { return fCount; }
  bool IsEmpty() const { return fEmpty; }

 private:
  struct Node {
    Node* next;
    uint32_t length;
    uint8_t data[kSlotBytes];
  };
  void FreeNodes();

  Node* fFirst = nullptr;
  Node* fLast = nullptr;
  Node* fWrite = nullptr;
  Node* fRead = nullptr;
  bool fEmpty = true;
  uint32_t fCapacity = 0;
  uint32_t fCount = 0;
};

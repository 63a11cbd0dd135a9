// The identity query of one link: F0 7E 7F 06 01 F7. A reply of more
// than 11 bytes carries the family (bytes 8 and 9) and the model type
// (bytes 10 and 11), little-endian, for the listener to attach an
// interface; shorter replies and time-outs attach nothing.
#pragma once

#include <cstdint>

#include "drivers/pcicard/LinkTransaction.h"

namespace sl {

class IdentityListener {
 public:
  virtual void AttachInterface(uint32_t link, uint32_t family, uint32_t modelType, const uint8_t* identity,
                               uint32_t length) = 0;

 protected:
  ~IdentityListener() = default;
};

class LinkQuery : public LinkTransaction {
 public:
  static constexpr uint8_t kRequest[6] = {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};

  bool Start(LinkManager* manager, IdentityListener* listener, uint32_t link);
  void OnReply(const uint8_t* message, uint32_t length) override;
  void OnTimeout() override {}

 private:
  IdentityListener* fListener = nullptr;
};

}  // namespace sl

// The PCI video cards of the machine as the PCI video driver's service
// host lists them: one file on the host with its notification ring, the
// services of the card class and each card's model (configuration key 0).
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/win32/types.h"

namespace Orvanta {

class PCIVideoDirectory {
 public:
  struct Card {
    uint32_t service;     // the host's service id
    uint32_t softwareID;  // the model: 1 Sarvex, 2 Gantrel-SDI
  };

  PCIVideoDirectory();
  ~PCIVideoDirectory();
  PCIVideoDirectory(const PCIVideoDirectory&) = delete;
  PCIVideoDirectory& operator=(const PCIVideoDirectory&) = delete;

  bool Open();
  // The cards now; a card whose model cannot be read is left out.
  std::vector<Card> Cards();
  // The service ids of the class now (no model reads).
  std::vector<uint32_t> Services();

 private:
  int32_t Request(uint32_t code, void* record, uint32_t length);
  bool ReadModel(uint32_t service, uint32_t* model);
  void CloseLocked();

  std::recursive_mutex fLock;
  HANDLE fFile = nullptr;
  HANDLE fEvent = nullptr;
  HANDLE fWait = nullptr;
  uint8_t* fMemory = nullptr;
};

}  // namespace Orvanta

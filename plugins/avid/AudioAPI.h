// What the adaptors ask of the FireWire audio driver's audio interface:
// its banks, their selection and the selected channel, and its version
// texts. The console's wrapper of the driver's object answers it.
#pragma once

#include <cstdint>

#include "framework/core/UString.h"

namespace AvidPlugIn {

class AudioAPI {
 public:
  virtual ~AudioAPI() = default;
  virtual bool IsReady() = 0;
  // bank 0-3; direction 1 input, 0 output.
  virtual bool HasBank(int bank, int direction) = 0;
  virtual int32_t SetBanks(uint32_t inputMask, uint32_t outputMask) = 0;
  virtual int32_t GetSelectedChannel() = 0;
  virtual void SetSelectedChannel(int32_t channel, int32_t previous) = 0;
  // 0 the audio driver, 1 the firmware; true when not empty.
  virtual bool GetVersionText(int which, UString& text) = 0;
};

}  // namespace AvidPlugIn

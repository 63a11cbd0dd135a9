// The adaptors' audio interface over the Quiven4 audio driver's control
// object: the banks it exposes and their selection, the phones assignment
// as the selected channel, and its two version texts. Calls are passed on
// with their arguments brought into the ranges the object takes.
#pragma once

#include "plugins/avid/AudioAPI.h"

struct Quiven4AudioControl;

namespace AvidPlugIn {

class Quiven4AudioAPIWin final : public AudioAPI {
 public:
  // Holds a reference of its own on the control.
  explicit Quiven4AudioAPIWin(Quiven4AudioControl* control);
  ~Quiven4AudioAPIWin() override;
  Quiven4AudioAPIWin(const Quiven4AudioAPIWin&) = delete;
  Quiven4AudioAPIWin& operator=(const Quiven4AudioAPIWin&) = delete;

  bool IsReady() override;
  bool HasBank(int bank, int direction) override;
  int32_t SetBanks(uint32_t inputMask, uint32_t outputMask) override;
  int32_t GetSelectedChannel() override;
  void SetSelectedChannel(int32_t channel, int32_t previous) override;
  bool GetVersionText(int which, UString& text) override;

 private:
  Quiven4AudioControl* fControl;
};

}  // namespace AvidPlugIn

#include "plugins/avid/Quiven4AudioAPIWin.h"

#include "videoconsole/audio/Quiven4AudioControl.h"

namespace AvidPlugIn {

namespace {
// Bank types 0-3 are the only ones the object knows.
constexpr uint32_t kBankTypes = 0xF;
}  // namespace

Quiven4AudioAPIWin::Quiven4AudioAPIWin(Quiven4AudioControl* control) : fControl(control) {
  if (fControl) fControl->AddRef();
}

Quiven4AudioAPIWin::~Quiven4AudioAPIWin() {
  if (fControl) fControl->Release();
}

bool Quiven4AudioAPIWin::IsReady() { return fControl != nullptr; }

bool Quiven4AudioAPIWin::HasBank(int bank, int direction) {
  if (!fControl) return false;
  const uint32_t type = bank < 0 || bank > 3 ? 0 : static_cast<uint32_t>(bank);
  uint8_t enabled = 0;
  return fControl->IsBankEnabled(type, direction == 1 ? 1 : 0, &enabled) == 0 && enabled != 0;
}

int32_t Quiven4AudioAPIWin::SetBanks(uint32_t inputMask, uint32_t outputMask) {
  if (!fControl) return 0;
  return static_cast<int32_t>(fControl->SetEnabledBanks(inputMask & kBankTypes, outputMask & kBankTypes));
}

int32_t Quiven4AudioAPIWin::GetSelectedChannel() {
  uint32_t value = 0;
  if (!fControl || fControl->GetPhonesAssign(&value) != 0) return 0;
  return static_cast<int32_t>(value);
}

void Quiven4AudioAPIWin::SetSelectedChannel(int32_t channel, int32_t) {
  if (fControl && channel >= 0) fControl->SetPhonesAssign(static_cast<uint32_t>(channel));
}

bool Quiven4AudioAPIWin::GetVersionText(int which, UString& text) {
  if (!fControl) return false;
  WCHAR buffer[kQuiven4TextCapacity] = {};
  fControl->GetVersionString(which == 1 ? 1 : 0, buffer, kQuiven4TextCapacity);
  buffer[kQuiven4TextCapacity - 1] = 0;
  if (buffer[0] == 0) return false;
  std::u16string value;
  for (const WCHAR* c = buffer; *c; ++c) value.push_back(static_cast<char16_t>(*c));
  text = UString(value);
  return true;
}

}  // namespace AvidPlugIn

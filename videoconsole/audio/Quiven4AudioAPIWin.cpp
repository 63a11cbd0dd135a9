#include "videoconsole/audio/Quiven4AudioAPIWin.h"

#include <algorithm>

namespace Orvanta {

namespace {
// The option lists the object knows are 0-3.
uint32_t OptionOf(uint32_t option) { return std::min<uint32_t>(option, 3); }

// A text of a 64-character buffer, also when the object left it without
// its terminator.
UString TextOf(const WCHAR* buffer) {
  size_t length = 0;
  while (length < kQuiven4TextCapacity && buffer[length] != 0) ++length;
  return UString(buffer, length);
}
}  // namespace

Quiven4AudioAPIWin::Quiven4AudioAPIWin(Quiven4AudioControl* control) : fControl(control) {
  if (fControl) fControl->AddRef();
}

Quiven4AudioAPIWin::~Quiven4AudioAPIWin() {
  Stop();
  if (fControl) fControl->Release();
  fControl = nullptr;
}

std::unique_ptr<Quiven4AudioAPIWin> Quiven4AudioAPIWin::Create() {
  void* object = nullptr;
  if (FAILED(CoCreateInstance(kQuiven4AudioControlClass, nullptr, CLSCTX_INPROC_SERVER, kQuiven4AudioControlClass,
                              &object)) ||
      !object)
    return nullptr;
  auto* unknown = static_cast<IUnknown*>(object);
  void* control = nullptr;
  std::unique_ptr<Quiven4AudioAPIWin> api;
  if (SUCCEEDED(unknown->QueryInterface(kQuiven4AudioControlInterface, &control)) && control) {
    api = std::make_unique<Quiven4AudioAPIWin>(static_cast<Quiven4AudioControl*>(control));
    static_cast<Quiven4AudioControl*>(control)->Release();
  }
  unknown->Release();
  return api;
}

bool Quiven4AudioAPIWin::IsOpen() { return fControl != nullptr; }

bool Quiven4AudioAPIWin::IsBankEnabled(uint32_t bankType, uint32_t direction) {
  if (!fControl) return false;
  uint8_t enabled = 0;
  return fControl->IsBankEnabled(bankType > 3 ? 0 : bankType, direction, &enabled) == 0 && enabled != 0;
}

long Quiven4AudioAPIWin::SetEnabledBanks(uint32_t inputTypes, uint32_t outputTypes) {
  if (!fControl) return false;
  return fControl->SetEnabledBanks(inputTypes & 0xF, outputTypes & 0xF);
}

uint32_t Quiven4AudioAPIWin::GetPhonesAssign() {
  uint32_t value = 0;
  return fControl->GetPhonesAssign(&value) == 0 ? value : 0;
}

long Quiven4AudioAPIWin::SetPhonesAssign(uint32_t value) { return fControl->SetPhonesAssign(value); }

bool Quiven4AudioAPIWin::GetOptionItemName(uint32_t option, uint32_t index, UString& text) {
  WCHAR name[kQuiven4TextCapacity] = {};
  fControl->GetOptionItemName(OptionOf(option), index, name, kQuiven4TextCapacity);
  if (name[0] == 0) return false;
  text = TextOf(name);
  return true;
}

uint32_t Quiven4AudioAPIWin::GetOptionValue(uint32_t option) {
  uint32_t index = 0;
  return fControl->GetOptionValue(OptionOf(option), &index) == 0 ? index : 0;
}

long Quiven4AudioAPIWin::SetOptionValue(uint32_t option, uint32_t index) {
  return fControl->SetOptionValue(OptionOf(option), index);
}

bool Quiven4AudioAPIWin::GetVersionString(uint32_t kind, UString& text) {
  WCHAR buffer[kQuiven4TextCapacity] = {};
  fControl->GetVersionString(kind == 1 ? 1 : 0, buffer, kQuiven4TextCapacity);
  if (buffer[0] == 0) return false;
  text = TextOf(buffer);
  return true;
}

void Quiven4AudioAPIWin::EnableNotifications(size_t count) {
  if (!fControl) return;
  fControl->SetListener(count > 0 ? static_cast<ZARNAsio::Quiven4AudioAPI::Listener*>(this) : nullptr);
}

void Quiven4AudioAPIWin::Notify() {
  // Every notice pushes the one delivery 50 ms further out.
  SetInterval(kCoalesceSeconds);
  Start(true);
}

void Quiven4AudioAPIWin::TimerFired() { TellListeners(); }

}  // namespace Orvanta

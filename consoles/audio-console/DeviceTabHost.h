// What the device page needs of the console's main dialog: its footer line
// and its OK.
#pragma once

namespace audioconsole {

class DeviceTabHost {
 public:
  virtual ~DeviceTabHost() = default;
  // With a text: the footer shows that text; with none, the driver version.
  virtual void ShowDriverVersion(const char16_t* text) = 0;
  // The console's OK button.
  virtual void OnOK() = 0;
};

}  // namespace audioconsole

// The MIDI devices that drivers present, as the multimedia system reaches
// them: they follow the virtual ports in the port lists. A layer that
// knows the drivers (platform/winmm/midi, over the port class's filters)
// installs itself here; without one only the virtual ports exist.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::winmm {

// One open pin of a driver's MIDI device.
class DriverMidiPin {
 public:
  virtual ~DriverMidiPin() = default;
  virtual bool Write(const uint8_t* bytes, size_t length) = 0;
  // Received bytes, up to `room`; 0 when none wait.
  virtual size_t Read(uint8_t* bytes, size_t room) = 0;
  // Waits until bytes arrive or Wake is called.
  virtual void Wait() = 0;
  virtual void Wake() = 0;
};

class DriverMidiDevices {
 public:
  struct Device {
    std::string name;  // the name its driver gave the port
    std::u16string path;
  };
  virtual ~DriverMidiDevices() = default;
  virtual std::vector<Device> Outputs() = 0;
  virtual std::vector<Device> Inputs() = 0;
  virtual std::unique_ptr<DriverMidiPin> Open(const Device& device, bool input) = 0;
};

void SetDriverMidiDevices(std::shared_ptr<DriverMidiDevices> devices);

// From platform/winmm/midi: the port class's MIDI filters as devices.
void UseDriverMidiDevices();

}  // namespace platform::winmm

// What the synchroniser's engine knows of its box: every property reported
// so far, in order of first report, the firmware version and the box's
// numbers on the maker's protocol and on MMC.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "midiconsole/model/GSProperty.h"

class MidiDataDQV {
 public:
  // The stored property with an equal key, or none.
  GSProperty* FindProperty(const std::vector<uint8_t>& key);
  // The same, appending an empty property with this key when there is none.
  GSProperty& FindOrAddProperty(const std::vector<uint8_t>& key);
  // Byte i of a stored property's value; 0 when the property is missing or
  // shorter.
  uint8_t ValueByte(const std::vector<uint8_t>& key, size_t i);
  const std::deque<GSProperty>& Properties() const { return fProperties; }

  uint32_t FirmwareVersion() const { return fFirmwareVersion; }
  uint8_t BoxNumber() const { return fBoxNumber; }
  uint8_t MMCDeviceID() const { return fMMCDeviceID; }

 protected:
  // A deque: a property handed to a listener stays where it is while
  // later reports add more.
  std::deque<GSProperty> fProperties;
  uint32_t fFirmwareVersion = 0;
  uint8_t fBoxNumber = 0;
  uint8_t fMMCDeviceID = 0;
};

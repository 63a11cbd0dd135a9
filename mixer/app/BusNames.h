// The names the user gives to the mix buses of one interface, with a
// default name for every bus that has none. Every core device owns one: it
// asks it for a bus's name when the bus-name parameter is read and hands it
// a new name when one is set. The names live in the preference group of
// the device's unique ID, "_" and "BusNames" (keys "BusName0" ...), so they
// survive restarts and two units of one model keep their own. UI thread
// only.
#pragma once

#include <cstdint>
#include <map>

#include "framework/core/UString.h"

class Device;

class BusNames {
 public:
  static constexpr uint32_t kDefaultBusCount = 16;

  // The FireWire interfaces' form: 16 buses, the localised "Bus" prefix.
  explicit BusNames(Device* device);
  BusNames(Device* device, uint32_t busCount, const UString& prefix);
  // Writes every stored entry back, empty names included.
  ~BusNames();
  BusNames(const BusNames&) = delete;
  BusNames& operator=(const BusNames&) = delete;

  // The stored name when there is a non-empty one, else the default; empty
  // at or above the bus count.
  void GetName(uint32_t bus, UString& name) const;
  // The prefix, a space and the model's display number of the bus plus 1
  // (0xFFFF counts as 0); empty at or above the bus count or without a
  // model.
  void GetDefaultName(uint32_t bus, UString& name) const;
  // A name is stored; an empty one brings the default back on the model's
  // bus-name value, told to its listeners, OSC clients and surfaces.
  void SetName(uint32_t bus, const UString& name);
  // Every stored name onto the model's bus-name values, announced.
  void PushToDevice();

  // The localised "Bus" or "Mix", a space and index + 1.
  static UString MakeBusDefaultName(uint32_t index);
  static UString MakeMixDefaultName(uint32_t index);

  const UString& GetGroup() const { return fGroup; }
  uint32_t GetBusCount() const { return fBusCount; }

 private:
  void Load();
  void Save();

  Device* fDevice;
  uint32_t fBusCount;
  UString fPrefix;
  UString fGroup;
  std::map<uint32_t, UString> fNames;
};

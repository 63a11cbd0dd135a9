// An audio device bound to its driver model, the model started on a fake
// transport with the registers a case sets: the names, clock and mode lists
// read back as plain strings, and a table check of channel rows.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "drivers/interface/devices/tests/ModelOnFakeProvider.h"
#include "drivers/interface/models/ModelDescriptor.h"
#include "drivers/interface/models/ModelFactory.h"

namespace model_test {

inline std::string Narrow(const char16_t* text) {
  std::string out;
  for (; *text; ++text) out += static_cast<char>(*text);
  return out;
}

template <class Model, class Device>
struct Bound {
  Bound(uint32_t product, uint32_t busKind, std::vector<std::pair<uint64_t, uint32_t>> registers = {},
        uint64_t guid = 0x5A524E0000330001ull) {
    Driver::SetProviderMaker(&MakeNextProvider);
    provider = new FakeProvider;
    for (const auto& r : registers) provider->registers[r.first] = r.second;
    NextProvider() = provider;
    // The model owns its factory.
    ModelFactory* factory = ModelFactory::ForProduct(product, busKind);
    model.reset(new (std::nothrow)
                    Model(product, context, factory, FindModelDescriptor(Model::kModelCode), busKind));
    EXPECT_EQ(model->Start(), STATUS_SUCCESS);
    device.reset(new (std::nothrow) Device(nullptr, guid));
    device->BindDriverModel(model.get());
    device->SetConnected(true);
  }
  ~Bound() {
    device->UnbindDriverModel();
    device.reset();
    model.reset();
    Driver::SetProviderMaker(nullptr);
  }
  std::string Name(bool input, uint32_t code) {
    char16_t text[40] = {};
    if (input) device->InputChannelName(code, text, 40);
    else device->OutputChannelName(code, text, 40);
    return Narrow(text);
  }
  std::vector<std::string> Clocks() {
    std::vector<std::string> names;
    for (uint32_t i = 0; i < device->ClockSourceCount(); ++i) {
      char16_t text[40] = {};
      device->ClockSourceName(device->ClockSourceAt(i), text, 40);
      names.push_back(Narrow(text));
    }
    return names;
  }
  // The sample-rate conversion modes, for the devices that offer them.
  std::vector<std::string> Modes() {
    std::vector<std::string> names;
    StatusBlock status = {};
    for (uint32_t i = 0; i < 20; ++i) {
      char16_t text[40] = {};
      if (!device->GetSRCModeName(&status, text, 40, i)) break;
      names.push_back(Narrow(text));
    }
    return names;
  }
  DeviceContext context;
  FakeProvider* provider = nullptr;
  std::unique_ptr<Model> model;
  std::unique_ptr<Device> device;
};

struct Row {
  bool input;
  uint32_t code;
  const char* name;
  uint32_t group, kind, position, pairing;
};

template <class B>
void ExpectRows(B& unit, std::initializer_list<Row> rows) {
  for (const Row& r : rows) {
    SCOPED_TRACE((r.input ? "input " : "output ") + std::to_string(r.code));
    EXPECT_EQ(unit.Name(r.input, r.code), r.name);
    EXPECT_EQ(r.input ? unit.device->InputChannelKind(r.code) : unit.device->OutputChannelKind(r.code), r.group);
    uint32_t kind = 99, position = 99;
    unit.device->GetChannelBank(r.code, r.input, &kind, &position);
    EXPECT_EQ(kind, r.kind);
    EXPECT_EQ(position, r.position);
    EXPECT_EQ(unit.device->GetChannelPairing(r.input, r.code), r.pairing);
  }
}

}  // namespace model_test

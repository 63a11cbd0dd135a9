#include "mixer/model/wire/ParamHandler.h"

#include "mixer/model/values/Value.h"
#include "mixer/model/wire/ParamHandlerClient.h"
#include "mixer/model/wire/ParamIDTavrikmk3Converter.h"

namespace {

uint32_t GroupOf(uint32_t address) { return (address >> 16) & 0xFF; }
uint32_t IndexOf(uint32_t address) { return address & 0xFF; }
uint32_t WithIndex(uint32_t address, uint32_t index) {
  return (address & 0xFFFFFF00u) | (index & 0xFF);
}

// Stores and announces a reported number unless the Value already holds it
// (a NaN on either side counts as a change).
void Update(Value* value, float v) {
  if (!value) return;
  const float current = value->GetValue();
  if (v == current) return;
  value->SetFromHardwareAndNotify(v, 0);
}

}  // namespace

void ParamHandler::HandleByte(uint32_t address, uint8_t byte) {
  if (!fConverter) return;
  const WireParam param = fConverter->FindWireParam(address);
  Update(param.fValue, float(byte));
  if (!fClient) return;
  if (param.fFlags & WireParam::kMixInputPanFlag)
    fClient->MixInputPanChanged(GroupOf(address) - 2, IndexOf(address));
  if (param.fFlags & WireParam::kBusAssignFlag) fClient->BusAssignChanged(IndexOf(address), byte);
  fClient->AddChangeFlags(param.fFlags);
}

void ParamHandler::HandleBytes(uint32_t address, uint8_t count, const uint8_t* bytes) {
  if (!bytes) return;
  for (uint32_t i = 0; i < count; ++i) HandleByte(WithIndex(address, i), bytes[i]);
}

void ParamHandler::HandleFloat(uint32_t address, float value) {
  if (!fConverter) return;
  const WireParam param = fConverter->FindWireParam(address);
  Update(param.fValue, value);
  if (!fClient) return;
  if (param.fFlags & WireParam::kMixInputPanFlag)
    fClient->MixInputPanChanged(GroupOf(address) - 2, IndexOf(address));
  if (param.fFlags & WireParam::kActiveIOFlag) fClient->ActiveIOChanged(value);
}

void ParamHandler::HandleFloats(uint32_t address, uint8_t count, const float* values) {
  if (!values) return;
  for (uint32_t i = 0; i < count; ++i) HandleFloat(WithIndex(address, i), values[i]);
}

void ParamHandler::HandleHash(uint32_t word, uint8_t byte) {
  if (fClient) fClient->HashMessage(byte, word);
}

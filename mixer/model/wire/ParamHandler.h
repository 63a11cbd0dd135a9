// The console's receiver of the effects-mixer messages: each byte or float
// message finds its Value through the wire-address converter, updates it
// when the reported number differs and announces it, then tells the client
// the side effects the address is flagged with. The core device creates it,
// is its client and lends it its converter. UI thread only (device tick).
#pragma once

#include "mixer/model/wire/QuorlaParamHandler.h"

class ParamHandlerClient;
class ParamIDTavrikmk3Converter;

class ParamHandler : public QuorlaParamHandler {
 public:
  ParamHandler(ParamHandlerClient* client, const ParamIDTavrikmk3Converter* converter)
      : fClient(client), fConverter(converter) {}

  void SetClient(ParamHandlerClient* client) { fClient = client; }
  void SetConverter(const ParamIDTavrikmk3Converter* converter) { fConverter = converter; }

  void BeginBatch() override {}
  void BeginBatchB() override {}
  void EndBatch() override {}
  void All() override {}
  void HandleByte(uint32_t address, uint8_t byte) override;
  // Element i goes to the address whose index byte is i.
  void HandleBytes(uint32_t address, uint8_t count, const uint8_t* bytes) override;
  void HandleFloat(uint32_t address, float value) override;
  void HandleFloats(uint32_t address, uint8_t count, const float* values) override;
  void HandleText(const char*) override {}
  void HandleHash(uint32_t word, uint8_t byte) override;

 private:
  ParamHandlerClient* fClient;
  const ParamIDTavrikmk3Converter* fConverter;
};

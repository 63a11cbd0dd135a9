// The configuration connection ('cnfg') a program opens to configure a
// card and run its video: every method checks its exact input and output
// sizes, runs the card's operation, writes its status into the first four
// bytes of the output and returns it.
#pragma once

#include "drivers/video/pci/UserClient.h"

namespace pcivideo {

enum : uint32_t {
  kPCIVideoMethodMapBuffer = 0,
  kPCIVideoMethodUnmapBuffer = 1,
  kPCIVideoMethodStartVideo = 2,
  kPCIVideoMethodStopVideo = 3,
  kPCIVideoMethodSendTimecode = 5,
  kPCIVideoMethodSetVideoActive = 6,
  kPCIVideoMethodGetDeviceStatus = 7,
  kPCIVideoMethodReadQuadlets = 8,
  kPCIVideoMethodWriteQuadlets = 9,
  kPCIVideoMethodSetIsochPriority = 10,
  kPCIVideoMethodGetVideoClientName = 11,
  kPCIVideoMethodWaitForNthFrame = 12,
  kPCIVideoMethodSetProperty = 13,
  kPCIVideoMethodGetProperty = 14,
  kPCIVideoMethodGetFrameTimeInfo = 15,
  kPCIVideoMethodSend9Pin = 21,
  kPCIVideoMethodReceive9Pin = 22,
};

class PCIVideoUserClient : public UserClient {
 public:
  using UserClient::UserClient;

  NTSTATUS ExternalMethod(uint32_t selector, uint64_t input, uint32_t inputSize, uint64_t output,
                          uint32_t outputSize) override;
  NTSTATUS SetProperty(uint32_t key, uint32_t value) override;
  NTSTATUS GetProperty(uint32_t key, uint32_t* value) override;

  // The sizes (input, output with the status) of a selector; false for
  // selectors this connection does not answer.
  static bool Sizes(uint32_t selector, uint32_t* input, uint32_t* output);

 private:
  NTSTATUS Run(uint32_t selector, const uint8_t* in, uint8_t* out, uint64_t input, KPROCESSOR_MODE mode);
};

}  // namespace pcivideo

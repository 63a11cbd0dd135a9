// ZFWAWave, the interface wave driver: its driver entry and the adapter
// (AudioBoss) that presents the interface driver's channels as port-class
// subdevices, one per endpoint of the endpoint plan, with their registry
// entries; the adapter is also the bus child's context (detach stops the
// parent session, reattach with unchanged counts starts it again).
#pragma once

#include <cstdint>

#include "drivers/bus/include/ChildBus.h"
#include "drivers/wave/common/EndpointPlan.h"
#include "drivers/wave/common/WaveSession.h"
#include "platform/ks/portcls.h"
#include "platform/wdm/io.h"

namespace wave {

// The driver entry of ZFWAWave.
NTSTATUS ZFWAWaveDriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING registryPath);

class AudioBoss : public ChildContext, public PeriodListener, public CUnknown {
 public:
  explicit AudioBoss(PUNKNOWN outer);
  ~AudioBoss() override;
  NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) override;

  NTSTATUS Init(PDEVICE_OBJECT device, PIRP irp);
  bool Reattach() override;
  void Detach() override;

  uint32_t InputCount() const { return fInputs; }
  uint32_t OutputCount() const { return fOutputs; }
  // The subdevices this adapter registered.
  uint32_t Endpoints() const { return fEndpoints; }


 private:
  static NTSTATUS CreateEndpoint(void* context, const EndpointSpec& endpoint);
  NTSTATUS Create(const EndpointSpec& endpoint);

  PDEVICE_OBJECT fDevice = nullptr;
  IRP fIrp = {};
  uint32_t fWaveFlags = 0;
  uint32_t fInputs = 0;
  uint32_t fOutputs = 0;
  uint32_t fEndpoints = 0;
  StatusBlock fStatus = {};
};

// The adapter of the started device, null when none (tests).
AudioBoss* CurrentAudioBoss();

}  // namespace wave

// ZSLWave, the PCI card's wave driver: its driver entry and the adapter
// (AudioBoss) that presents the card's enabled inputs and outputs as
// port-class subdevices, always in stereo pairs and inputs first, named
// after the card model and each pair's channel name, with their registry
// entries. The client the adapter registers with the card driver lives
// only while it discovers the channels; streams register their own.
#pragma once

#include <cstdint>

#include "drivers/wave/common/EndpointPlan.h"
#include "platform/ks/portcls.h"
#include "platform/wdm/io.h"

namespace wave::sl {

// The driver entry of ZSLWave.
NTSTATUS ZSLWaveDriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING registryPath);

// WAVE_FLAGS bit 0: WaveRT subdevices (on systems of major version 6 and
// later).
constexpr uint32_t kCardWaveFlagWaveRT = 1;
constexpr ULONG kCardMaxSubdevices = 96;

class AudioBoss : public CUnknown {
 public:
  explicit AudioBoss(PUNKNOWN outer);
  ~AudioBoss() override;
  NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) override;

  NTSTATUS Init(PDEVICE_OBJECT device, PIRP irp);

  uint32_t InputCount() const { return fInputs; }
  uint32_t OutputCount() const { return fOutputs; }
  // The subdevices this adapter registered.
  uint32_t Endpoints() const { return fEndpoints; }

 private:
  // The pair of the direction starting at enabled channel `index`: its
  // label "<channel name> <n+1>-<n+2>" with n the first channel's number
  // in its bank.
  void NameGroup(bool capture, uint32_t index);
  NTSTATUS CreateEndpoint(uint32_t waveFlags);

  PDEVICE_OBJECT fDevice = nullptr;
  PDEVICE_OBJECT fPhysical = nullptr;
  IRP fIrp = {};
  uint32_t fClientId = 0;
  StatusBlock fStatus = {};
  uint32_t fInputs = 0;
  uint32_t fOutputs = 0;
  uint32_t fEndpoints = 0;
  // The current group.
  uint32_t fFirst = 0;
  uint32_t fChannels = 2;
  uint32_t fNameIndex = 0;
  bool fCapture = false;
  char16_t fLabel[64] = {};
};

// The adapter of the started device, null when none (tests).
AudioBoss* CurrentAudioBoss();

}  // namespace wave::sl

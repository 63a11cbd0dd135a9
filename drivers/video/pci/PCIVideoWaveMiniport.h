// The wave-cyclic miniport of one stereo endpoint of a card: a filter of
// one streaming pin and one bridge pin in the endpoint's direction, the
// format negotiation against the card's engine, and its streams.
#pragma once

#include <cstdint>

#include "drivers/video/pci/PCIVideoModel.h"
#include "platform/ks/ks.h"
#include "platform/ks/portcls.h"

namespace pcivideo {

class AudioEngine;
class PCIVideoDevice;

class PCIVideoWaveMiniport : public IMiniportWaveCyclic, public CUnknown {
 public:
  explicit PCIVideoWaveMiniport(PUNKNOWN outer) : CUnknown(outer) {}
  ~PCIVideoWaveMiniport() override;
  IMP_UNKNOWN_FORWARDING
  NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) override;
  NTSTATUS GetDescription(PPCFILTER_DESCRIPTOR* description) override;
  NTSTATUS DataRangeIntersection(ULONG pin, PKSDATARANGE clientRange, PKSDATARANGE ownRange, ULONG bufferSize,
                                 PVOID result, PULONG resultSize) override;
  NTSTATUS Init(PUNKNOWN adapter, PRESOURCELIST resources, PPORTWAVECYCLIC port) override;
  NTSTATUS NewStream(PMINIPORTWAVECYCLICSTREAM* stream, PUNKNOWN outer, POOL_TYPE pool, ULONG pin, BOOLEAN capture,
                     PKSDATAFORMAT format, PDMACHANNEL* dma, PSERVICEGROUP* group) override;
  // The card (its engine and model) and the endpoint this miniport serves.
  NTSTATUS SetEndpoint(PCIVideoDevice* device, uint32_t pinPair, const EndpointEntry& entry);

  uint32_t PinPair() const { return fPinPair; }
  const EndpointEntry& Entry() const { return fEntry; }
  const GUID& PinName() const { return fPinName; }
  uint32_t CaptureChannels() const { return fCapture; }
  uint32_t RenderChannels() const { return fRender; }
  uint32_t SwapCode() const;
  AudioEngine* Engine() const;

 private:
  PCIVideoDevice* fDevice = nullptr;
  uint32_t fPinPair = 0;
  EndpointEntry fEntry{};
  GUID fPinName{};
  uint32_t fCapture = 0, fRender = 0;
  PPORTWAVECYCLIC fPort = nullptr;
  // The filter description.
  KSDATARANGE_AUDIO fStreamRange{};
  KSDATARANGE fBridgeRange{};
  PKSDATARANGE fStreamRanges[1] = {};
  PKSDATARANGE fBridgeRanges[1] = {};
  PCPIN_DESCRIPTOR fPins[2] = {};
  PCNODE_DESCRIPTOR fNodes[1] = {};
  PCCONNECTION_DESCRIPTOR fConnections[2] = {};
  PCFILTER_DESCRIPTOR fFilter{};
  bool fInitialised = false;
};

// The GUID of a text "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"; false when
// it is not one.
bool ParseGuid(const char* text, GUID* guid);

}  // namespace pcivideo

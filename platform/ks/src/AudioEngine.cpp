#include "platform/ks/AudioEngine.h"

namespace platform::ks {

CyclicPinEngine::CyclicPinEngine(PMINIPORTWAVECYCLICSTREAM stream, PDMACHANNEL dma, bool capture, Bytes bytes)
    : CUnknown(nullptr), fStream(stream), fDma(dma), fCapture(capture), fBytes(std::move(bytes)) {}

NTSTATUS CyclicPinEngine::Attach(PSERVICEGROUP group) {
  if (!group || !fStream || !fDma || !fDma->SystemAddress() || fGroup) return STATUS_INVALID_PARAMETER;
  fGroup = group;
  fGroup->AddRef();
  return fGroup->AddMember(this);
}

void CyclicPinEngine::Prime() {
  if (!fCapture && fDma && fDma->SystemAddress())
    fBytes(static_cast<uint8_t*>(fDma->SystemAddress()), fDma->BufferSize());
}

void CyclicPinEngine::Detach() {
  if (!fGroup) return;
  PSERVICEGROUP group = fGroup;
  fGroup = nullptr;
  group->RemoveMember(this);
  group->Release();
}

void CyclicPinEngine::RequestService() {
  ULONG position = 0;
  if (!NT_SUCCESS(fStream->GetPosition(&position))) return;
  const ULONG half = fDma->BufferSize() / 2;
  if (half == 0) return;
  // The half the position left: the one before the next conversion.
  uint8_t* left = static_cast<uint8_t*>(fDma->SystemAddress()) + (position >= half ? 0 : half);
  fBytes(left, half);
  ++fHalves;
}

}  // namespace platform::ks

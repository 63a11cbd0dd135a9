// The card's timecode generator and reader: the stored settings written
// into the hardware object's control words, the generator's request served
// by the period work, and what the reader reports.
#include "drivers/pcicard/SLDriver.h"
#include "drivers/pcicard/SLStatus.h"

namespace sl {

namespace {
constexpr char kSource[] = "..\\SLdrvr";
}

void SLDriver::StartSMPTEGenerator(StatusBlock* status, uint64_t) { SetDriverError(status, 30, kSource, __LINE__); }
void SLDriver::StopSMPTEGenerator(StatusBlock* status) { SetDriverError(status, 30, kSource, __LINE__); }
uint32_t SLDriver::IsSMPTEReaderLocked(StatusBlock* status) {
  SetDriverError(status, 30, kSource, __LINE__);
  return 0;
}
uint32_t SLDriver::GetSMPTEReaderTime(StatusBlock* status) {
  SetDriverError(status, 30, kSource, __LINE__);
  return 0;
}

void SLDriver::ServeGeneratorRequest(StatusBlock* status, bool on, uint64_t position) {
  if (fGenerationMode == 1) {
    SetDriverError(status, 7, "PCIKQRDriver", __LINE__);
    return;
  }
  RequestGenerator(on, position);
}

void SLDriver::RequestGenerator(bool on, uint64_t position) {
  if (on) {
    fGeneratorRequestPosition = position;
    fGeneratorRequests = fGeneratorRequests + 1;
  }
  fGeneratorRequested = on;
}

void SLDriver::ApplyFreewheel() {
  if (fHardware)
    fHardware->SetFreewheelTimes(static_cast<int32_t>(fFreewheelAddress), static_cast<int32_t>(fFreewheelClock));
}

void SLDriver::ApplyTimecodeSource() {
  if (!fHardware) return;
  const uint32_t v = TimecodeSource();
  const uint32_t slot = (v >> 8) & 0xFF;
  const uint32_t source = v == 0 ? 0 : 25 * slot + ((v & 0x10000) ? 25 : (v & 0xFF) + 1);
  fHardware->SetTimecodeSource(source, v != 0 && (v & 0x10000) != 0);
}

void SLDriver::ApplyTimecodeOutput() {
  if (!fHardware) return;
  fHardware->StopTimecodeOutput();
  // The output stops with every change of its settings: a generator that
  // ran is no longer running, and a client starts it again.
  if (fGeneratorRunning) {
    fGeneratorRunning = false;
    fGeneratorRequested = false;
  }
  const uint32_t v = TimecodeDestination();
  const uint32_t slot = (v >> 8) & 0xFF;
  if (v == 0) fHardware->SetTimecodeOutputStart(0, 0, false);
  else if (v & 0x10000) fHardware->SetTimecodeOutputStart(slot + 1, 0, true);
  else fHardware->SetTimecodeOutputStart(25 * slot + (v & 0xFF) + 1, fDoubleRate ? 12 : 0, false);
  for (uint32_t i = 0; i < kSlots; ++i)
    if (SLInterface* interface = fSlotInterface[i]) interface->SetTimecodeOutput((v & 0x10000) && slot == i);
  if (fGenerationMode == 1 && (fSyncState == 1 || fSyncState == 3)) RequestGenerator(true, 0);
}

void SLDriver::ApplyTimecodeLevel() {
  if (fHardware) fHardware->ApplyTimecodeLevel(fTimecodeLevel);
}

void SLDriver::ApplyTimecodeSettings() {
  if (!fHardware) return;
  static constexpr uint32_t kRates[4] = {2400, 2500, 2997, 3000};
  fHardware->SetFrameRates(kRates[fFrameRate & 3], kRates[fFrameFormat & 3]);
  ApplyFreewheel();
  ApplyTimecodeSource();
  ApplyTimecodeOutput();
  ApplyTimecodeLevel();
}

void SLDriver::OnSyncStateChanged(uint32_t state) {
  if (fGenerationMode == 1 && (state == 1 || state == 3)) RequestGenerator(true, 0);
}

void SLDriver::SetSMPTEFormatFromReader(uint32_t format) {
  if (format > 3 || format == fFrameFormat || fTimecodeOwner != -1) return;
  SetTimecodeFormat(format < 3 ? format : fLastDropRate, format);
}

void SLDriver::RunTimecodeGenerator(uint32_t writeOffset) {
  auto* ring = static_cast<uint32_t*>(fHardware->GetBufferAddress());
  if (!ring || writeOffset >= fHardware->GetBufferLength() / 4) return;
  // Word 0 of the region the DSP fetches next tells it to start the
  // generator in that period.
  uint32_t* startFlag = ring + writeOffset;
  *startFlag = 0;
  const int64_t period = 16 * static_cast<int64_t>(fF);
  const int64_t next = fStamp.position + period;
  const bool requested = fGeneratorRequested;
  const uint32_t requests = fGeneratorRequests;
  if (requested && (!fGeneratorRunning || requests != fGeneratorStarted)) {
    fGeneratorStarted = requests;
    fGeneratorPosition = fGenerationMode == 1 ? next : static_cast<int64_t>(fGeneratorRequestPosition);
    fHardware->SetGeneratorStart(static_cast<uint64_t>(fGeneratorPosition));
    *startFlag = 1;
    fGeneratorRunning = true;
    PostEvent(6, 0);
  } else if (!requested && fGeneratorRunning) {
    fHardware->StopTimecodeOutput();
    fGeneratorRunning = false;
    PostEvent(6, 0);
  } else if (fGeneratorRunning && fGenerationMode == 1) {
    // Regenerating, the generator runs on with the card's position and
    // stops when that jumps.
    if (fGeneratorPosition + period == next) {
      fGeneratorPosition = next;
    } else {
      fHardware->StopTimecodeOutput();
      fGeneratorRunning = false;
      PostEvent(6, 0);
    }
  }
}

}  // namespace sl

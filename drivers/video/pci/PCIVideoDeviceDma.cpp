// The card's video DMA program: the frames of the owner's buffer laid out
// as the format's fields and lines, in descriptor blocks the card follows.
#include <algorithm>

#include "drivers/video/pci/AudioEngine.h"
#include "drivers/video/pci/DescriptorWriter.h"
#include "drivers/video/pci/PCIVideoDevice.h"
#include "drivers/video/pci/RasterGeometry.h"

namespace pcivideo {

namespace {

constexpr ULONG kBoundary = 4096;

// Adds [offset, offset + length) of the buffer in pieces of at most
// `piece` bytes that never cross a 4096-byte boundary of the offset.
void AddRange(DescriptorWriter& writer, const DmaMapping& data, ULONG offset, ULONG length, ULONG piece,
              std::vector<std::pair<ULONG, ULONG>>* pieces) {
  while (length > 0 && NT_SUCCESS(writer.Status())) {
    const ULONG n = std::min({length, piece, kBoundary - offset % kBoundary});
    writer.Add(data, offset, n);
    pieces->emplace_back(offset, n);
    offset += n;
    length -= n;
  }
}

}  // namespace

NTSTATUS PCIVideoDevice::BuildVideoProgram(uint32_t n, uint64_t* address, ULONG* size) {
  LockHolder command(fCommandLock);
  if (!fVideoMdl) return STATUS_NOT_SUPPORTED;
  if (n > kMaxFrames || n == 0) return STATUS_INVALID_PARAMETER;
  const bool playback = fFormatWord >= 0x40000000u;
  const bool playbackWalk = (fFormatWord >> 30) == 1;
  const ULONG piece = playback ? fPlaybackPiece : 1024;
  const RasterGeometry g = RasterGeometry::ForFormat(fFormatWord, fKey772, playback);
  uint32_t modes[4] = {};
  NTSTATUS status = ReadConfigQuadlets(92, false, modes);
  if (!NT_SUCCESS(status)) return status;
  const uint32_t m = modes[0];
  const bool eightBit = playback ? (m & 0x08) : (m & 0x10);
  const ULONG d = eightBit ? g.width * 2 : (g.width + 47) / 48 * (playback && (m & 0x04) ? 120 : 128);
  const uint32_t raster = (fFormatWord >> 8) & 0xF;
  bool interlaced = g.Interlaced();
  if ((raster == 4 || raster == 5) && (!playback || (m & 0x04))) interlaced = false;
  ULONG frameBytes = d * g.height;
  if (playback && raster >= 2 && (m & 0x10000)) {
    frameBytes += 1024;
    status = SendCommand(184, raster == 2 ? 743 : 9, 384);
  } else {
    status = SendCommand(184, 0, 0);
  }
  if (!NT_SUCCESS(status)) return status;
  const bool linear = playback && (m & 3) == 2;
  const uint64_t total = linear ? (uint64_t{n} * frameBytes + kBoundary - 1) / kBoundary * kBoundary
                                : uint64_t{n} * frameBytes;
  // The program may only describe the buffer the owner mapped.
  if (total > fVideoBytes) return STATUS_BUFFER_TOO_SMALL;

  FreeVideoProgram();
  status = fVideoMapping.Map(*fData, fPhysical, fVideoMdl, 0, static_cast<ULONG>(total), playback);
  if (NT_SUCCESS(status))
    status = fDescriptorMapping.Map(*fData, fPhysical, fDescriptorMdl, 0, fDescriptorBytes, true);
  if (!NT_SUCCESS(status)) {
    FreeVideoProgram();
    return status;
  }
  DescriptorWriter writer(fDescriptors, &fDescriptorMapping, fDescriptorBytes, fPerBlock);
  writer.OpenBlock();
  std::vector<std::pair<ULONG, ULONG>> pieces;
  if (linear) {
    for (ULONG offset = 0; offset < total && NT_SUCCESS(writer.Status()); offset += kBoundary) {
      writer.Add(fVideoMapping, offset, kBoundary);
      pieces.emplace_back(offset, kBoundary);
    }
  } else if (!interlaced) {
    AddRange(writer, fVideoMapping, 0, static_cast<ULONG>(total), piece, &pieces);
  } else {
    const uint32_t firsts[2] = {g.field1First, g.field2First};
    const uint32_t lasts[2] = {g.field1Last, g.field2Last};
    const uint32_t positions[2] = {g.field1Position, g.field2Position};
    for (uint32_t k = 0; k < n; ++k) {
      const ULONG base = k * frameBytes;
      for (int f = 0; f < 2; ++f) {
        const ULONG lines = lasts[f] - firsts[f] + 1;
        if (playback && playbackWalk) {
          for (ULONG l = 0; l < lines; ++l)
            AddRange(writer, fVideoMapping, base + (positions[f] + 2 * l) * d, d, piece, &pieces);
        } else {
          ULONG start = positions[f] / 2;
          if (positions[f] % 2) start += (g.height + 1) / 2;
          AddRange(writer, fVideoMapping, base + start * d, lines * d, piece, &pieces);
        }
      }
    }
  }
  writer.CloseBlock();
  writer.Finish();
  if (!NT_SUCCESS(writer.Status())) {
    FreeVideoProgram();
    return writer.Status();
  }
  fProgramDescriptors = writer.Descriptors();
  fProgramBlocks = writer.Blocks();
  fProgramPieces = std::move(pieces);
  *address = writer.ProgramAddress();
  *size = writer.ProgramSize();
  return STATUS_SUCCESS;
}

void PCIVideoDevice::FreeVideoProgram() {
  fVideoMapping.Unmap();
  fDescriptorMapping.Unmap();
}

NTSTATUS PCIVideoDevice::ProgramDMA(uint64_t address, ULONG size, bool capture, uint32_t base) {
  NTSTATUS status = SendCommand(base + (capture ? 0x1000001 : 0x1000002), static_cast<uint32_t>(address >> 32),
                                static_cast<uint32_t>(address));
  if (!NT_SUCCESS(status)) return status;
  return SendCommand(base + (capture ? 0x1000003 : 0x1000004), size | ((address >> 32) ? 0x2000 : 0));
}

NTSTATUS PCIVideoDevice::BuildAudioProgram(int direction, PMDL ring, ULONG ringBytes, ULONG piece, uint64_t* address,
                                           ULONG* size) {
  // Direction 0 input (from the card), 1 output (to it); the descriptors
  // always go to the card.
  NTSTATUS status = fAudioRingMapping[direction].Map(*fData, fPhysical, ring, 0, ringBytes, direction == 1);
  if (NT_SUCCESS(status))
    status = fAudioDescriptorMapping[direction].Map(*fData, fPhysical, fAudioDescriptorMdl[direction], 0,
                                                    fAudioDescriptorBytes[direction], true);
  if (!NT_SUCCESS(status)) return status;
  DescriptorWriter writer(fAudioDescriptors[direction], &fAudioDescriptorMapping[direction],
                          fAudioDescriptorBytes[direction], fPerBlock);
  writer.OpenBlock();
  std::vector<std::pair<ULONG, ULONG>> pieces;
  AddRange(writer, fAudioRingMapping[direction], 0, ringBytes, piece, &pieces);
  writer.CloseBlock();
  writer.Finish();
  if (!NT_SUCCESS(writer.Status())) return writer.Status();
  *address = writer.ProgramAddress();
  *size = writer.ProgramSize();
  return STATUS_SUCCESS;
}

void PCIVideoDevice::FreeAudioPrograms() {
  // Newest first.
  for (int i = 0; i < 2; ++i) {
    fAudioDescriptorMapping[i].Unmap();
    fAudioRingMapping[i].Unmap();
  }
}

NTSTATUS PCIVideoDevice::StartAudioDMA(PMDL inputRing, PMDL outputRing) {
  LockHolder command(fCommandLock);
  if (!inputRing || !outputRing) return STATUS_NOT_SUPPORTED;
  NTSTATUS status = WaitUntilReady();
  if (!NT_SUCCESS(status)) return status;
  if (fFailed) return 0x8000000F;
  FreeAudioPrograms();
  uint64_t address = 0;
  ULONG size = 0;
  status = BuildAudioProgram(1, outputRing, AudioEngine::kOutputRingBytes, fBlockBytes, &address, &size);
  if (NT_SUCCESS(status)) status = ProgramDMA(address, size, false, 256);
  if (NT_SUCCESS(status))
    status = BuildAudioProgram(0, inputRing, AudioEngine::kInputRingBytes, 512, &address, &size);
  if (NT_SUCCESS(status)) status = ProgramDMA(address, size, true, 256);
  if (NT_SUCCESS(status)) status = SendCommand(0x1000105);
  if (NT_SUCCESS(status)) {
    status = SendCommand(0x1000106);
    if (!NT_SUCCESS(status)) SendCommand(0x1000107);
  }
  if (!NT_SUCCESS(status)) {
    FreeAudioPrograms();
    return status;
  }
  fAudioDmaRunning = true;
  UpdateStatusPeriod();
  return STATUS_SUCCESS;
}

void PCIVideoDevice::StopAudioDMA() {
  LockHolder command(fCommandLock);
  if (fAudioDmaRunning) {
    if (!NT_SUCCESS(WaitUntilReady()) || fFailed) return;
    SendCommand(0x1000108);
    SendCommand(0x1000107);
    {
      LockHolder status(fStatusLock);
      fAudioDmaRunning = false;
      fReportSeen = false;
    }
    UpdateStatusPeriod();
  }
  FreeAudioPrograms();
}

void PCIVideoDevice::GetAudioFrameInfo(uint32_t* frame, uint32_t* time, bool* valid) {
  LockHolder status(fStatusLock);
  *frame = fAudioFrameNumber;
  *time = fAudioFrameTime;
  *valid = fAudioFrameValid;
}

NTSTATUS PCIVideoDevice::SetAudioPeriod(uint32_t period) {
  LockHolder command(fCommandLock);
  if (period != 0 && (period > 4096 || period % 128 != 0)) return STATUS_NOT_SUPPORTED;
  fAudioPeriod = period;
  UpdateStatusPeriod();
  return STATUS_SUCCESS;
}

NTSTATUS PCIVideoDevice::SendRasterGeometry() {
  const RasterGeometry c = RasterGeometry::ForFormat(fFormatWord, fKey772, false);
  const RasterGeometry p = RasterGeometry::ForFormat(fFormatWord, fKey772, true);
  const uint32_t raster = (fFormatWord >> 8) & 0xF;
  const bool playback = fFormatWord >= 0x40000000u;
  if (raster < 2 || !playback) {
    NTSTATUS status = SendCommand(80, (c.field1Last << 16) | c.field1First, (c.field2Last << 16) | c.field2First,
                                  ((p.field1Last + 1) << 16) | p.field1First, ((p.field2Last + 1) << 16) | p.field2First);
    if (!NT_SUCCESS(status)) return status;
    return SendCommand(84, 1);
  }
  return SendCommand(84, 0);
}

}  // namespace pcivideo

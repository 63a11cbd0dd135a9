#include "video/lib/pci/PCIFirmwareUpdater.h"

#include <algorithm>
#include <cstring>

#include "framework/app/TimeBase.h"
#include "framework/items/ResourceAccess.h"
#include "video/lib/VideoService.h"
#include "video/lib/VideoServiceImpl.h"

namespace {

constexpr uint32_t kUnlockValue = 0x4000000;
constexpr uint32_t kCommandValue = 0x4000010;
constexpr uint32_t kAnswerValue = 0x4000020;
constexpr uint32_t kActivityValue = 0x4000030;
constexpr uint32_t kUploadValue = 0x5000000;
constexpr uint32_t kBootLoaderValue = 76;

constexpr uint32_t kCrcInternal = 11;
constexpr uint32_t kCrcExternal = 12;
constexpr uint32_t kProgramInternal = 8;
constexpr uint32_t kProgramExternal = 6;

constexpr uint32_t kExternalPageBytes = 528;
constexpr uint32_t kInternalCompareChunk = 8192;
constexpr uint32_t kExternalCompareChunk = 32;
constexpr uint32_t kInternalWriteChunk = 8192;
constexpr uint32_t kExternalWriteChunk = 8192 / kExternalPageBytes;

// The whole file is read for an update; only the version fields before.
constexpr size_t kHeaderBytes = 24;
constexpr uint32_t kSectionHeaderBytes = 20;
constexpr uint8_t kVersionMark = 29;

// A status whose bits 16-23 are set answers a failed command.
constexpr unsigned long kFlashCommandFailed = 1;

uint32_t Load32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

}  // namespace

PCIFirmwareUpdater::PCIFirmwareUpdater(const VideoService& service)
    : fImpl(service.GetImpl()->Clone()),
      fClient(std::make_unique<PCIVideoServiceClient>(static_cast<unsigned long>(service.Get()), this,
                                                      kUserClientTypeConfig)) {}

PCIFirmwareUpdater::~PCIFirmwareUpdater() {
  fImage.clear();
  fClient.reset();
  fImpl.reset();
}

uint16_t PCIFirmwareUpdater::CompareRange(const uint8_t* bytes, uint32_t length) {
  uint16_t crc = 0;
  for (uint32_t w = 0; w + 4 <= length; w += 4) {
    const uint32_t word = Load32(bytes + w);
    for (int shift = 24; shift >= 0; shift -= 8) {
      crc = static_cast<uint16_t>(crc ^ (((word >> shift) & 0xFF) << 8));
      for (int bit = 0; bit < 8; ++bit)
        crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
  }
  return crc;
}

bool PCIFirmwareUpdater::InUpdateMode() const { return fImpl && fImpl->InFirmwareUpdateMode(); }

uint32_t PCIFirmwareUpdater::GetBootloaderVersion() {
  uint32_t q0 = 0, q1 = 0, q2 = 0, q3 = 0;
  if (!fClient->ReadQuadlets(kBootLoaderValue, q0, q1, q2, q3)) throw kCardError;
  return q0;
}

void PCIFirmwareUpdater::LoadImage() {
  if (fImageLoaded) return;
  fImageLoaded = true;
  const UString name(fImpl->IsThunderboltDevice() ? u"Thunderbolt_FullImageRun" : u"Sarvex_FullImageRun");
  Orvanta::ResourceAccess::LoadResourceFile(fImage, name, UString(u"bin"),
                                            InUpdateMode() ? size_t{0x7FFFFFFF} : kHeaderBytes);
}

bool PCIFirmwareUpdater::GetImageVersion(int& version, int& year, int& month, int& day) {
  LoadImage();
  if (fImage.size() < kHeaderBytes || fImage[20] != kVersionMark) return false;
  version = static_cast<int>(Load32(fImage.data() + 16));
  year = fImage[21];
  month = fImage[22];
  day = fImage[23];
  return true;
}

bool PCIFirmwareUpdater::IsDevicePresent() {
  bool locked = false, present = false;
  return fClient->GetDeviceStatus(locked, present) && present;
}

// A damaged file (or one loaded only as its header) is refused whole
// before anything is written: every section header and every section's
// data must lie inside the loaded bytes. An external section must hold
// whole pages, since only whole pages are written.
bool PCIFirmwareUpdater::ParseSections(std::vector<Section>& sections) const {
  sections.clear();
  if (fImage.size() < kHeaderBytes) return false;
  const uint64_t size = fImage.size();
  const uint64_t first = Load32(fImage.data() + 4);
  const uint64_t end = first + Load32(fImage.data() + 8);
  if (end > size) return false;
  uint64_t at = first;
  while (at < end) {
    if (at + kSectionHeaderBytes > end) return false;
    const uint8_t* h = fImage.data() + at;
    const uint32_t headerBytes = Load32(h + 4);
    const uint32_t dataBytes = Load32(h + 8);
    if (headerBytes < kSectionHeaderBytes || at + headerBytes + dataBytes > end) return false;
    Section s{};
    s.kind = Load32(h);
    s.dataBytes = dataBytes;
    s.external = Load32(h + 12) != 0;
    s.firstPage = Load32(h + 16);
    s.data = h + headerBytes;
    if (s.external && dataBytes % kExternalPageBytes != 0) return false;
    sections.push_back(s);
    at += uint64_t{headerBytes} + dataBytes;
  }
  return true;
}

void PCIFirmwareUpdater::Write(uint32_t address, uint32_t q0, uint32_t q1, uint32_t q2, uint32_t q3) {
  if (!fClient->WriteQuadlets(address, q0, q1, q2, q3)) throw kCardError;
}

uint32_t PCIFirmwareUpdater::ReadFlashCRC(uint32_t command, uint32_t page, uint32_t count) {
  Write(kCommandValue, command, page, count, 0);
  uint32_t status = 0, crc = 0, q2 = 0, q3 = 0;
  if (!fClient->ReadQuadlets(kAnswerValue, status, crc, q2, q3)) throw kCardError;
  if (status & 0x00FF0000u) throw kFlashCommandFailed;
  return crc;
}

bool PCIFirmwareUpdater::CompareSection(Section& section) {
  const uint32_t pageBytes = section.external ? kExternalPageBytes : 1;
  const uint32_t chunk = section.external ? kExternalCompareChunk : kInternalCompareChunk;
  const uint32_t command = section.external ? kCrcExternal : kCrcInternal;
  const uint32_t pages = section.dataBytes / pageBytes;
  section.matchedBytes = 0;
  for (uint32_t p = 0; p < pages;) {
    const uint32_t n = std::min(chunk, pages - p);
    const uint32_t bytes = n * pageBytes;
    const uint16_t expected = CompareRange(section.data + size_t{p} * pageBytes, bytes);
    if (ReadFlashCRC(command, section.firstPage + p, n) != expected) {
      AddProgress((pages - p) * pageBytes);
      return false;
    }
    AddProgress(bytes);
    section.matchedBytes += bytes;
    p += n;
  }
  return true;
}

void PCIFirmwareUpdater::CompareImage(std::vector<Section>& sections) {
  bool changed = false;
  for (Section& s : sections) {
    s.matched = CompareSection(s);
    s.toWrite = !s.matched;
    if (!s.matched && s.kind != 5) changed = true;
  }
  uint32_t toWrite = 0;
  for (Section& s : sections) {
    if (s.kind == 5 || s.kind == 7) {
      s.toWrite = changed;
      s.matchedBytes = 0;
    }
    if (s.toWrite && s.kind != 7) toWrite += s.dataBytes - s.matchedBytes;
  }
  Orvanta::Mutex::WithLock lock(fMutex);
  fBytesToWrite = toWrite;
}

void PCIFirmwareUpdater::UploadChunk(const uint8_t* bytes, uint32_t length) {
  for (uint32_t at = 0; at < length; at += 16) {
    // The card programs only the chunk's pages: what completes the last
    // write is never used.
    uint8_t block[16];
    std::memset(block, 0xFF, sizeof block);
    std::memcpy(block, bytes + at, std::min<uint32_t>(16, length - at));
    Write(kUploadValue + at, Load32(block), Load32(block + 4), Load32(block + 8), Load32(block + 12));
  }
}

void PCIFirmwareUpdater::WriteSection(const Section& section, uint32_t skipBytes) {
  const uint32_t pageBytes = section.external ? kExternalPageBytes : 1;
  const uint32_t chunk = section.external ? kExternalWriteChunk : kInternalWriteChunk;
  const uint32_t command = section.external ? kProgramExternal : kProgramInternal;
  const uint32_t pages = section.dataBytes / pageBytes;
  for (uint32_t p = skipBytes / pageBytes; p < pages;) {
    const uint32_t n = std::min(chunk, pages - p);
    const uint32_t bytes = n * pageBytes;
    UploadChunk(section.data + size_t{p} * pageBytes, bytes);
    Write(kCommandValue, command, section.firstPage + p, n, 0);
    AddProgress(bytes);
    p += n;
  }
}

void PCIFirmwareUpdater::AddProgress(uint32_t bytes) {
  const double now = Orvanta::GetCurrentTime();
  if (now >= fNextActivityTime) {
    Write(kActivityValue, 4u >> fActivityPhase);
    fNextActivityTime = static_cast<int32_t>(now + 0.25);
    fActivityPhase = fActivityPhase == 2 ? 0 : fActivityPhase + 1;
  }
  Orvanta::Mutex::WithLock lock(fMutex);
  fProgress += bytes;
}

void PCIFirmwareUpdater::SetState(uint32_t state) {
  Orvanta::Mutex::WithLock lock(fMutex);
  if (state != fState) fProgress = 0;
  fState = state;
}

void PCIFirmwareUpdater::Update() {
  if (!InUpdateMode()) return;
  try {
    {
      Orvanta::Mutex::WithLock lock(fMutex);
      fNextActivityTime = static_cast<int32_t>(Orvanta::GetCurrentTime() + 0.25);
      fActivityPhase = 0;
      fProgress = 0;
      fTotalBytes = 0;
      fBytesToWrite = 0;
    }
    LoadImage();
    std::vector<Section> sections;
    if (!ParseSections(sections)) {
      SetState(kFailed);
    } else {
      // The totals come from the loaded image: counted before it loads
      // they would be 0 while the progress divides by them.
      uint32_t total = 0;
      for (const Section& s : sections) total += s.dataBytes;
      {
        Orvanta::Mutex::WithLock lock(fMutex);
        fTotalBytes = total;
      }
      Write(kUnlockValue, kUnlockWord);
      SetState(kComparing);
      CompareImage(sections);
      if (fBytesToWrite == 0) {
        SetState(kUpToDate);
      } else {
        SetState(kWriting);
        for (const Section& s : sections)
          if (s.kind == 5 && s.toWrite) WriteSection(s, 0);
        for (const Section& s : sections)
          if (s.kind != 5 && s.kind != 7 && s.toWrite) WriteSection(s, s.matchedBytes);
        SetState(kVerifying);
        bool verified = true;
        for (Section& s : sections) {
          if (s.toWrite && s.kind != 5 && s.kind != 7) {
            if (!CompareSection(s)) {
              verified = false;
              break;
            }
          } else {
            AddProgress(s.dataBytes);
          }
        }
        if (!verified) {
          SetState(kVerifyFailed);
        } else {
          SetState(kWritingFinal);
          for (const Section& s : sections)
            if (s.kind == 7 && s.toWrite) WriteSection(s, 0);
          // The final sections are checked like the others: a card whose
          // final block did not take is not reported as updated.
          bool final = true;
          for (Section& s : sections)
            if (s.kind == 7 && s.toWrite && !CompareSection(s)) final = false;
          SetState(final ? kDone : kVerifyFailed);
        }
      }
    }
    Write(kActivityValue, 0);
  } catch (...) {
    SetState(IsDevicePresent() ? kFailed : kDeviceGone);
    // The activity lamp goes out if the card still takes it.
    fClient->WriteQuadlets(kActivityValue, 0, 0, 0, 0);
  }
}

uint32_t PCIFirmwareUpdater::GetState() {
  Orvanta::Mutex::WithLock lock(fMutex);
  return fState;
}

double PCIFirmwareUpdater::GetProgress() {
  Orvanta::Mutex::WithLock lock(fMutex);
  const double p = fProgress;
  switch (fState) {
    case kComparing: return fTotalBytes ? 7.0 / 110 * p / fTotalBytes : 0;
    case kWriting: return 7.0 / 110 + (fBytesToWrite ? 95.0 / 110 * p / fBytesToWrite : 0);
    case kVerifying: return 102.0 / 110 + (fTotalBytes ? 7.0 / 110 * p / fTotalBytes : 0);
    case kWritingFinal: return 109.0 / 110;
    default: return 0;
  }
}

double PCIFirmwareUpdater::GetTimeEstimate() {
  Orvanta::Mutex::WithLock lock(fMutex);
  switch (fState) {
    case kComparing: return 109;
    case kWriting:
      return fTotalBytes ? 95.0 * (static_cast<double>(fBytesToWrite) - fProgress) / fTotalBytes + 7 : 7;
    case kVerifying: return 7;
    default: return 0;
  }
}

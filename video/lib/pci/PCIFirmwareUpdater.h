// The PCI video card's firmware updater: compares the shipped image with
// the card's internal and external flash by CRC, chunk by chunk, writes
// from the first differing chunk on, verifies, and writes the final
// sections last. It talks to the card's updater loop through card values
// of a "cnfg" connection.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/app/Mutex.h"
#include "video/lib/PCIVideoServiceClient.h"
#include "video/lib/VideoDeviceObjects.h"

class VideoService;
class VideoServiceImpl;

class PCIFirmwareUpdater : public FirmwareUpdater, public PCIVideoServiceClient::Client {
 public:
  enum State : uint32_t {
    kIdle = 0,
    kComparing = 1,
    kWriting = 2,
    kVerifying = 3,
    kWritingFinal = 4,
    kDone = 5,
    kUpToDate = 6,
    kDeviceGone = 7,
    kVerifyFailed = 8,
    kFailed = 9,
  };
  // The card's updater loop programs only after this word (card value
  // 0x4000000).
  static constexpr uint32_t kUnlockWord = 0x5A52464C;
  // Thrown when a card value cannot be read or written.
  static constexpr unsigned long kCardError = 31;

  explicit PCIFirmwareUpdater(const VideoService& service);
  ~PCIFirmwareUpdater() override;

  uint32_t GetBootloaderVersion() override;
  bool GetImageVersion(int& version, int& year, int& month, int& day) override;
  bool IsDevicePresent() override;
  void Update() override;
  uint32_t GetState() override;
  double GetProgress() override;
  double GetTimeEstimate() override;

  void Notify(const PCIVideoUserClientNotificationMessage*, uint32_t) override {}

  // CRC-16/XMODEM over the whole 32-bit little-end words of the bytes,
  // each word from its most significant byte to its least.
  static uint16_t CompareRange(const uint8_t* bytes, uint32_t length);

 private:
  struct Section {
    uint32_t kind;
    uint32_t dataBytes;
    bool external;
    uint32_t firstPage;
    const uint8_t* data;
    bool matched = false;
    uint32_t matchedBytes = 0;
    bool toWrite = false;
  };

  void LoadImage();
  // The image's sections, false when the table or any section's data runs
  // past the loaded bytes or a section does not fit the flash.
  bool ParseSections(std::vector<Section>& sections) const;
  uint32_t ReadFlashCRC(uint32_t command, uint32_t page, uint32_t count);
  bool CompareSection(Section& section);
  void CompareImage(std::vector<Section>& sections);
  void WriteSection(const Section& section, uint32_t skipBytes);
  void UploadChunk(const uint8_t* bytes, uint32_t length);
  void AddProgress(uint32_t bytes);
  void SetState(uint32_t state);
  void Write(uint32_t address, uint32_t q0, uint32_t q1 = 0, uint32_t q2 = 0, uint32_t q3 = 0);
  bool InUpdateMode() const;

  std::unique_ptr<VideoServiceImpl> fImpl;
  std::unique_ptr<PCIVideoServiceClient> fClient;
  std::vector<uint8_t> fImage;
  bool fImageLoaded = false;
  uint32_t fProgress = 0;
  uint32_t fTotalBytes = 0;
  uint32_t fBytesToWrite = 0;
  int32_t fActivityPhase = 0;
  int32_t fNextActivityTime = 0;
  Orvanta::Mutex fMutex;
  uint32_t fState = kIdle;
};

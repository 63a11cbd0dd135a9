// The video card's two flash memories as its firmware updater loop reaches
// them through card values (read and written four quadlets at a time):
//
//   0x4000000  unlock: the first quadlet kUnlockWord allows programming
//              until the card is reset.
//   0x4000010  command (code, first page, page count, 0): 11 CRC of
//              internal flash pages, 12 CRC of external flash pages, 8
//              program internal pages, 6 program external pages, each
//              program from the upload buffer's start.
//   0x4000020  answer of the last command: status (bits 16-23 non-zero
//              when it failed: a range outside the flash, programming
//              while locked, more pages than the buffer holds, an unknown
//              code) and the CRC.
//   0x4000030  activity word (the lamp pattern the updater shows).
//   0x5000000  upload buffer of kUploadBytes, 16 bytes a card value, each
//              quadlet's bytes least significant first.
//
// Internal flash pages are one byte, external pages kExternalPageBytes.
// The CRC is CRC-16/XMODEM (polynomial 0x1021, initial 0, no reflection,
// no final XOR) over the range's 32-bit little-end words, each word fed
// from its most significant byte to its least. Erased flash reads 0xFF.
#pragma once

#include <cstdint>
#include <vector>

namespace hardware {

class CardFlash {
 public:
  static constexpr uint32_t kUnlockValue = 0x4000000;
  static constexpr uint32_t kCommandValue = 0x4000010;
  static constexpr uint32_t kAnswerValue = 0x4000020;
  static constexpr uint32_t kActivityValue = 0x4000030;
  static constexpr uint32_t kUploadValue = 0x5000000;
  static constexpr uint32_t kUploadBytes = 8192;
  static constexpr uint32_t kUnlockWord = 0x5A52464C;
  static constexpr uint32_t kInternalBytes = 256 * 1024;
  static constexpr uint32_t kExternalPageBytes = 528;
  static constexpr uint32_t kExternalPages = 2048;
  static constexpr uint32_t kFailed = 0x00010000;

  enum : uint32_t { kProgramExternal = 6, kProgramInternal = 8, kCrcInternal = 11, kCrcExternal = 12 };

  CardFlash();

  // True when `value` is one of the flash's card values.
  static bool Handles(uint32_t value);
  void Write(uint32_t value, const uint32_t quadlets[4]);
  void Read(uint32_t value, uint32_t quadlets[4]) const;

  static uint16_t Crc(const uint8_t* bytes, uint32_t length);

  // ---- what a test sets and reads ----
  std::vector<uint8_t>& Internal() { return fInternal; }
  std::vector<uint8_t>& External() { return fExternal; }
  // Programming leaves these pages as they were (a worn part).
  void SetStuckPages(bool external, uint32_t first, uint32_t count);
  struct Program {
    bool external;
    uint32_t page;
    uint32_t pages;
  };
  const std::vector<Program>& Programs() const { return fPrograms; }
  const std::vector<uint32_t>& ActivityWords() const { return fActivity; }
  uint32_t CrcCommands() const { return fCrcCommands; }
  bool Unlocked() const { return fUnlocked; }

 private:
  void Run(uint32_t code, uint32_t page, uint32_t pages);

  std::vector<uint8_t> fInternal;
  std::vector<uint8_t> fExternal;
  std::vector<uint8_t> fUpload;
  bool fUnlocked = false;
  uint32_t fStatus = 0;
  uint32_t fCrc = 0;
  struct Stuck {
    bool external;
    uint32_t first;
    uint32_t count;
  };
  std::vector<Stuck> fStuck;
  std::vector<Program> fPrograms;
  std::vector<uint32_t> fActivity;
  uint32_t fCrcCommands = 0;
};

}  // namespace hardware

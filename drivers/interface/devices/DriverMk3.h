// What the mk3 driver models (Tavrikmk3, Vuvuzara3, Plenn16, Vavarazo3,
// Zudovadu3 and their hybrid forms) share on top of the mixer-message base:
// the assignment register and its write, the main configuration word with
// the optical banks, the clock word with each model's clock codes, the
// start-up requests, the engaged monitor modes carried by the assignment
// register, and the panel maps as small tables built for the current
// multiplier and banks.
//
// Assignment register 0xFFFFF0000C04: bits 0-3 the phones assignment
// (item 5), 4-7 item 21, the item-22 mask's bits item 22, bit 22
// listenback engaged, bit 23 talkback engaged. Main configuration word
// 0xFFFFF0000C94 (item 13): input bank A on bit 0, TOSLINK with bit 16;
// input bank B bits 1 and 20; output bank A bits 8 and 18; output bank B
// bits 9 and 22.
#pragma once

#include <cstdint>

#include "drivers/interface/models/Driverfx.h"

class DriverMk3 : public Driverfx {
 public:
  static constexpr uint64_t kAssignmentAddress = 0xFFFFF0000C04ull;
  static constexpr uint64_t kMainConfigAddress = 0xFFFFF0000C94ull;
  static constexpr uint64_t kItem14Address = 0xFFFFF0000C90ull;
  static constexpr uint64_t kItem1Address = 0xFFFFF0000B24ull;
  static constexpr uint32_t kStreamConnected = 0x100000;
  static constexpr uint32_t kResetMixerWord = 0x200000;
  static constexpr uint32_t kNoStrip = 255;

  // Bank modes of the main configuration word.
  enum BankMode : uint32_t { kBankOff = 0, kBankADAT = 1, kBankTOSLINK = 2 };
  static BankMode InputBankA(uint32_t word) { return Mode(word, 1u << 0, 1u << 16); }
  static BankMode InputBankB(uint32_t word) { return Mode(word, 1u << 1, 1u << 20); }
  static BankMode OutputBankA(uint32_t word) { return Mode(word, 1u << 8, 1u << 18); }
  static BankMode OutputBankB(uint32_t word) { return Mode(word, 1u << 9, 1u << 22); }

  // A panel map: entry per position (kNoStrip for none).
  struct PanelMap {
    uint8_t entries[64];
    uint32_t size = 0;
    void Add(uint32_t value) {
      if (size < 64) entries[size++] = static_cast<uint8_t>(value);
    }
    void AddRun(uint32_t first, uint32_t count) {
      for (uint32_t k = 0; k < count; ++k) Add(first + k);
    }
    void AddNone(uint32_t count) {
      for (uint32_t k = 0; k < count; ++k) Add(kNoStrip);
    }
    void AddList(const uint8_t* values, uint32_t count) {
      for (uint32_t k = 0; k < count; ++k) Add(values[k]);
    }
    bool Lookup(int32_t position, uint32_t* out) const {
      if (position < 0 || static_cast<uint32_t>(position) >= size) return false;
      if (out) *out = entries[position];
      return true;
    }
  };

  // What a model class sets in its constructor.
  struct Traits {
    const char* source;
    long initLine, assignLine, item14Line, mainConfigLine, clockLine;
    uint32_t item22Mask;
    bool item14Request;
    bool mainConfigRequest;
    // The register value of the main configuration word carries these too.
    uint32_t mainConfigExtra;
    // The rate state (item 7) kept from the word; fixed when `fixedRateState`.
    bool fixedRateState;
    uint32_t rateState;
    bool wordClockInClock;
    // The unit's optical ports know the third (TOSLINK) mode.
    bool thirdOpticalMode;
    // The unit has the main configuration word (item 13).
    bool mainConfig;
    // The transmit latency follows the firmware version (2 up to 1.5, 4
    // from then on).
    bool latencyFollowsFirmware;
    // The configuration register is read at connection, its word clock
    // output bit not kept.
    bool discardsWordClockOut;
  };

  DriverMk3(uint32_t productId, DeviceContext& context, ModelFactory* factory, const ModelDescriptor* descriptor,
            uint32_t busKind, const Traits& traits);
  ~DriverMk3() override;
  void ReleaseModelRequests() override;

  NTSTATUS InitializeHardware() override;
  // The connection check: the assignment register, the main configuration
  // word where the unit has one, the model's own reads, the configuration
  // register; then the stream is marked connected.
  bool CheckConnection() override;
  uint32_t ComputeClockConfig(StatusBlock* status, const ClockRoute& route, uint32_t rateIndex,
                              uint32_t monitorWord, uint32_t clockFlags) override;
  void OnStatusBit30() override { QueueDeferredWork(); }
  uint32_t GetLinkStateValue() override { return 2; }
  uint32_t GetTransmitLatency() override { return fTransmitLatency; }
  // The engaged modes travel in the assignment register.
  void ApplyTalkbackListenback(bool talkback, bool listenback) override;
  bool MapPanelStrip(int32_t position, uint32_t* strip, uint32_t extra) override;
  bool MapPanelChannel(int32_t index, uint32_t* pair) override;

  void SetPhonesAssign(uint32_t value) override;
  void SetItem21(uint32_t value) override;
  void SetItem22(uint32_t value) override;
  void SetRateState(uint32_t value) override;
  void SetMainConfigWord(uint32_t word) override;

  // The model's clock code for a route source.
  virtual uint32_t ClockCode(uint32_t source) = 0;
  // The maps for the current multiplier and banks; `ok` false when the
  // model has no map at this multiplier.
  virtual PanelMap StripMap() = 0;
  virtual PanelMap ChannelMap(bool* known) = 0;
  // The clock code shared by the optical models; `aesEbu` for the units
  // with an AES/EBU clock source (route source 8).
  static uint32_t OpticalClockCode(uint32_t source, bool aesEbu);
  // Without a channel map at the multiplier: true keeps the caller's pair.
  virtual bool UnknownMultiplierKeepsPair() { return false; }
  uint32_t GetItem22Mask() const { return fTraits.item22Mask; }

 protected:
  static BankMode Mode(uint32_t word, uint32_t on, uint32_t toslink) {
    return !(word & on) ? kBankOff : (word & toslink) ? kBankTOSLINK : kBankADAT;
  }
  // Bank A's then bank B's strips (G per ADAT bank, two per TOSLINK bank,
  // none for a bank that is off), the input banks of the main word.
  void AddOpticalBlock(PanelMap& map, uint32_t g, uint32_t firstA, uint32_t firstB, bool withB = true) const;
  // Output pairs of the panel's outputs at the single and double rates by
  // output bank A's mode, and at four times the rate.
  struct List {
    const uint8_t* values;
    uint32_t count;
  };
  struct ChannelTables {
    List adat1, toslink1, off1;
    List adat2, toslink2, off2;
    List quad;
  };
  PanelMap ChannelMapFromTables(const ChannelTables& tables, bool* known) const;
  // The model's reads of the connection check after the phones
  // assignment is reported: false at the first failed one.
  virtual bool ReadModelState() { return true; }
  uint32_t ReadItem1();
  void WriteAssignment();
  // The connection check's reads: false at the first failed one.
  bool ReadAssignment();
  bool ReadMainConfig();
  bool ReadWordClockOut(bool keep);

  Traits fTraits;
  AsyncRequest* fAssignReadRequest = nullptr;
  AsyncRequest* fMainConfigWriteRequest = nullptr;
  AsyncRequest* fItem14ReadRequest = nullptr;
  uint32_t fTransmitLatency = 2;
};

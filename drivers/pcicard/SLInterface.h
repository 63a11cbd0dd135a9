// One breakout interface on a link: its model, names, banks and channels,
// clock sources and options, and the state bytes it keeps in the box
// (sent as its state message and confirmed by the box's answer). The card
// core keeps one object of every class per link and attaches the one that
// claims the model the identity reply names.
//
// Channels are 0 to 23 within the interface; direction 0 is input, 1
// output. Texts are wide, written into buffers of kNameChars characters.
#pragma once

#include <cstdint>

#include "drivers/interface/shell/ControlProtocol.h"
#include "drivers/interface/shell/DriverPool.h"
#include "drivers/pcicard/ByteStream.h"

namespace sl {

class LinkManager;
class SLDriver;

// Model codes, as the clients know them.
enum : uint32_t {
  kPyrrinCode = 0x50797272,    // "Pyrr"
  kMorvathCode = 0x4D727668,   // "Mrvh"
  kTroskCode = 0x5472736B,     // "Trsk"
  kTroskmk3Code = 0x54726B33,  // "Trk3"
  kHalvekCode = 0x486C766B,    // "Hlvk"
  kNanoCode = 0x4E616E6F,      // "Nano"
  kUnknownCode = 0x47656E72,   // "Genr"
};

class SLInterface : public PoolObject {
 public:
  static constexpr uint32_t kNameChars = 64;
  static constexpr uint32_t kChannels = 24;

  SLInterface();
  virtual ~SLInterface() = default;
  SLInterface(const SLInterface&) = delete;
  SLInterface& operator=(const SLInterface&) = delete;

  virtual void Attach(SLDriver* driver, LinkManager* links, uint32_t link, uint32_t family, uint32_t modelType,
                      const uint8_t* identity, uint32_t identityLength);
  virtual void ResetState() = 0;
  virtual bool IsBusy() const { return false; }
  virtual void CancelMessages() = 0;
  virtual bool ClaimsModel(uint32_t family, uint32_t modelType) const = 0;
  virtual void GetLinkPacing(uint32_t* byteGap, uint32_t* messageGap) const;
  virtual void GetVersionText(char16_t* buffer) const;
  virtual void AccessOption(StatusBlock* status, bool get, uint32_t type, uint32_t* values, uint32_t valueBytes);
  virtual bool SupportsRateMultiple(uint32_t m) const { return m == 1; }
  virtual bool SupportsLinkMultiple(uint32_t m) const { return m == 1; }
  virtual void SetRateMultiple(StatusBlock* status, uint32_t m);
  // The state bytes as a record of the interface's own (a 32-bit length
  // that counts itself, a version byte, the bytes); loading one sends it.
  virtual void SaveState(ByteStream&) {}
  virtual void LoadState(ByteStream&) {}
  virtual void SendState() = 0;
  virtual uint32_t GetModelNumber() const = 0;
  virtual void GetName(char16_t* buffer) const = 0;
  virtual bool GetClockSourceName(uint32_t index, char16_t* buffer) const = 0;
  virtual bool IsRateDependentClockSource(uint32_t index) const = 0;
  virtual int32_t GetSyncBank() = 0;
  virtual bool IsLocked() const = 0;
  virtual void SetSyncBank(int32_t bank) = 0;
  virtual void ClearSyncBank() = 0;
  virtual void SetSampleRate(uint32_t, bool) {}
  virtual uint32_t GetBankCount() const = 0;
  virtual uint32_t GetBankChannelCount(uint32_t bank) const = 0;
  virtual bool GetBankFormatName(uint32_t bank, uint32_t format, char16_t* buffer) const = 0;
  virtual void SetBankFormat(StatusBlock* status, uint32_t bank, uint32_t format) = 0;
  virtual uint32_t GetBankFormat(uint32_t bank) const = 0;
  virtual bool IsBankHalved(uint32_t) const { return false; }
  virtual bool IsChannelPresent(uint32_t channel, uint32_t direction) const = 0;
  virtual bool GetChannelConnectorName(uint32_t, uint32_t, char16_t*) const { return false; }
  virtual uint32_t HasTimecodeInput() const { return 0; }
  virtual uint32_t HasTimecodeOutput() const { return 0; }
  virtual void SetTimecodeOutput(bool on);
  virtual void GetSpdifChannels(uint32_t* first, uint32_t* count) const;
  virtual bool IsChannelAnalog(uint32_t) const { return false; }
  virtual bool HasVideoSync() const { return false; }
  virtual void SetVideoSync(uint32_t, uint32_t, uint32_t) {}
  virtual void Resync() {}
  virtual uint64_t GetId() const { return fId; }

  uint32_t ModelType() const { return fModelType; }
  uint32_t LinkNumber() const { return fLink; }

 protected:
  SLDriver* fDriver = nullptr;
  LinkManager* fLinks = nullptr;
  uint32_t fLink = 0;
  uint32_t fModelType = 0;
  uint8_t fFirmware = 0;
  uint8_t fHardware = 0;
  bool fNoVersion = true;

 private:
  uint64_t fId;
};

// The record frame of SaveState and LoadState: BeginRecord writes the
// length as 0 and the version; EndRecord patches the length; SkipRecord
// moves past a loaded record's end.
uint32_t BeginRecord(ByteStream& out, uint8_t version);
void EndRecord(ByteStream& out, uint32_t start);
void SkipRecord(ByteStream& in, uint32_t start, uint32_t length);

// Writes an ASCII text as a wide one, cut to kNameChars - 1 characters.
void CopyName(char16_t* buffer, const char* text);
// Formats into a wide buffer.
void FormatName(char16_t* buffer, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The ASCII form of a wide name (characters above 0x7F become '?').
void NarrowName(const char16_t* name, char* out, uint32_t size);

}  // namespace sl

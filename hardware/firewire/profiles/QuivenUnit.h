// The FireWire video interfaces with an on-board audio mixer, the Quiven3
// (product 17) and the Quiven4 (product 33), as far as their register map
// gives their audio banks and video settings:
//
//   0x0C94  main configuration word: input banks in bits 0-3 (analog,
//           AES/EBU, ADAT, SDI), output banks in bits 8-11 in the same
//           order; the unit powers up with every bank on (0x0F0F)
//   0x0C90  sample-rate conversion mode
//   0x0C98  video status
//   0x0C9C  timecode word (BCD hours, minutes, seconds, frames)
//   0x0B14  configuration word: the rate code in bits 4-6; bit 16 set
//           while a video reference is locked (a host's write does not
//           change it)
//
//   0xFFFF_0000_0030  (outside the register space) the host status word
//           as the unit's video side sets it (SetHostStatus); the host
//           reads its bits 30 and 31
//
// Its frames carry the enabled banks' channels one after another, eight a
// bank, from payload byte 12 in four slots more than the channels; at the
// quadrupled rates (codes 4 and up) the conversion mode gives them: 16
// inputs for modes 1-5, else 8, and 8 outputs below mode 6, else 16. The
// frames the unit hears also carry the phones pair at byte 6, its MIDI
// flag at byte 4 and data at byte 3.
//
// The unit reports itself ready (bit 1 of its status quadlet) as soon as
// the host has given it a status address, and again for each new one.
//
// Every register reads back what was written last. The on-board mixer
// (QuivenMixer) takes the host's mix tables and reports itself in status
// blocks, sent from a thread of the unit's own on the machine clock (on a
// manual clock it looks a few times a millisecond of real time, as the
// effects-mixer units do; a test may send what is due itself, ServiceTo).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "hardware/dspmixer/QuivenMixer.h"
#include "hardware/firewire/FireWireUnit.h"

namespace hardware {

class QuivenUnit final : public FireWireUnit {
 public:
  static constexpr uint32_t kQuiven3ProductId = 17;
  static constexpr uint32_t kQuiven4ProductId = 33;
  static constexpr uint32_t kMainConfigRegister = 0x0C94;
  static constexpr uint32_t kConversionModeRegister = 0x0C90;
  static constexpr uint32_t kVideoStatusRegister = 0x0C98;
  static constexpr uint32_t kTimecodeRegister = 0x0C9C;
  static constexpr uint32_t kVideoLockBit = 0x10000;
  static constexpr uint32_t kPowerOnBanks = 0x0F0F;

  static bool IsQuiven(uint32_t productId) {
    return productId == kQuiven3ProductId || productId == kQuiven4ProductId;
  }

  static constexpr uint64_t kHostStatusAddress = 0xFFFF00000030ull;
  static constexpr uint32_t kReadyBit = 0x2;

  // `ownClock`: a thread sends the mixer's status blocks on the machine
  // clock; without it the caller drives ServiceTo.
  QuivenUnit(std::string name, const ConfigRom::Fields& fields, bool ownClock = true);
  ~QuivenUnit() override;

  QuivenMixer& Mixer() { return *fMixer; }
  void ServiceTo(int64_t now);
  // The host status word the unit answers at 0xFFFF_0000_0030.
  void SetHostStatus(uint32_t word) { fHostStatus = word; }
  uint32_t HostStatus() const { return fHostStatus; }

  uint32_t MainConfigWord() const { return Register(kMainConfigRegister); }
  uint32_t TimecodeWord() const { return Register(kTimecodeRegister); }
  uint32_t VideoStatus() const { return Register(kVideoStatusRegister); }
  // A video reference plugged in (true) or pulled out.
  void SetVideoReference(bool locked);
  bool HasVideoReference() const { return (Register(kConfigWord) & kVideoLockBit) != 0; }

 private:
  void Run();
  static Profile MakeProfile(QuivenUnit* self);
  StreamLayout LayoutFor(uint32_t rateCode) const;

  std::atomic<bool> fLocked{false};
  std::atomic<uint32_t> fHostStatus{0};
  std::mutex fServiceLock;
  uint64_t fReportedTo = 0;  // the status address the readiness went to
  std::unique_ptr<QuivenMixer> fMixer;
  std::mutex fClockLock;
  std::condition_variable fStopped;
  bool fStop = false;
  void* fStopEvent = nullptr;
  std::thread fThread;
};

// The unit of a Quiven product; null for another one.
std::shared_ptr<FireWireUnit> MakeQuivenUnit(uint32_t productId, const std::string& name,
                                             const ConfigRom::Fields& fields);

}  // namespace hardware

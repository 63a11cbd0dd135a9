// A video device of the test family: an in-memory register space with its
// read and write counts, the settings signature, a connected flag and
// status bits, the answers its engine gives to Claim, and counts of the
// objects the family made for it. The family's service, configuration,
// isoc and modes all act on one of these, so a test sets the device up and
// reads back what the library did to it.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct TestVideoDevice {
  // The signature the family keeps in the low 16 bits of register 768.
  static constexpr uint32_t kSignature = 0x7E57;

  uint32_t softwareID = 1;
  bool firmwareUpdateMode = false;
  // Formats from the FireWire table instead of the PCI one.
  bool fireWireFormats = false;

  std::mutex mutex;
  std::map<uint32_t, uint32_t> registers;
  std::vector<std::pair<uint32_t, uint32_t>> writes;
  std::atomic<int> reads{0};
  std::atomic<bool> failWrites{false};
  std::atomic<bool> connected{true};
  std::atomic<uint32_t> statusBits{0};
  std::atomic<bool> videoEnabled{true};
  // The answers of Claim in order; true once they ran out.
  std::deque<bool> claimAnswers;

  std::atomic<int> configsMade{0};
  std::atomic<int> configsDeleted{0};
  std::atomic<int> isocsMade{0};
  std::atomic<int> isocsDeleted{0};
  std::atomic<int> claims{0};
  std::atomic<int> audioObjectsMade{0};
  std::atomic<int> polls{0};
  std::vector<std::thread::id> pollThreads;
  // The name the device's service answers.
  std::u16string name = u"ZARN Test Device";
  // Whether the configuration takes timecode with played frames, and the
  // timecodes it was handed, in order.
  struct SentTimecode {
    unsigned long hours, minutes, seconds, frames;
    bool dropFrame;
    unsigned long continuity;
  };
  std::atomic<bool> sendsTimecode{false};
  std::vector<SentTimecode> sentTimecodes;
  // The priorities the configuration was given, in order.
  std::vector<unsigned long> priorities;

  // The 9-pin port the family's service makes: whether it opens, what was
  // written to it (the bytes and the frame-edge flag of each write), and
  // the reads it answers in order (nothing once they ran out).
  bool portOpens = true;
  std::atomic<int> portsMade{0};
  std::vector<std::pair<std::vector<uint8_t>, bool>> portWrites;
  std::deque<std::vector<uint8_t>> portReads;
  // The writes so far, and the reads still to answer.
  std::vector<std::pair<std::vector<uint8_t>, bool>> PortWrites() {
    std::lock_guard<std::mutex> lock(mutex);
    return portWrites;
  }
  void QueuePortRead(std::vector<uint8_t> bytes) {
    std::lock_guard<std::mutex> lock(mutex);
    portReads.push_back(std::move(bytes));
  }
  size_t PortReadsLeft() {
    std::lock_guard<std::mutex> lock(mutex);
    return portReads.size();
  }

  size_t WriteCount() {
    std::lock_guard<std::mutex> lock(mutex);
    return writes.size();
  }
  // How often a register was written.
  size_t WritesTo(uint32_t address);
  bool NextClaimAnswer();
};

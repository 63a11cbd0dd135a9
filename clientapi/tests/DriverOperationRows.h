// The interface driver's own numbered operations as rows, each called on a
// test unit with values the unit answers: the result and status code the
// caller gets, the unit call it must have logged, the answer the caller
// finds in its own memory (`check`) and what the driver must have done on
// its side (`driverCheck`, with `driverBefore` setting up the unit first).
// The rows live in DriverOperationRows.inc; both the test in one process
// and the test whose caller is a program of its own build them, the
// program with the driver's parts left out (ON_DRIVER gives nullptr there),
// so the two runs call the same operations with the same values.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "clientapi/fw/InterfaceOperations.h"
#include "drivers/interface/host/MixerRecords.h"

namespace driver_rows {

constexpr uint64_t kUnique = 0x10;
constexpr uint64_t kDevice = kUnique + 0x100;
constexpr uint64_t kUnknown = 0x999;
constexpr uint32_t kNoDevice = 0xFF;  // the operation names no device
// The register the unit answers 0x55 from before the rows run.
constexpr uint64_t kRegister = 0xFFFFF0000C94ull;

using Invoke = std::function<uint32_t(StatusBlock*, uint64_t)>;

struct Row {
  uint32_t selector;
  Invoke invoke;
  // A call the unit must have logged ("" none checked, "-" no call at all).
  std::string call;
  uint32_t result;
  uint32_t code;
  // Error for a device id nobody has; kNoDevice: the operation names none.
  uint32_t unknown;
  std::function<bool()> check;
  std::function<bool()> driverCheck;
  std::function<void(uint64_t device)> driverBefore;
};

inline Row MakeRow(uint32_t selector, Invoke invoke, std::string call, uint32_t result, uint32_t code,
                   uint32_t unknown, std::function<bool()> check = nullptr, std::function<bool()> driverCheck = nullptr,
                   std::function<void(uint64_t)> driverBefore = nullptr) {
  return Row{selector, std::move(invoke), std::move(call), result, code, unknown, std::move(check),
             std::move(driverCheck), std::move(driverBefore)};
}

// The caller's memory the operations read and write; every byte of it
// (padding too) starts the same in every run, so two runs' memory can be
// compared whole.
struct CallerMemory {
  WCHAR text[32];
  uint32_t u1, u2, u3;
  uint64_t wide;
  MixerImage image;
  uint8_t meterRequest[8];
  uint8_t meterResult[144];
  uint8_t infoBlock[32];
  uint8_t midi[3];
  MixerMessageRecord message;
  PeekRequest peek;
  MixerMessageRecord peeked;
  MeterQueueBlock meters;
  TalkbackRecord talkback;
  char16_t presetName[6];
  CallerMemory() {
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    meterRequest[0] = 7;
    midi[0] = 0x90;
    midi[1] = 0x3C;
    midi[2] = 0x64;
    peek.wanted = 1;
    std::memcpy(presetName, u"Mix A", sizeof presetName);
  }
  // FNV-1a over every byte.
  uint64_t Digest() const {
    uint64_t h = 1469598103934665603ull;
    const auto* bytes = reinterpret_cast<const unsigned char*>(this);
    for (size_t i = 0; i < sizeof *this; ++i) h = (h ^ bytes[i]) * 1099511628211ull;
    return h;
  }
};

inline std::u16string Text(const WCHAR* text) { return std::u16string(reinterpret_cast<const char16_t*>(text)); }

// Whether an operation outside the shell's own core has a row.
inline bool IsCoreOperation(uint32_t op) {
  return op <= 18 || (op >= 24 && op <= 40) || (op >= 60 && op <= 64) || op == 136 || op == 164 || op == 165;
}

// What a caller got from one row: the result, its StatusBlock and whether
// its memory holds what the row expects there.
struct Answer {
  uint32_t result = 0;
  uint32_t code = 0;
  bool checked = true;
  std::string text;
  // The caller's memory after the call.
  uint64_t memory = 0;
  bool operator==(const Answer&) const = default;
};

// Calls a row as its caller does: on the unit (`device` kDevice) with a
// text buffer of '#' and a StatusBlock whose code is not 0, or on a device
// nobody has with a clean StatusBlock.
inline Answer CallRow(const Row& row, CallerMemory& m, uint64_t device) {
  StatusBlock status{};
  if (device == kDevice) {
    for (WCHAR& c : m.text) c = u'#';
    status.code = 0xA5A5;
  }
  Answer answer;
  answer.result = row.invoke(&status, device);
  answer.code = status.code;
  if (device == kDevice && row.check) answer.checked = row.check();
  size_t length = 0;
  while (length < sizeof status.text && status.text[length]) ++length;
  answer.text.assign(status.text, length);
  answer.memory = m.Digest();
  return answer;
}

// The shell's own operations (the core of IsCoreOperation) on the unit,
// in an order that leaves the client registered until the last: they have
// no answers of their own here, a run in a program of its own is compared
// with a run in one process.
inline std::vector<Row> CoreRows(CallerMemory& m, uint32_t client, uint64_t callback) {
  using namespace zarnfw;
  auto R = [](uint32_t selector, Invoke invoke) { return MakeRow(selector, std::move(invoke), "", 0, 0, kNoDevice); };
  WCHAR* text = m.text;
  uint64_t* wide = &m.wide;
  return {
      R(5, [](StatusBlock* s, uint64_t d) { return DeviceHasCapability(s, d, 1); }),
      R(14, [](StatusBlock* s, uint64_t) { return Reserved14(s); }),
      R(15, [wide](StatusBlock* s, uint64_t) { return GetDeviceIdAtIndex(s, wide, 8, 0); }),
      R(16, [](StatusBlock* s, uint64_t d) { return IsDeviceReady(s, d); }),
      R(17, [](StatusBlock* s, uint64_t d) { return DeviceExistsAndReady(s, d); }),
      R(18, [](StatusBlock* s, uint64_t d) { return IsDeviceConnected(s, d); }),
      R(25, [](StatusBlock* s, uint64_t) { return GetSampleRateAtIndex(s, 0); }),
      R(25, [](StatusBlock* s, uint64_t) { return GetSampleRateAtIndex(s, 1); }),
      R(26, [](StatusBlock* s, uint64_t) { return SampleRateChangeNeedsRestart(s, 96000); }),
      R(27, [](StatusBlock* s, uint64_t d) { return DeviceSupportsSampleRate(s, d, 48000); }),
      R(29, [](StatusBlock* s, uint64_t) { return GetSampleRate(s); }),
      R(30, [](StatusBlock* s, uint64_t) { return GetClockMasterValue(s); }),
      R(31, [](StatusBlock* s, uint64_t) { return GetClockSourceAtIndex(s, 0); }),
      R(32, [text](StatusBlock* s, uint64_t) { return GetClockSourceName(s, 0, text, 32); }),
      R(33, [](StatusBlock* s, uint64_t) { return IsClockSourceAlwaysAvailable(s, 0); }),
      R(34, [](StatusBlock* s, uint64_t) { return IsClockSourceTimecode(s, 0); }),
      R(35, [](StatusBlock* s, uint64_t) { return GetClockSource(s); }),
      R(36, [](StatusBlock* s, uint64_t) { return SetClockSource(s, 0); }),
      R(38, [](StatusBlock* s, uint64_t) { return BeginConfigChange(s); }),
      R(39, [](StatusBlock* s, uint64_t) { return IsConfigChangeOpen(s); }),
      R(40, [](StatusBlock* s, uint64_t) { return EndConfigChange(s, 1); }),
      R(60, [](StatusBlock* s, uint64_t) { return GetBufferSizeAtIndex(s, 0); }),
      R(62, [](StatusBlock* s, uint64_t) { return GetBufferSize(s); }),
      R(63, [](StatusBlock* s, uint64_t) { return GetInputLatency(s); }),
      R(64, [](StatusBlock* s, uint64_t) { return GetOutputLatency(s); }),
      R(164, [](StatusBlock* s, uint64_t) { return GetWaveFlags(s); }),
      R(165, [](StatusBlock* s, uint64_t) { return SetWaveFlags(s, 1, 1); }),
      R(164, [](StatusBlock* s, uint64_t) { return GetWaveFlags(s); }),
      R(28, [](StatusBlock* s, uint64_t) { return SetSampleRate(s, 44100, 0); }),
      R(29, [](StatusBlock* s, uint64_t) { return GetSampleRate(s); }),
      R(61, [](StatusBlock* s, uint64_t) { return SetBufferSize(s, 256, 0); }),
      R(62, [](StatusBlock* s, uint64_t) { return GetBufferSize(s); }),
      R(24, [](StatusBlock* s, uint64_t) { return SaveDriverPrefs(s); }),
      R(13, [client, callback](StatusBlock* s, uint64_t) { return SetClientTickTarget(s, client, ClientTarget{callback, 6, 0}); }),
      R(8, [client](StatusBlock* s, uint64_t) { return StartClientAudio(s, client); }),
      R(136, [](StatusBlock* s, uint64_t) { return IsAudioRunning(s); }),
      R(12, [client, callback](StatusBlock* s, uint64_t) { return SetClientBufferTarget(s, client, ClientTarget{callback, 5, 0}); }),
      R(10, [client](StatusBlock* s, uint64_t) { return MapClientBuffers(s, client); }),
      R(37, [](StatusBlock* s, uint64_t) { return AreClientBuffersUnmapped(s); }),
      R(11, [client](StatusBlock* s, uint64_t) { return UnmapClientBuffers(s, client); }),
      R(37, [](StatusBlock* s, uint64_t) { return AreClientBuffersUnmapped(s); }),
      R(9, [client](StatusBlock* s, uint64_t) { return StopClientAudio(s, client); }),
      R(136, [](StatusBlock* s, uint64_t) { return IsAudioRunning(s); }),
      R(7, [client](StatusBlock* s, uint64_t) { return UnregisterClient(s, client); }),
  };
}

}  // namespace driver_rows

// The names the rows use, bound to a CallerMemory `m` and the client id
// `clientId` of the caller's registration.
#define ZARN_DRIVER_ROW_NAMES(m, clientId)                                                   \
  auto& text = (m).text;                                                                     \
  auto& u1 = (m).u1;                                                                         \
  auto& u2 = (m).u2;                                                                         \
  auto& u3 = (m).u3;                                                                         \
  auto& wide = (m).wide;                                                                     \
  auto& image = (m).image;                                                                   \
  auto& meterRequest = (m).meterRequest;                                                     \
  auto& meterResult = (m).meterResult;                                                       \
  auto& infoBlock = (m).infoBlock;                                                           \
  auto& midi = (m).midi;                                                                     \
  auto& message = (m).message;                                                               \
  auto& peek = (m).peek;                                                                     \
  auto& peeked = (m).peeked;                                                                 \
  auto& meters = (m).meters;                                                                 \
  auto& talkback = (m).talkback;                                                             \
  auto& presetName = (m).presetName;                                                         \
  const uint32_t client = (clientId);                                                        \
  const std::string registerAddress = std::to_string(::driver_rows::kRegister);              \
  auto textIs = [&](const char16_t* expected) {                                              \
    return [&, expected] { return ::driver_rows::Text(text) == expected; };                  \
  };                                                                                         \
  using namespace ::driver_rows;                                                             \
  using namespace ::zarnfw

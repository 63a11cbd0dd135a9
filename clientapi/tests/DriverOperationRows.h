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

// The caller's memory the operations read and write.
struct CallerMemory {
  WCHAR text[32] = {};
  uint32_t u1 = 0, u2 = 0, u3 = 0;
  uint64_t wide = 0;
  MixerImage image{};
  uint8_t meterRequest[8] = {7, 0, 0, 0, 0, 0, 0, 0};
  uint8_t meterResult[144] = {};
  uint8_t infoBlock[32] = {};
  uint8_t midi[3] = {0x90, 0x3C, 0x64};
  MixerMessageRecord message{};
  PeekRequest peek{1, 0};
  MixerMessageRecord peeked{};
  MeterQueueBlock meters{};
  TalkbackRecord talkback{};
  char16_t presetName[6] = u"Mix A";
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
  return answer;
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

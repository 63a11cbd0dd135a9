// The answer of a wire-address lookup: the Value that holds the parameter
// (null when none does), how the value travels (1 one unsigned byte, 4 a
// 32-bit float, 0 an unlisted address), a reserved word and the notification
// flags that tell the receiver what else a change there affects.
#pragma once

#include <cstdint>

class Value;

struct WireParam {
  // kBusAssign of a mix: the same assignment leaves every other mix.
  static constexpr uint32_t kBusAssignFlag = 1;
  // kInputIsStereoPair: the input pairing changed.
  static constexpr uint32_t kStereoPairFlag = 2;
  // The pan, balance, width or their preference of a mix input: its
  // displayed pan must be recomputed.
  static constexpr uint32_t kMixInputPanFlag = 4;
  // The active-I/O number, which no Value holds.
  static constexpr uint32_t kActiveIOFlag = 8;

  Value* fValue = nullptr;
  int32_t fWidth = 0;
  int32_t fReserved = 0;
  uint32_t fFlags = 0;
};

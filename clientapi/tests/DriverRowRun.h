// The driver's side of the interface driver's operation rows: the rows
// built with their unit checks, and the run that calls each row through a
// caller (this process, or a program of its own) and checks what the
// caller got and what the unit saw.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "clientapi/tests/DriverOperationRows.h"
#include "drivers/interface/host/QuorlaAPIImpl.h"
#include "drivers/interface/testing/TestAudioUnit.h"

namespace driver_rows {

// The rows with their driver parts on `unit`; the caller's parts work on
// `memory` (which a caller in another process has its own copy of).
inline std::vector<Row> DriverSideRows(CallerMemory& memory, uint32_t clientId, uint64_t kCallback,
                                       interface_testing::TestAudioUnit& unit) {
  ZARN_DRIVER_ROW_NAMES(memory, clientId);
  const QuorlaAPIImpl& mixer = *unit.GetMixer();
#define ON_DRIVER(...) __VA_ARGS__
  return {
#include "clientapi/tests/DriverOperationRows.inc"
  };
#undef ON_DRIVER
}

// The state the unit has before the rows run: a fader the stored image
// does not have (so the first read does not match the empty image), and a
// register's value.
inline void PrepareUnit(interface_testing::TestAudioUnit& unit) {
  unit.registers[kRegister] = 0x55;
  unit.Hardware().mixes[5].fader = 77;
}

// Calls row `index` on `device` where the caller lives.
using RowCaller = std::function<Answer(size_t index, uint64_t device)>;

// Runs every row through `call`: on the unit, then (for an operation that
// names a device) on one nobody has, which must answer the operation's
// unknown-device error and reach no unit. Answers the selectors covered.
inline std::vector<uint32_t> RunDriverRows(const std::vector<Row>& rows, interface_testing::TestAudioUnit& unit,
                                           const RowCaller& call) {
  std::vector<uint32_t> covered;
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    SCOPED_TRACE("selector " + std::to_string(row.selector) + " (row " + std::to_string(i) + ")");
    covered.push_back(row.selector);
    if (row.driverBefore) row.driverBefore(kDevice);
    unit.ClearCalls();
    const Answer answer = call(i, kDevice);
    EXPECT_EQ(answer.result, row.result);
    EXPECT_EQ(answer.code, row.code) << answer.text;
    EXPECT_TRUE(answer.checked) << "the caller's memory holds another answer";
    const std::vector<std::string> calls = unit.Calls();
    if (row.call == "-") {
      EXPECT_TRUE(calls.empty()) << calls.front();
    } else if (!row.call.empty()) {
      EXPECT_NE(std::find(calls.begin(), calls.end(), row.call), calls.end())
          << "expected " << row.call << (calls.empty() ? std::string(", no calls") : ", first " + calls.front());
    }
    if (row.driverCheck) {
      EXPECT_TRUE(row.driverCheck());
    }
    if (row.unknown == kNoDevice) continue;
    if (row.driverBefore) row.driverBefore(kUnknown);
    unit.ClearCalls();
    const Answer unknown = call(i, kUnknown);
    EXPECT_EQ(unknown.result, 0u);
    EXPECT_EQ(unknown.code, row.unknown);
    EXPECT_EQ(unknown.text.rfind("Error " + std::to_string(row.unknown) + " ", 0), 0u) << unknown.text;
    EXPECT_TRUE(unit.Calls().empty());
  }
  return covered;
}

}  // namespace driver_rows

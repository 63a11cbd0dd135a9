// The numbered operations as rows: each operation's number, name and block
// size, each field's offset and width as the driver reads them, and the
// stub called with test values; the values a row is called with, and the
// driver's reading of a block. The layout test and the test of a client in
// a program of its own both work from these rows.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "clientapi/fw/InterfaceOperations.h"
#include "clientapi/sl/CardOperations.h"
#include "drivers/interface/shell/ParamBlockReader.h"

namespace operation_rows {

enum FieldKind { kU32, kU64, kByte, kBuffer, kTarget };

struct Field {
  uint32_t offset;
  FieldKind kind;
};

using Invoker = std::function<uint32_t(StatusBlock*, const uint64_t*)>;

struct OperationRow {
  uint32_t opcode;
  const char* name;
  uint32_t size;
  std::vector<Field> fields;
  Invoker invoke;
};

inline const std::vector<OperationRow>& InterfaceRows() {
  static const std::vector<OperationRow> rows = {
#include "clientapi/tests/InterfaceOperationRows.inc"
  };
  return rows;
}

inline const std::vector<OperationRow>& CardRows() {
  static const std::vector<OperationRow> rows = {
#include "clientapi/tests/CardOperationRows.inc"
  };
  return rows;
}

inline uint32_t Width(FieldKind kind) {
  switch (kind) {
    case kU32: return 4;
    case kU64: return 8;
    case kByte: return 1;
    case kBuffer: return 12;
    case kTarget: return 24;
  }
  return 0;
}

// Distinct values per operation and field, with every byte of a wide field
// significant, so a narrowed, shifted or swapped field shows.
inline std::vector<uint64_t> ValuesFor(const OperationRow& row) {
  std::vector<uint64_t> values;
  uint64_t n = 1;
  for (const Field& field : row.fields) {
    const uint64_t seed = (static_cast<uint64_t>(row.opcode) << 8) | n++;
    switch (field.kind) {
      case kU32: values.push_back(0xC3000000u | seed); break;
      case kU64: values.push_back(0x5A00000000000000ull | (seed << 24) | 0x00A5F0u); break;
      case kByte: values.push_back((0x40 + n * 7) & 0xFF); break;
      case kBuffer:
        values.push_back(0x00007F0000000000ull | (seed << 12));
        values.push_back(0x0B000000u | seed);
        break;
      case kTarget:
        values.push_back(0x1100000000000000ull | seed);
        values.push_back(0x2200000000000000ull | seed);
        values.push_back(0x3300000000000000ull | seed);
        break;
    }
  }
  return values;
}

struct ReadField {
  uint32_t offset;
  FieldKind kind;
  std::vector<uint64_t> values;
};

struct DriverSideRead {
  uint32_t selector = 0;
  uint64_t statusAddress = 0;
  uint32_t endOffset = 0;
  std::vector<ReadField> fields;
};

// The driver's reading of a block laid out as `row` says.
inline uint32_t ReadAsDriver(const OperationRow& row, ParamBlockReader& reader, uint32_t selector, DriverSideRead* out) {
  out->selector = selector;
  out->statusAddress = reinterpret_cast<uintptr_t>(reader.Status());
  for (const Field& field : row.fields) {
    ReadField read{reader.Offset(), field.kind, {}};
    switch (field.kind) {
      case kU32: read.values.push_back(reader.U32()); break;
      case kU64: read.values.push_back(reader.U64()); break;
      case kByte: read.values.push_back(reader.Byte()); break;
      case kBuffer: {
        const BufferDescriptor b = reader.Buffer();
        read.values = {b.address, b.capacity};
        break;
      }
      case kTarget: {
        const ClientTarget t = reader.Target();
        read.values = {t.callback, t.context, t.session};
        break;
      }
    }
    out->fields.push_back(read);
  }
  out->endOffset = reader.Offset();
  return 0x600D0000u | selector;
}

}  // namespace operation_rows

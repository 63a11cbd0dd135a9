// Every stub of both drivers against the driver side: the operation number
// and block size the stub hands the dispatcher, and each field's offset,
// width and value as the driver reads them from the client's memory.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "clientapi/common/ApiDispatcher.h"
#include "clientapi/fw/InterfaceOperations.h"
#include "clientapi/sl/CardOperations.h"
#include "clientapi/tests/ClientApiFixture.h"

namespace {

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

const std::vector<OperationRow>& InterfaceRows() {
  static const std::vector<OperationRow> rows = {
#include "clientapi/tests/InterfaceOperationRows.inc"
  };
  return rows;
}

const std::vector<OperationRow>& CardRows() {
  static const std::vector<OperationRow> rows = {
#include "clientapi/tests/CardOperationRows.inc"
  };
  return rows;
}

uint32_t Width(FieldKind kind) {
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
std::vector<uint64_t> ValuesFor(const OperationRow& row) {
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
uint32_t ReadAsDriver(const OperationRow& row, ParamBlockReader& reader, uint32_t selector, DriverSideRead* out) {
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

class OperationLayoutTest : public ClientApiFixture {
 protected:
  void CheckRows(const std::vector<OperationRow>& rows, clientapi_testing::RecordingMethodSwitch& methodSwitch,
                 clientapi::ApiDispatcher& dispatcher, uint32_t firstOp, uint32_t lastOp) {
    ASSERT_EQ(rows.size(), lastOp - firstOp + 1);
    for (size_t i = 0; i < rows.size(); ++i) {
      const OperationRow& row = rows[i];
      SCOPED_TRACE(std::string(row.name) + " (" + std::to_string(row.opcode) + ")");
      EXPECT_EQ(row.opcode, firstOp + i);
      // The table itself: packed fields, the size is 8 plus their widths.
      uint32_t at = 8;
      for (const Field& field : row.fields) {
        EXPECT_EQ(field.offset, at);
        at += Width(field.kind);
      }
      EXPECT_EQ(at, row.size);
      EXPECT_LE(row.size, 44u);

      const OperationRow* current = &row;
      DriverSideRead read;
      methodSwitch.SetHandler([&](ApiSession&, uint32_t selector, ParamBlockReader& reader) {
        return ReadAsDriver(*current, reader, selector, &read);
      });
      uint32_t seenOpcode = 0, seenSize = 0;
      dispatcher.SetCallObserver([&](uint32_t opcode, const void*, uint32_t size) {
        seenOpcode = opcode;
        seenSize = size;
      });
      StatusBlock status{};
      const std::vector<uint64_t> values = ValuesFor(row);
      const uint32_t result = row.invoke(&status, values.data());

      EXPECT_EQ(result, 0x600D0000u | row.opcode);
      EXPECT_EQ(seenOpcode, row.opcode);
      EXPECT_EQ(seenSize, row.size);
      EXPECT_EQ(read.selector, row.opcode);
      EXPECT_EQ(read.statusAddress, reinterpret_cast<uintptr_t>(&status));
      EXPECT_EQ(read.endOffset, row.size);
      ASSERT_EQ(read.fields.size(), row.fields.size());
      size_t v = 0;
      for (size_t f = 0; f < row.fields.size(); ++f) {
        EXPECT_EQ(read.fields[f].offset, row.fields[f].offset) << "field " << f;
        for (uint64_t got : read.fields[f].values) {
          ASSERT_LT(v, values.size());
          EXPECT_EQ(got, values[v]) << "field " << f << " at +" << row.fields[f].offset;
          ++v;
        }
      }
      EXPECT_EQ(v, values.size());
      EXPECT_EQ(status.code, 0u);
    }
    methodSwitch.SetHandler(nullptr);
    dispatcher.SetCallObserver(nullptr);
  }
};

TEST_F(OperationLayoutTest, EveryInterfaceOperationPacksItsBlockAsTheDriverReadsIt) {
  CheckRows(InterfaceRows(), fInterfaceSwitch, zarnfw::Dispatcher(), 3, 208);
}

TEST_F(OperationLayoutTest, EveryCardOperationPacksItsBlockAsTheDriverReadsIt) {
  CheckRows(CardRows(), fCardSwitch, zarn::Dispatcher(), 3, 168);
}

TEST_F(OperationLayoutTest, OddSizedBlocksKeepTheirByteFlagsUnpadded) {
  // SetBankMode: a byte flag at +20 directly followed by a u32 at +21.
  DriverSideRead read;
  const OperationRow* row = nullptr;
  for (const OperationRow& r : InterfaceRows())
    if (r.opcode == 185) row = &r;
  ASSERT_NE(row, nullptr);
  fInterfaceSwitch.SetHandler([&](ApiSession&, uint32_t selector, ParamBlockReader& reader) {
    return ReadAsDriver(*row, reader, selector, &read);
  });
  StatusBlock status{};
  zarnfw::SetBankMode(&status, 0x0102030405060708ull, 9, 1, 0xAABBCCDD);
  ASSERT_EQ(read.fields.size(), 4u);
  EXPECT_EQ(read.fields[2].offset, 20u);
  EXPECT_EQ(read.fields[2].values[0], 1u);
  EXPECT_EQ(read.fields[3].offset, 21u);
  EXPECT_EQ(read.fields[3].values[0], 0xAABBCCDDu);
  EXPECT_EQ(read.endOffset, 25u);
}

}  // namespace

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
#include "clientapi/tests/OperationRows.h"

namespace {

using namespace operation_rows;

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

// The listing of the USB interfaces that the console's device list and the
// machine program share: an error on the way keeps what was found.
#include <stdexcept>
#include <vector>

#include "mixer/Source/Device/usb/PennaplexInterfaceList.h"
#include "mixer/Source/Device/usb/tests/UsbServiceBench.h"

namespace {

int gNamed = 0;

std::u16string NameOrFailSecond(int32_t type) {
  if (++gNamed == 2) throw std::runtime_error("no name");
  return type == 23 ? u"Second" : u"First";
}

TEST_F(UsbServiceTest, AnErrorWhileListingKeepsTheEntriesFoundSoFar) {
  fBench.Plug(73, 0xA);
  fBench.Plug(50, 0xB);
  fBench.Plug(50, 0xC);
  std::vector<PennaplexInterfaceEntry> entries;
  gNamed = 0;
  EXPECT_THROW(ListPennaplexInterfaces(&NameOrFailSecond, entries), std::runtime_error);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, u"Second - 1");
  EXPECT_EQ(entries[0].uniqueID, u"Second - 1_0000000A");
  EXPECT_EQ(entries[0].deviceType, 23);
  EXPECT_EQ(entries[0].unit, 1);
  EXPECT_EQ(Client().ConnectionIDs().size(), 0u) << "the failed entry's client closed with it";
}

}  // namespace

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>

#include "hardware/Hardware.h"
#include "hardware/MachineDescription.h"
#include "hardware/usb/PennaplexUnit.h"
#include "hardware/firewire/FireWireUnit.h"
#include "hardware/pcicard/BreakoutBox.h"
#include "hardware/pcicard/PciKqrCard.h"
#include "hardware/pcie/PcieUnit.h"
#include "hardware/usb/UsbUnit.h"

namespace hardware {
namespace {

// CRC-16 with polynomial 0x1021, initial 0, most significant bit first,
// over the bytes in bus order: the IEEE 1212 ROM CRC written another way.
uint16_t BitwiseCrc(const std::vector<uint8_t>& bytes, size_t first, size_t count) {
  uint16_t crc = 0;
  for (size_t i = first; i < first + count; ++i) {
    crc ^= static_cast<uint16_t>(bytes[i] << 8);
    for (int b = 0; b < 8; ++b) crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021) : static_cast<uint16_t>(crc << 1);
  }
  return crc;
}

uint32_t Quadlet(const std::vector<uint8_t>& bytes, size_t index) {
  return (uint32_t{bytes[index * 4]} << 24) | (uint32_t{bytes[index * 4 + 1]} << 16) |
         (uint32_t{bytes[index * 4 + 2]} << 8) | bytes[index * 4 + 3];
}

TEST(ConfigRomTest, ReaderFollowsTheRootDirectoryToTheUnitDirectoryAndEveryCrcHolds) {
  ConfigRom::Fields fields;
  fields.vendorId = 0x5A524E;
  fields.uniqueId = 0x5A524E0000150001ull;
  fields.softwareVersion = 0x000021;
  fields.modelId = 0x000777;
  fields.firmwareVersion = 0x010203;
  fields.specifierId = 0x5A524E;
  fields.extraUnitEntries = {{0x38, 0x123456}};
  FireWireUnit unit("Quiven", fields);
  const std::vector<uint8_t> rom = unit.Rom().Bytes();

  // Bus information block.
  EXPECT_EQ(Quadlet(rom, 1), 0x31333934u);
  EXPECT_EQ(Quadlet(rom, 0) >> 24, 4u);
  EXPECT_EQ(Quadlet(rom, 0) & 0xFFFF, BitwiseCrc(rom, 4, 16));
  EXPECT_EQ((uint64_t{Quadlet(rom, 3)} << 32) | Quadlet(rom, 4), fields.uniqueId);

  // Root directory at quadlet 5; its 0xD1 entry's offset counts from itself.
  const uint32_t rootLength = Quadlet(rom, 5) >> 16;
  EXPECT_EQ(Quadlet(rom, 5) & 0xFFFF, BitwiseCrc(rom, 6 * 4, rootLength * 4));
  size_t unitIndex = 0;
  for (size_t i = 6; i < 6 + rootLength; ++i)
    if ((Quadlet(rom, i) >> 24) == 0xD1) unitIndex = i + (Quadlet(rom, i) & 0xFFFFFF);
  ASSERT_NE(unitIndex, 0u);
  EXPECT_EQ(unitIndex, unit.Rom().UnitDirectoryIndex());

  const uint32_t unitLength = Quadlet(rom, unitIndex) >> 16;
  EXPECT_EQ(unitLength + 1, unit.Rom().UnitDirectoryQuadlets());
  EXPECT_EQ(Quadlet(rom, unitIndex) & 0xFFFF, BitwiseCrc(rom, (unitIndex + 1) * 4, unitLength * 4));
  std::vector<std::pair<uint32_t, uint32_t>> entries;
  for (size_t i = unitIndex + 1; i <= unitIndex + unitLength; ++i)
    entries.emplace_back(Quadlet(rom, i) >> 24, Quadlet(rom, i) & 0xFFFFFF);
  const std::vector<std::pair<uint32_t, uint32_t>> expected = {
      {0x12, 0x5A524E}, {0x13, 0x000021}, {0x17, 0x010203}, {0x38, 0x123456}};
  EXPECT_EQ(entries, expected);
  EXPECT_EQ(unit.ProductId(), 0x21u);
  EXPECT_EQ(rom.size(), (unitIndex + 1 + unitLength) * 4);
}

TEST(UsbUnitTest, DeviceDescriptorIsEighteenLittleEndianBytesWithTheProductAtTen) {
  UsbUnit::DeviceDescriptor d;
  d.idVendor = 0x524E;
  d.idProduct = 0x0057;
  d.bcdDevice = 0x0312;
  UsbUnit unit("Sollen8USB", d, 7);
  const auto bytes = unit.DeviceDescriptorBytes();
  EXPECT_EQ(bytes[0], 18);
  EXPECT_EQ(bytes[1], 1);
  EXPECT_EQ(bytes[2] | (bytes[3] << 8), 0x0200);
  EXPECT_EQ(bytes[8] | (bytes[9] << 8), 0x524E);
  EXPECT_EQ(bytes[10] | (bytes[11] << 8), 87);
  EXPECT_EQ(bytes[12] | (bytes[13] << 8), 0x0312);
  EXPECT_EQ(bytes[17], 1);
  EXPECT_EQ(unit.ProductId(), 87u);
}

TEST(PcieUnitTest, IdentityRegistersIgnoreWritesAndTheRestTakeThem) {
  PcieUnit::Identity id;
  id.vendorId = 0x524E;
  id.deviceId = 0x0100;
  id.subsystemVendorId = 0x524E;
  id.subsystemId = 71;
  PcieUnit unit("Tavrikx", id, 9);
  uint16_t word = 0;
  ASSERT_EQ(unit.ReadConfig(PcieUnit::kVendorId, &word, 2), 2u);
  EXPECT_EQ(word, 0x524E);
  const uint16_t bogus = 0xFFFF;
  EXPECT_EQ(unit.WriteConfig(PcieUnit::kVendorId, &bogus, 2), 2u);
  unit.ReadConfig(PcieUnit::kVendorId, &word, 2);
  EXPECT_EQ(word, 0x524E);
  const uint16_t command = 0x0006;  // memory space and bus master
  unit.WriteConfig(PcieUnit::kCommand, &command, 2);
  unit.ReadConfig(PcieUnit::kCommand, &word, 2);
  EXPECT_EQ(word, 0x0006);
  unit.ReadConfig(PcieUnit::kSubsystemId, &word, 2);
  EXPECT_EQ(word, 71);
  // The end of the space cuts a transfer short.
  uint8_t tail[8];
  EXPECT_EQ(unit.ReadConfig(PcieUnit::kConfigSpaceBytes - 4, tail, 8), 4u);
  EXPECT_EQ(unit.WriteConfig(PcieUnit::kConfigSpaceBytes, tail, 4), 0u);
}

TEST(MachineDescriptionTest, DefaultIsOneFireWireTavrikmk3OfProduct21) {
  const MachineDescription d = MachineDescription::Default();
  ASSERT_EQ(d.units.size(), 1u);
  EXPECT_EQ(d.units[0].family, BusFamily::kFireWire);
  EXPECT_EQ(d.units[0].name, "Tavrikmk3");
  EXPECT_EQ(d.units[0].product, 21u);
  EXPECT_EQ(MakeUnit(d.units[0])->ProductId(), 21u);
}

TEST(MachineDescriptionTest, ParsesUnitsOfEveryBusAndReadsItsOwnFormatBack) {
  const std::string text =
      "# two interfaces\n"
      "firewire Quiven product=0x21 unique=0x5A524E0000210001 model=33\n"
      "\n"
      "usb Sollen8USB product=87 release=0x0200   # trailing comment\n"
      "pcie Tavrikx product=71 device=0x0100\n";
  MachineDescription d;
  std::string error;
  ASSERT_TRUE(MachineDescription::Parse(text, &d, &error)) << error;
  ASSERT_EQ(d.units.size(), 3u);
  EXPECT_EQ(d.units[0].product, 33u);
  EXPECT_EQ(d.units[0].unique, 0x5A524E0000210001ull);
  EXPECT_EQ(d.units[1].family, BusFamily::kUsb);
  EXPECT_EQ(d.units[1].release, 0x0200u);
  EXPECT_NE(d.units[1].unique, 0u);
  EXPECT_EQ(d.units[2].family, BusFamily::kPcie);
  EXPECT_EQ(MakeUnit(d.units[2])->ProductId(), 71u);

  MachineDescription again;
  ASSERT_TRUE(MachineDescription::Parse(d.Format(), &again, &error)) << error;
  EXPECT_EQ(again.Format(), d.Format());
}

// The interface driver reads a USB audio interface's product from
// bcdDevice: a line without a release key gives both fields the product;
// other USB units keep release 0x0100, and a given release holds.
TEST(MachineDescriptionTest, AUsbAudioInterfaceCarriesItsProductInBothDescriptorFields) {
  struct Case {
    const char* line;
    uint16_t idProduct;
    uint16_t bcdDevice;
  };
  const Case cases[] = {
      {"usb Sollen8USB product=87\n", 87, 87},
      {"usb Tavrikmk3 product=53\n", 53, 53},
      {"usb Tavrikmk2 product=3\n", 3, 3},
      {"usb Sollen8 product=4\n", 4, 4},
      {"usb Sollen8USB product=87 release=0x0200\n", 87, 0x0200},
      {"usb Other product=99\n", 99, 0x0100},
      {"usb Midi product=0x202\n", 0x202, 0x0100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    MachineDescription d;
    std::string error;
    ASSERT_TRUE(MachineDescription::Parse(c.line, &d, &error)) << error;
    auto unit = std::dynamic_pointer_cast<UsbUnit>(MakeUnit(d.units[0]));
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->Descriptor().idProduct, c.idProduct);
    EXPECT_EQ(unit->Descriptor().bcdDevice, c.bcdDevice);
    const auto bytes = unit->DeviceDescriptorBytes();
    EXPECT_EQ(bytes[12] | (bytes[13] << 8), c.bcdDevice) << "on the wire";
    MachineDescription again;
    ASSERT_TRUE(MachineDescription::Parse(d.Format(), &again, &error)) << error;
    EXPECT_EQ(std::dynamic_pointer_cast<UsbUnit>(MakeUnit(again.units[0]))->Descriptor().bcdDevice, c.bcdDevice);
  }
}

TEST(MachineDescriptionTest, AUsbLineWithAModelIsAnInterfaceBehindTheServiceHost) {
  MachineDescription d;
  std::string error;
  ASSERT_TRUE(MachineDescription::Parse("usb PennaplexII model=73 serial=0xBEEF firmware=0x160002\n"
                                        "usb Pennaplex model=50 unique=0x1234567890\n",
                                        &d, &error))
      << error;
  ASSERT_EQ(d.units.size(), 2u);
  EXPECT_EQ(d.units[0].product, PennaplexUnit::kProductSecond) << "the model's product";
  auto second = std::dynamic_pointer_cast<PennaplexUnit>(MakeUnit(d.units[0]));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->Model(), 73u);
  EXPECT_EQ(second->Serial(), 0xBEEFu);
  EXPECT_EQ(second->Quadlet(0), 0x160002u);
  EXPECT_EQ(second->Quadlet(4), 0xBEEFu);
  auto first = std::dynamic_pointer_cast<PennaplexUnit>(MakeUnit(d.units[1]));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Serial(), 0x34567890u) << "the low half of the unique id";
  EXPECT_EQ(first->ProductId(), PennaplexUnit::kProductFirst);
  MachineDescription again;
  ASSERT_TRUE(MachineDescription::Parse(d.Format(), &again, &error)) << error;
  EXPECT_EQ(again.Format(), d.Format());
  EXPECT_EQ(std::dynamic_pointer_cast<PennaplexUnit>(MakeUnit(again.units[1]))->Serial(), 0x34567890u);
}

TEST(MachineDescriptionTest, BadLinesAreRefusedWithTheirNumberAndNothingIsTaken) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"scsi Disk product=1\n", "line 1: unknown bus \"scsi\""},
      {"firewire\n", "line 1: the unit has no name"},
      {"\nfirewire A product\n", "line 2: \"product\" is not key=value"},
      {"firewire A product=0x1000000\n", "line 1: bad value for \"product\""},
      {"usb A product=70000\n", "line 1: bad value for \"product\""},
      {"pcie A model=3\n", "line 1: key \"model\" does not apply to a pcie unit"},
      {"firewire A serial=3\n", "line 1: key \"serial\" does not apply to a firewire unit"},
      {"usb A model=50 serial=0x100000000\n", "line 1: bad value for \"serial\""},
      {"firewire A product=-1\n", "line 1: bad value for \"product\""},
      {"firewire A product=12abc\n", "line 1: bad value for \"product\""},
      {"pcie PCI-KQR boxes=Pyrrin,Zither\n",
       "line 1: bad value for \"boxes\" (Pyrrin, Morvath, Trosk, Troskmk3, Halvek or - per link)"},
      {"pcie PCI-KQR boxes=Pyrrin,-,-,-,Trosk\n", "line 1: bad value for \"boxes\" (one to four links)"},
      {"pcie PCIBridge boxes=Pyrrin\n",
       "line 1: key \"boxes\" does not apply to a pcie unit other than the PCI card"},
      {"pcie PCI-KQR boxes=Pyrrin loopback=4\n", "line 1: bad value for \"loopback\" (links 0 to 3, comma-separated)"},
      {"pcie PCI-KQR boxes=Pyrrin,- loopback=1\n", "line 1: \"loopback\" names link 1, which has no box"},
      {"pcie PCI-KQR boxes=Pyrrin capture=0\n", "line 1: bad value for \"capture\" (<link 0 to 3>:<file>)"},
      {"pcie PCI-KQR boxes=Pyrrin capture=0:a.wav capture=0:b.wav\n", "line 1: link 0 has a capture file already"},
      {"pcie PCI-KQR capture=2:a.wav\n", "line 1: \"capture\" names link 2, which has no box"},
      {"usb A loopback=0\n", "line 1: key \"loopback\" does not apply to a usb unit other than the PCI card"},
  };
  for (const auto& c : cases) {
    MachineDescription d = MachineDescription::Default();
    std::string error;
    EXPECT_FALSE(MachineDescription::Parse(c.text, &d, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
    EXPECT_EQ(d.units.size(), 1u) << "a refused text changed the description";
  }
}

// The PCI card's line names a breakout box per link; the card made from it
// carries them, and the text reads back the same.
TEST(MachineDescriptionTest, ThePciCardsBoxesArePluggedLinkByLink) {
  MachineDescription d;
  std::string error;
  ASSERT_TRUE(MachineDescription::Parse("pcie PCI-KQR device=4 boxes=Pyrrin,-,Trosk\n", &d, &error)) << error;
  ASSERT_EQ(d.units.size(), 1u);
  EXPECT_EQ(d.units[0].boxes, (std::vector<std::string>{"Pyrrin", "-", "Trosk"}));
  MachineDescription again;
  ASSERT_TRUE(MachineDescription::Parse(d.Format(), &again, &error)) << error;
  EXPECT_EQ(again.units[0].boxes, d.units[0].boxes);
  Hardware hw;
  const std::vector<uint32_t> slots = hw.Apply(d);
  ASSERT_EQ(slots.size(), 1u);
  auto card = std::dynamic_pointer_cast<PciKqrCard>(hw.Find(slots[0]));
  ASSERT_NE(card, nullptr);
  ASSERT_NE(card->Box(0), nullptr);
  EXPECT_EQ(card->Box(0)->GetModel(), BreakoutBox::Model::kPyrrin);
  EXPECT_EQ(card->Box(1), nullptr);
  ASSERT_NE(card->Box(2), nullptr);
  EXPECT_EQ(card->Box(2)->GetModel(), BreakoutBox::Model::kTrosk);
}

// The card's line also cables a box's outputs back to its inputs and names
// the file its capture goes to, written when the box is pulled.
TEST(MachineDescriptionTest, ABoxLoopsItsOutputsBackAndWritesItsCapture) {
  const std::string wav = ::testing::TempDir() + "description-capture.wav";
  std::remove(wav.c_str());
  MachineDescription d;
  std::string error;
  ASSERT_TRUE(MachineDescription::Parse("pcie PCI-KQR boxes=Trosk,Pyrrin loopback=1 capture=1:" + wav + "\n", &d,
                                        &error))
      << error;
  EXPECT_EQ(d.units[0].loopbackLinks, (std::vector<uint32_t>{1}));
  MachineDescription again;
  ASSERT_TRUE(MachineDescription::Parse(d.Format(), &again, &error)) << error;
  EXPECT_EQ(again.Format(), d.Format());
  auto card = std::dynamic_pointer_cast<PciKqrCard>(MakeUnit(d.units[0]));
  ASSERT_NE(card, nullptr);
  auto box = card->Box(1);
  EXPECT_EQ(box->CaptureFile(), wav);
  EXPECT_TRUE(card->Box(0)->CaptureFile().empty());
  int32_t out[BreakoutBox::kChannels] = {}, in[BreakoutBox::kChannels] = {};
  for (uint64_t f = 0; f < 60; ++f) {
    box->ConvertInputs(f, 48000.0, in);
    out[7] = static_cast<int32_t>(f) + 1;
    box->PlayOutputs(f, 48000.0, out);
  }
  // Output 8 comes back on input 8, both converters later.
  EXPECT_EQ(in[7], 59 - 45 + 1);
  // The Trosk on link 0 has no cable.
  card->Box(0)->ConvertInputs(59, 48000.0, in);
  EXPECT_EQ(in[7], 0);
  card->PullBox(1);
  std::ifstream file(wav, std::ios::binary);
  EXPECT_TRUE(file) << "pulling the box wrote no capture";
  std::remove(wav.c_str());
}

TEST(HardwareTest, PlugAndPullTellTheListenersOfTheUnitsBus) {
  Hardware hw;
  std::vector<BusFamily> told;
  const uint32_t token = hw.AddListener([&](BusFamily f) { told.push_back(f); });
  const auto ids = hw.Apply(MachineDescription::Default());
  ASSERT_EQ(ids.size(), 1u);
  UnitDescription usb;
  usb.family = BusFamily::kUsb;
  usb.name = "Sollen8USB";
  usb.product = 87;
  const uint32_t usbId = hw.Plug(MakeUnit(usb));
  EXPECT_EQ(hw.Units(BusFamily::kFireWire).size(), 1u);
  EXPECT_EQ(hw.Units(BusFamily::kUsb).size(), 1u);
  EXPECT_EQ(hw.Find(usbId)->ProductId(), 87u);

  EXPECT_TRUE(hw.Pull(ids[0]));
  EXPECT_FALSE(hw.Pull(ids[0]));
  EXPECT_TRUE(hw.Units(BusFamily::kFireWire).empty());
  const std::vector<BusFamily> expected = {BusFamily::kFireWire, BusFamily::kUsb, BusFamily::kFireWire};
  EXPECT_EQ(told, expected);
  hw.RemoveListener(token);
  hw.Pull(usbId);
  EXPECT_EQ(told.size(), 3u);
}

}  // namespace
}  // namespace hardware

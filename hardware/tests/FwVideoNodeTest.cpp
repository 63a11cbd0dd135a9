// The simulated video interface's node: three unit directories in one ROM,
// one register file at the node's low addresses, the configuration upload
// over stream packets, the RS-422 port both ways, and the reports to the
// host addresses its register pairs arm.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>
#include <tuple>

#include "hardware/MachineDescription.h"
#include "hardware/fwvideo/FwVideoDv.h"
#include "hardware/fwvideo/FwVideoNode.h"
#include "hardware/fwvideo/FwVideoUnit.h"
#include "platform/win32/clock.h"

namespace hardware {
namespace {

std::vector<uint8_t> Be(uint32_t v) {
  return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
          static_cast<uint8_t>(v)};
}

std::vector<std::shared_ptr<Unit>> VideoUnits(uint32_t product) {
  MachineDescription d;
  std::string error;
  EXPECT_TRUE(MachineDescription::Parse("firewire Video product=" + std::to_string(product) + " video=1\n", &d, &error))
      << error;
  return MakeUnits(d.units.at(0));
}

// The software versions of every unit directory in the ROM, read as a
// reader of the CSR space finds them: the root's 0xD1 entries point at the
// directories, each holding key 0x13.
std::vector<uint32_t> DirectoryVersions(const ConfigRom& rom) {
  const auto& q = rom.Quadlets();
  std::vector<uint32_t> out;
  const uint32_t rootCount = q[5] >> 16;
  for (uint32_t i = 6; i < 6 + rootCount; ++i) {
    if ((q[i] >> 24) != ConfigRom::kKeyUnitDirectory) continue;
    const uint32_t dir = i + (q[i] & 0xFFFFFF);
    const uint32_t count = q[dir] >> 16;
    EXPECT_EQ(q[dir] & 0xFFFF, ConfigRom::Crc16(&q[dir + 1], count));
    for (uint32_t k = dir + 1; k <= dir + count; ++k)
      if ((q[k] >> 24) == ConfigRom::kKeySoftwareVersion) out.push_back(q[k] & 0xFFFFFF);
  }
  return out;
}

TEST(FwVideoNodeTest, AVideoLineIsOneNodeOfThreeUnitsEachReadingItsOwnDirectory) {
  struct Case {
    uint32_t product;
    std::vector<uint32_t> versions;
  };
  for (const Case& c : {Case{36, {34, 35, 36}}, Case{20, {18, 19, 20}}}) {
    SCOPED_TRACE(c.product);
    const auto units = VideoUnits(c.product);
    ASSERT_EQ(units.size(), 3u);
    std::shared_ptr<FwVideoNode> node;
    for (size_t i = 0; i < 3; ++i) {
      auto* unit = dynamic_cast<FwVideoUnit*>(units[i].get());
      ASSERT_NE(unit, nullptr);
      EXPECT_EQ(unit->ProductId(), c.versions[i]) << "the unit's own directory";
      EXPECT_EQ(DirectoryVersions(unit->Rom()), c.versions) << "every ROM carries the node's three directories";
      EXPECT_EQ(unit->UniqueId(), units[0]->UniqueId()) << "one node, one EUI-64";
      if (!node) node = unit->NodePtr();
      EXPECT_EQ(unit->NodePtr(), node);
    }
  }
  MachineDescription d;
  std::string error;
  EXPECT_FALSE(MachineDescription::Parse("usb V product=36 video=1\n", &d, &error));
  ASSERT_TRUE(MachineDescription::Parse("firewire V product=36 video=1\n", &d, &error));
  MachineDescription again;
  ASSERT_TRUE(MachineDescription::Parse(d.Format(), &again, &error)) << error;
  EXPECT_TRUE(again.units.at(0).video);
  EXPECT_EQ(MakeUnits(MachineDescription::Default().units[0]).size(), 1u) << "an audio interface stays one unit";
}

TEST(FwVideoNodeTest, LowAddressesAreOneRegisterFileAndBit31ReachesTheTopOfTheSpace) {
  const auto units = VideoUnits(36);
  auto& rs422 = static_cast<FwVideoUnit&>(*units[0]);
  auto& config = static_cast<FwVideoUnit&>(*units[2]);
  EXPECT_EQ(config.Write(48, Be(0x12345678).data(), 4, nullptr), FireWireUnit::Answer::kNow);
  uint8_t out[8] = {};
  EXPECT_EQ(rs422.Read(48, out, 4, nullptr), FireWireUnit::Answer::kNow) << "the units share the node's registers";
  EXPECT_EQ(std::vector<uint8_t>(out, out + 4), Be(0x12345678));
  // A sign-extended offset with bit 31 set is the register of that offset.
  EXPECT_EQ(config.Write(0xFFFF80000010ull, Be(7).data(), 4, nullptr), FireWireUnit::Answer::kNow);
  EXPECT_EQ(config.Node().Register(0x80000010), 7u);
  EXPECT_EQ(config.Write(0x000080000010ull, Be(8).data(), 4, nullptr), FireWireUnit::Answer::kIgnored)
      << "not a sign extension: no register";
  // The standard register space still holds the ROM.
  EXPECT_EQ(config.Read(0xFFFFF0000404ull, out, 4, nullptr), FireWireUnit::Answer::kNow);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 4), Be(ConfigRom::kBusName));
  config.ResetBusDuringNext(1);
  EXPECT_EQ(config.Read(48, out, 4, nullptr), FireWireUnit::Answer::kBusReset);
  EXPECT_EQ(config.Read(48, out, 4, nullptr), FireWireUnit::Answer::kNow);
}

TEST(FwVideoNodeTest, TheUploadIsTheStreamHeardBetweenFourAndEightOnTheSelectedChannel) {
  const auto units = VideoUnits(36);
  auto& config = static_cast<FwVideoUnit&>(*units[2]);
  auto& node = config.Node();
  const uint8_t a[3] = {1, 2, 3}, b[2] = {4, 5};
  config.HearAsyncStream(5, a, 3);
  EXPECT_TRUE(node.Uploads().empty()) << "no upload running";
  config.Write(FwVideoNode::kStreamControl, Be(FwVideoNode::kUploadBegin).data(), 4, nullptr);
  config.Write(FwVideoNode::kChannel, Be(5 | FwVideoNode::kUploadChannelFlag).data(), 4, nullptr);
  config.HearAsyncStream(5, a, 3);
  config.HearAsyncStream(6, b, 2);  // another channel
  static_cast<FwVideoUnit&>(*units[0]).HearAsyncStream(5, b, 2);  // the node hears a packet once
  config.HearAsyncStream(5, b, 2);
  config.Write(FwVideoNode::kStreamControl, Be(FwVideoNode::kUploadEnd).data(), 4, nullptr);
  ASSERT_EQ(node.Uploads().size(), 1u);
  EXPECT_EQ(node.Uploads()[0], (std::vector<uint8_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(node.UploadPacketSizes(), (std::vector<uint32_t>{3, 2}));
}

// The FPGA runs the image that streamed in last: its status names the
// image's configuration code, or nothing for an image that names none.
TEST(FwVideoNodeTest, AnUploadedImageIsTheFPGAConfigurationTheStatusReports) {
  const auto units = VideoUnits(36);
  auto& config = static_cast<FwVideoUnit&>(*units[2]);
  auto& node = config.Node();
  auto upload = [&](const std::vector<uint8_t>& image) {
    config.Write(FwVideoNode::kStreamControl, Be(FwVideoNode::kUploadBegin).data(), 4, nullptr);
    config.Write(FwVideoNode::kChannel, Be(3 | FwVideoNode::kUploadChannelFlag).data(), 4, nullptr);
    for (size_t at = 0; at < image.size(); at += 2048)
      config.HearAsyncStream(3, image.data() + at, static_cast<uint32_t>(std::min<size_t>(2048, image.size() - at)));
    config.Write(FwVideoNode::kStreamControl, Be(FwVideoNode::kUploadEnd).data(), 4, nullptr);
  };
  EXPECT_EQ(node.Register(FwVideoNode::kFPGAStatusLow), FwVideoNode::kFPGAVersionNone) << "nothing loaded at power-up";
  EXPECT_EQ(node.LoadedFPGAConfiguration(), 0u);
  const struct {
    uint32_t code;
    uint32_t low;
    uint32_t high;
  } cases[] = {{0x068, 0x680C, 0x00}, {0x280, 0x800C, 0x02}, {0x0C3, 0xC30C, 0x00}};
  for (const auto& c : cases) {
    upload(FwVideoNode::MakeFPGAImage(c.code, 5000));
    EXPECT_EQ(node.Register(FwVideoNode::kFPGAStatusLow), c.low) << std::hex << c.code;
    EXPECT_EQ(node.Register(FwVideoNode::kFPGAStatusHigh), c.high) << std::hex << c.code;
    EXPECT_EQ(node.LoadedFPGAConfiguration(), c.code);
  }
  upload(std::vector<uint8_t>(300, 0xAA));
  EXPECT_EQ(node.Register(FwVideoNode::kFPGAStatusLow) & 0xFF, FwVideoNode::kFPGAVersionNone)
      << "an image that names no configuration leaves none running";
  EXPECT_EQ(node.LoadedFPGAConfiguration(), 0u);
}

TEST(FwVideoNodeTest, ReportsGoToTheArmedPairsAndTheDeckTakesRecordsAtFortyFour) {
  const auto units = VideoUnits(36);
  auto& node = static_cast<FwVideoUnit&>(*units[0]).Node();
  auto& config = static_cast<FwVideoUnit&>(*units[2]);
  std::vector<std::tuple<int, uint16_t, uint64_t, std::vector<uint8_t>>> seen;
  for (int i = 0; i < 3; ++i)
    static_cast<FireWireUnit&>(*units[i]).SetHostWriter([&seen, i](uint16_t n, uint64_t offset, const uint8_t* bytes,
                                                                    uint32_t length) {
      seen.emplace_back(i, n, offset, std::vector<uint8_t>(bytes, bytes + length));
      return true;
    });
  auto write = [&](uint32_t offset, uint32_t value) {
    const std::vector<uint8_t> bytes = Be(value);
    return config.Write(offset, bytes.data(), 4, nullptr);
  };
  const uint32_t locked = FwVideoNode::kStatusGenlocked | FwVideoNode::kStatusAudioLocked;
  // The host arms the configuration pair (its low half last): the unit
  // tells it where it stands.
  ASSERT_EQ(write(FwVideoNode::kConfigNotifyHigh, 0xFFC00001), FireWireUnit::Answer::kNow);
  EXPECT_TRUE(seen.empty()) << "half an address";
  ASSERT_EQ(write(FwVideoNode::kConfigNotifyLow, 0x00000100), FireWireUnit::Answer::kNow);
  node.SetRegister(FwVideoNode::kRs422NotifyHigh, 0xFFC00002);
  node.SetRegister(FwVideoNode::kRs422NotifyLow, 0x00000200);
  const uint8_t header[4] = {1, 2, 3, 4};
  EXPECT_TRUE(node.DeckSend(3, header, {9, 8, 7, 6, 5}));
  // A stream command is answered with the status; a capture armed sets
  // bit 1.
  ASSERT_EQ(write(FwVideoNode::kMode, FwVideoNode::kModeCapture), FireWireUnit::Answer::kNow);
  ASSERT_EQ(write(FwVideoNode::kStreamControl, 0x10), FireWireUnit::Answer::kNow);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], std::make_tuple(2, uint16_t{0xFFC0}, 0x000100000100ull, Be(locked))) << "through its own unit";
  EXPECT_EQ(seen[1], std::make_tuple(0, uint16_t{0xFFC0}, 0x000200000200ull,
                                     std::vector<uint8_t>{0, 0, 5, 3, 1, 2, 3, 4, 9, 8, 7, 6, 5, 0, 0, 0}));
  EXPECT_EQ(seen[2], std::make_tuple(2, uint16_t{0xFFC0}, 0x000100000100ull, Be(locked | FwVideoNode::kStatusStreamArmed)));
  EXPECT_EQ(node.Status(), locked | FwVideoNode::kStatusStreamArmed);
  ASSERT_EQ(write(FwVideoNode::kConfigNotifyHigh, FwVideoNode::kDisarmed), FireWireUnit::Answer::kNow);
  ASSERT_EQ(write(FwVideoNode::kConfigNotifyLow, FwVideoNode::kDisarmed), FireWireUnit::Answer::kNow);
  node.SetInputSignal(false);
  EXPECT_EQ(seen.size(), 3u) << "disarmed";
  EXPECT_EQ(node.Status(), FwVideoNode::kStatusStreamArmed);

  auto& rs422 = static_cast<FwVideoUnit&>(*units[0]);
  const std::vector<uint8_t> record = {0, 0, 3, 1, 0x20, 0x01, 0x21, 0};
  EXPECT_EQ(rs422.Write(FwVideoNode::kRs422Port, record.data(), 8, nullptr), FireWireUnit::Answer::kNow);
  const std::vector<uint8_t> bad = {0, 0, 9, 1, 0x20, 0x01, 0x21, 0};
  EXPECT_EQ(rs422.Write(FwVideoNode::kRs422Port, bad.data(), 8, nullptr), FireWireUnit::Answer::kIgnored)
      << "a length past the record";
  EXPECT_EQ(node.DeckReceived(), (std::vector<uint8_t>{0x20, 0x01, 0x21}));
}

// The unit on the bus clock, its reports asked for as the bus asks for
// them: each mode word gives its vertical-sync rate (register 8 a frame,
// each the cycle time of its sync), a new timing loses the lock and finds
// it two frames later (register 28 each time), its audio a frame after.
TEST(FwVideoNodeTest, TheUnitReportsAVerticalSyncAFrameOfItsModeWordsRateAndTheLockAsItComes) {
  platform::Clock::SetManual(true);
  const auto units = VideoUnits(36);
  auto& node = static_cast<FwVideoUnit&>(*units[0]).Node();
  auto& isoc = static_cast<FwVideoUnit&>(*units[1]);
  auto& config = static_cast<FwVideoUnit&>(*units[2]);
  struct Report {
    int unit;
    uint32_t value;
    int64_t at;  // ticks
  };
  std::vector<Report> seen;
  for (int i = 0; i < 3; ++i)
    static_cast<FireWireUnit&>(*units[i]).SetHostWriter([&seen, i](uint16_t, uint64_t, const uint8_t* b, uint32_t n) {
      EXPECT_EQ(n, 4u);
      seen.push_back({i, uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3], platform::Clock::Now()});
      return true;
    });
  auto write = [](FwVideoUnit& unit, uint32_t offset, uint32_t value) {
    const std::vector<uint8_t> bytes = Be(value);
    ASSERT_EQ(unit.Write(offset, bytes.data(), 4, nullptr), FireWireUnit::Answer::kNow) << offset;
  };
  write(isoc, FwVideoNode::kIsocNotifyHigh, 0xFFC00001);
  write(isoc, FwVideoNode::kIsocNotifyLow, 0x200);
  write(config, FwVideoNode::kConfigNotifyHigh, 0xFFC00001);
  write(config, FwVideoNode::kConfigNotifyLow, 0x100);
  // The bus: each report at its cycle.
  auto run = [&](platform::Ticks until) {
    for (int64_t c = node.NextReportCycle(); c >= 0 && c * 1250 <= until; c = node.NextReportCycle()) {
      if (c * 1250 > platform::Clock::Now()) platform::Clock::Advance(c * 1250 - platform::Clock::Now());
      node.ReportAt(c);
    }
    platform::Clock::Advance(until - platform::Clock::Now());
  };
  const uint32_t locked = FwVideoNode::kStatusGenlocked | FwVideoNode::kStatusAudioLocked;
  struct Case {
    const char* what;
    uint32_t mode, wordRegister, word;
    uint32_t num, den, fields;
    bool relocks;  // a new timing locks again (not on the unit's own clock)
  } cases[] = {
      {"at rest, 525-line SD", 0, 52, 0, 30000, 1001, 2, true},
      {"625-line DV playback on the internal clock", FwVideoNode::kModePlayback, 56, 0x0210, 25, 1, 2, false},
      {"720-line 59.94 on the selected input's clock", FwVideoNode::kModePlayback, 56, 0x34600, 60000, 1001, 1, true},
      {"1080 interlaced 29.97 with pulldown", FwVideoNode::kModePlayback, 56, 0xD380, 30000, 1001, 2, false},
      {"1080 segmented 25 capture", FwVideoNode::kModeCapture, 52, 0x52D0, 25, 1, 2, true},
  };
  uint32_t lastNum = 30000, lastDen = 1001;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    seen.clear();
    const platform::Ticks start = platform::Clock::Now();
    write(config, c.wordRegister, c.word);
    write(config, FwVideoNode::kMode, c.mode);
    EXPECT_DOUBLE_EQ(node.VSyncRate(), double(c.num) / c.den);
    EXPECT_EQ(node.FieldsPerFrame(), c.fields);
    run(start + 2 * platform::kTicksPerSecond);
    const platform::Ticks period = platform::kTicksPerSecond * c.den / c.num;
    std::vector<Report> syncs, statuses;
    for (const Report& r : seen) (r.unit == 1 ? syncs : statuses).push_back(r);
    // Two seconds of syncs, a period apart, each stamped with its own
    // cycle time.
    EXPECT_NEAR(double(syncs.size()), 2.0 * c.num / c.den, 1.0);
    for (size_t i = 0; i < syncs.size(); ++i) {
      const uint32_t v = syncs[i].value;
      const int64_t cycle = syncs[i].at / 1250 - 1;
      EXPECT_EQ((v >> 12) & 0x1FFF, static_cast<uint32_t>(cycle % 8000)) << i;
      EXPECT_EQ(v >> 25, static_cast<uint32_t>((cycle / 8000) & 0x7F)) << i;
      if (i > 0) {
        EXPECT_NEAR(double(syncs[i].at - syncs[i - 1].at), double(period), 1250.0) << i;
      }
    }
    EXPECT_EQ(node.Status(), locked) << "locked at the end";
    if (c.num * lastDen != lastNum * c.den && c.relocks) {
      // A new timing: the lock lost at once, found two frames on.
      ASSERT_EQ(statuses.size(), 3u);
      EXPECT_EQ(statuses[2].value, locked);
      EXPECT_EQ(statuses[0].value, 0u);
      EXPECT_EQ(statuses[1].value, FwVideoNode::kStatusGenlocked);
      EXPECT_NEAR(double(statuses[1].at - start), 2.0 * period, 2500.0);
      EXPECT_NEAR(double(statuses[2].at - statuses[1].at), double(period), 2500.0);
    }
    else {
      EXPECT_TRUE(statuses.empty()) << "the same timing keeps its lock";
    }
    lastNum = c.num, lastDen = c.den;
  }
  // The input pulled in a capture: no lock, nothing sent.
  seen.clear();
  write(config, FwVideoNode::kStreamControl, 1);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].value, locked | FwVideoNode::kStatusStreamArmed);
  std::vector<uint8_t> packet;
  EXPECT_TRUE(node.TalkVideo(&packet));
  node.SetInputSignal(false);
  EXPECT_FALSE(node.TalkVideo(&packet));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].value, FwVideoNode::kStatusStreamArmed);
  platform::Clock::SetManual(false);
}

// A DVCPRO HD file (its VAUX source pack says 1080 lines, its header 50
// Hz): the unit sends the video blocks of the four channels, channel
// after channel, 48 sequences a frame; a pack of another signal type
// leaves the file SD DV.
TEST(FwVideoNodeTest, ADVCProHDSourceSendsTheVideoBlocksOfItsFourChannels) {
  constexpr uint32_t kDif = 4 * 12 * 12000, kVideo = 4 * 12 * 135 * 80;
  std::vector<uint8_t> file(kDif);
  for (size_t at = 0; at < file.size(); at += 80) {
    for (size_t i = 0; i < 80; ++i) file[at + i] = static_cast<uint8_t>(at / 80 * 5 + i);
    file[at] = 0x96;
    // No stray source pack: the VAUX packs' headers blank.
    if (at % 12000 >= 3 * 80 && at % 12000 < 6 * 80)
      for (size_t pack = 0; pack < 15; ++pack) file[at + 3 + pack * 5] = 0xFF;
  }
  file[3] = 0xBF;
  const uint8_t sourcePack[5] = {0x60, 0xFF, 0xFF, 0xF4, 0xFF};
  std::copy(sourcePack, sourcePack + 5, file.begin() + 4 * 80 + 3 + 9 * 5);
  EXPECT_EQ(FwVideoDv::CodeOfDifFrame(file.data(), file.size()), 0x64766835u) << "'dvh5'";
  const std::string path = ::testing::TempDir() + "fwvideo-node-dvh5.dv";
  {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  }
  const auto units = VideoUnits(36);
  auto& isoc = static_cast<FwVideoUnit&>(*units[1]);
  auto& node = isoc.Node();
  node.SetPacketBytes(1664);
  ASSERT_TRUE(node.SetFrameSource("dv:" + path));
  EXPECT_EQ(node.FrameBytes(), 4 + kVideo);
  const std::vector<uint8_t> sent = node.SourceFrame(0);
  ASSERT_EQ(sent.size(), 4 + kVideo);
  size_t at = 4;
  for (uint32_t c = 0; c < 4; ++c)
    for (uint32_t q = 0; q < 12; ++q)
      for (uint32_t b = 0; b < 150; ++b) {
        if (b < 6 || (b - 6) % 16 == 0) continue;
        const uint8_t* block = file.data() + (c * 12 + q) * 12000 + b * 80;
        ASSERT_TRUE(std::equal(block + 1, block + 80, sent.begin() + static_cast<long>(at) + 1)) << c << " " << q << " " << b;
        at += 80;
      }
  // DVCPRO50 at 60 Hz, 720p at 60 Hz; an unknown type is SD DV.
  file[3] = 0x3F;
  const std::pair<uint8_t, uint32_t> types[] = {{0xC4, 0x6476356Eu}, {0xD8, 0x64766870u}, {0xC3, 0x64766320u}};
  for (const auto& [fourth, code] : types) {
    file[4 * 80 + 3 + 9 * 5 + 3] = fourth;
    EXPECT_EQ(FwVideoDv::CodeOfDifFrame(file.data(), file.size()), code) << static_cast<int>(fourth);
  }
}

// A DV source goes out as the unit's encoder sends it: each frame a start
// quadlet and the DIF frame's video blocks with their arbitrary bits 0,
// cut into packets of the packet size with a short last one, so that no
// packet carries two frames.
TEST(FwVideoNodeTest, ADVSourceSendsEachFramesVideoBlocksBehindAStartQuadlet) {
  struct Case {
    bool pal;
    uint32_t sequences;
  };
  for (const Case c : {Case{true, 12}, Case{false, 10}}) {
    SCOPED_TRACE(c.pal ? "625 lines" : "525 lines");
    const uint32_t dif = c.sequences * 12000;
    // Two DIF frames: header blocks with the system's DSF bit, every
    // other block a numbered pattern under an identifier with arbitrary
    // bits 6.
    std::vector<uint8_t> file(2 * dif);
    for (size_t at = 0; at < file.size(); at += 80) {
      for (size_t i = 0; i < 80; ++i) file[at + i] = static_cast<uint8_t>(at / 80 * 7 + i);
      file[at] = 0x96;
      if ((at % 12000) == 0) file[at + 3] = c.pal ? 0xBF : 0x3F;
    }
    const std::string path = ::testing::TempDir() + "fwvideo-node-" + (c.pal ? "pal" : "ntsc") + ".dv";
    {
      std::ofstream out(path, std::ios::binary);
      out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    }
    const auto units = VideoUnits(20);
    auto& isoc = static_cast<FwVideoUnit&>(*units[1]);
    auto& node = isoc.Node();
    node.SetPacketBytes(416);
    ASSERT_TRUE(node.SetFrameSource("dv:" + path));
    const uint32_t video = c.sequences * 135 * 80;
    EXPECT_EQ(node.FrameBytes(), 4 + video);
    isoc.Write(FwVideoNode::kChannel, Be(7).data(), 4, nullptr);
    isoc.Write(FwVideoNode::kMode, Be(FwVideoNode::kModeCapture).data(), 4, nullptr);
    isoc.Write(FwVideoNode::kStreamControl, Be(1).data(), 4, nullptr);
    ASSERT_TRUE(node.Capturing());
    for (int frame = 0; frame < 3; ++frame) {
      std::vector<uint8_t> sent;
      std::vector<size_t> sizes;
      while (sent.size() < 4 + video) {
        std::vector<uint8_t> packet;
        ASSERT_TRUE(isoc.TalkPacket(0, 0, &packet));
        sizes.push_back(packet.size());
        sent.insert(sent.end(), packet.begin(), packet.end());
      }
      EXPECT_EQ(node.FramesSent(), static_cast<uint64_t>(frame + 1));
      ASSERT_EQ(sent.size(), 4 + video) << "the frame's last packet ends it";
      EXPECT_EQ(sizes.back(), (4 + video) % 416 ? (4 + video) % 416 : 416);
      EXPECT_EQ(std::vector<uint8_t>(sent.begin(), sent.begin() + 4), (std::vector<uint8_t>{0x01, 0xA0, 7, 0xA1}));
      // The third frame is the file's first again.
      const uint8_t* source = file.data() + (frame % 2) * dif;
      size_t at = 4;
      for (uint32_t q = 0; q < c.sequences; ++q)
        for (uint32_t b = 0; b < 150; ++b) {
          if (b < 6 || (b - 6) % 16 == 0) continue;
          const uint8_t* block = source + q * 12000 + b * 80;
          ASSERT_EQ(sent[at], 0x90) << frame << " " << q << " " << b;
          ASSERT_TRUE(std::equal(block + 1, block + 80, sent.begin() + static_cast<long>(at) + 1)) << frame << " " << q << " " << b;
          at += 80;
        }
    }
    // The machine word gives a video line's node the same picture, and
    // the description keeps it.
    MachineDescription description;
    std::string error;
    ASSERT_TRUE(MachineDescription::Parse("firewire Video product=20 video=1 picture=dv:" + path + "\n", &description, &error))
        << error;
    MachineDescription again;
    ASSERT_TRUE(MachineDescription::Parse(description.Format(), &again, &error)) << error;
    EXPECT_EQ(again.units[0].picture, "dv:" + path);
    const auto described = MakeUnits(again.units[0]);
    EXPECT_EQ(static_cast<FwVideoUnit&>(*described[0]).Node().FrameBytes(), 4 + video);
    // The frames' blocks (the start quadlet names the running stream).
    const std::vector<uint8_t> mine = static_cast<FwVideoUnit&>(*described[0]).Node().SourceFrame(1);
    const std::vector<uint8_t> theirs = node.SourceFrame(1);
    ASSERT_EQ(mine.size(), theirs.size());
    EXPECT_TRUE(std::equal(mine.begin() + 4, mine.end(), theirs.begin() + 4));
    // A DV input sends packets of its kind's bus format, told in the start
    // quadlet, without the host setting any size.
    EXPECT_EQ(mine[0] << 8 | mine[1], 416);
    std::remove(path.c_str());
  }
  std::string error;
  MachineDescription description;
  for (const char* line : {"firewire Video product=20 video=1 picture=bars", "firewire Video product=20 video=1 picture=dv:",
                           "firewire Tavrik product=21 picture=dv:x.dv", "pcie Sarvex product=pcivideo picture=dv:x.dv"})
    EXPECT_FALSE(MachineDescription::Parse(line, &description, &error)) << line;
}

// The faults a video node's description schedules at its input: kept
// through the description's text, and a word that is not one refused with
// its reason.
TEST(FwVideoNodeTest, TheDescriptionsInputFaultsAreKeptAndABadOneIsRefused) {
  MachineDescription description;
  std::string error;
  ASSERT_TRUE(MachineDescription::Parse("firewire Video product=20 video=1 faults=stall:60:1000,header:150\n",
                                        &description, &error))
      << error;
  MachineDescription again;
  ASSERT_TRUE(MachineDescription::Parse(description.Format(), &again, &error)) << error;
  EXPECT_EQ(again.units[0].faults, "stall:60:1000,header:150");
  std::vector<FwVideoNode::InputFault> faults;
  ASSERT_TRUE(FwVideoNode::ParseInputFaults(again.units[0].faults, &faults, &error)) << error;
  ASSERT_EQ(faults.size(), 2u);
  EXPECT_TRUE(faults[0].stall);
  EXPECT_EQ(faults[0].frame, 60u);
  EXPECT_EQ(faults[0].outTicks, 1000 * platform::kTicksPerMillisecond);
  EXPECT_FALSE(faults[1].stall);
  EXPECT_EQ(faults[1].frame, 150u);
  struct Case {
    const char* line;
    const char* reason;
  } cases[] = {
      {"firewire Video product=20 video=1 faults=stall:60", "bad fault \"stall:60\""},
      {"firewire Video product=20 video=1 faults=stall:60:0", "bad fault \"stall:60:0\""},
      {"firewire Video product=20 video=1 faults=header:1,", "bad fault \"\""},
      {"firewire Video product=20 video=1 faults=header:x", "bad fault \"header:x\""},
      {"firewire Tavrik product=21 faults=header:1", "applies only to a FireWire video interface"},
      {"pcie Sarvex product=pcivideo faults=header:1", "applies only to a FireWire video interface"},
  };
  for (const Case& c : cases) {
    error.clear();
    EXPECT_FALSE(MachineDescription::Parse(c.line, &description, &error)) << c.line;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.line << ": " << error;
  }
}

}  // namespace
}  // namespace hardware

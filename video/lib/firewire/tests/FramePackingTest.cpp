// FireWire formats and the frames of a FireWire ring: row lookup, bus
// packet and data sizes, the hardware format of full-raster requests, the
// uncompressed slot of a Quiven4, and DV frames rebuilt from the video
// blocks the simulated unit carries, checked by ffmpeg and ffprobe.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "hardware/fwvideo/FwVideoDv.h"
#include "hardware/fwvideo/FwVideoLines.h"
#include "video/lib/FireWireVideoFormat.h"
#include "video/lib/VideoConfigPtr.h"
#include "video/lib/VideoServiceImpl.h"
#include "video/lib/firewire/FPGAConfigurations.h"
#include "video/lib/firewire/FireWireVideoFrame.h"
#include "video/lib/firewire/tests/FireWireConfigFixture.h"
#include "video/lib/firewire/tests/ToolFiles.h"

namespace {

using namespace fwtools;

constexpr uint32_t kBlock = 80;
constexpr uint32_t kSequence = 12000;

// The code of a four-character text.
unsigned long Code(const char* text) {
  return static_cast<unsigned long>(static_cast<uint8_t>(text[0])) << 24 | static_cast<unsigned long>(static_cast<uint8_t>(text[1])) << 16 |
         static_cast<unsigned long>(static_cast<uint8_t>(text[2])) << 8 | static_cast<uint8_t>(text[3]);
}

VideoFormat Format(unsigned long code, uint32_t flags) {
  return VideoFormat(std::make_unique<FireWireVideoFormat>(code, flags));
}

// The video blocks of a DIF frame, sequence after sequence.
std::vector<uint8_t> VideoBlocks(const uint8_t* dif, uint32_t sequences) {
  std::vector<uint8_t> blocks;
  for (uint32_t s = 0; s < sequences; ++s)
    for (uint32_t b = 0; b < 150; ++b)
      if (b >= 6 && (b - 6) % 16 != 0) blocks.insert(blocks.end(), dif + s * kSequence + b * kBlock, dif + s * kSequence + (b + 1) * kBlock);
  return blocks;
}

// The blocks of one channel's DIF frame that the unit does not carry, as
// the packer rebuilds them: every block identified by its section,
// sequence and number; the header with the system's DSF byte and the
// kind's application IDs (`header`: bytes 3 to 7); the source and
// source-control packs at byte 3 of the first VAUX block and byte 48 of
// the third of every sequence (the even sequences' and the odd ones'
// places, each sequence carrying both so that a decoder finds the signal
// type wherever it looks first); empty subcode and audio blocks; the
// no-information byte 0xFF everywhere else.
void ExpectRebuiltBlocks(const uint8_t* dif, uint32_t sequences, const std::array<uint8_t, 5>& header,
                         const std::array<uint8_t, 10>& packs, const std::string& what) {
  for (uint32_t s = 0; s < sequences; ++s)
    for (uint32_t b = 0; b < 150; ++b) {
      uint32_t section = 0, number = 0;
      if (b == 0) {
        section = 0;
      } else if (b < 3) {
        section = 1, number = b - 1;
      } else if (b < 6) {
        section = 2, number = b - 3;
      } else if ((b - 6) % 16 == 0) {
        section = 3, number = (b - 6) / 16;
      } else {
        continue;  // a video block: the unit's
      }
      const uint8_t* block = dif + s * kSequence + b * kBlock;
      std::array<uint8_t, kBlock> expected;
      expected.fill(0xFF);
      expected[0] = static_cast<uint8_t>(section << 5 | 0x1F);
      expected[1] = static_cast<uint8_t>(s << 4 | 0x07);  // channel 0
      expected[2] = static_cast<uint8_t>(number);
      if (section == 0) std::copy(header.begin(), header.end(), expected.begin() + 3);
      if (section == 2 && number == 0) std::copy(packs.begin(), packs.end(), expected.begin() + 3);
      if (section == 2 && number == 2) std::copy(packs.begin(), packs.end(), expected.begin() + 48);
      for (uint32_t i = 0; i < kBlock; ++i)
        if (block[i] != expected[i]) {
          ADD_FAILURE() << what << ": sequence " << s << " block " << b << " byte " << i << " is "
                        << static_cast<int>(block[i]) << ", not " << static_cast<int>(expected[i]);
          return;
        }
    }
}

// The host's side of the stream: the CIP headers checked and taken off,
// the blocks laid into the slot after its header.
std::vector<uint8_t> ReceiveIntoSlot(const std::vector<std::vector<uint8_t>>& packets, uint32_t header,
                                     bool fiftyHz) {
  std::vector<uint8_t> slot(header);
  uint8_t dbc = packets.empty() ? 0 : packets[0][3];
  for (const auto& packet : packets) {
    EXPECT_GE(packet.size(), 8u + kBlock);
    EXPECT_EQ(packet[1], 20) << "one DIF block a data block";
    EXPECT_EQ(packet[3], dbc) << "the data block count runs on";
    EXPECT_EQ(packet[4] & 0xC0, 0x80) << "FMT 0: DV";
    EXPECT_EQ((packet[5] & 0x80) != 0, fiftyHz);
    EXPECT_EQ((packet.size() - 8) % kBlock, 0u);
    dbc = static_cast<uint8_t>(dbc + (packet.size() - 8) / kBlock);
    slot.insert(slot.end(), packet.begin() + 8, packet.end());
  }
  return slot;
}

TEST(FireWireFormatTest, RowsOfARequest) {
  const struct {
    const char* code;
    uint32_t flags;
    const char* rowCode;
    long height;
    uint32_t rowFlags;
    unsigned long bytes;
  } rows[] = {
      {"abcd", 0x24, "dvc ", 480, 0x024, 120000},  {"2vuy", 0x24, "2vuy", 480, 0x024, 691200},
      {"2vuy", 0x04, "2vuy", 486, 0x004, 699840},  {"2vuy", 0x408, "2vuy", 720, 0x408, 1843200},
      {"2vuy", 0x104, "2vuy", 486, 0x104, 699840}, {"v210", 0x410, "v210", 1080, 0x410, 5529600},
      {"dvh5", 0x300, "dvh5", 1080, 0x010, 576000}, {"FR10", 0x008, "FR10", 720, 0x008, 731520},
  };
  for (const auto& r : rows) {
    const FireWireVideoFormat format(Code(r.code), r.flags);
    EXPECT_EQ(format.QTFormat(), Code(r.rowCode)) << r.code;
    EXPECT_EQ(format.Height(), r.height) << r.code;
    EXPECT_EQ(format.GetFlags(), r.rowFlags) << r.code << " " << std::hex << r.flags;
    EXPECT_EQ(format.BytesPerFrame(), r.bytes) << r.code;
  }
}

TEST(FireWireFormatTest, PacketAndSegmentSizes) {
  const struct {
    const char* code;
    uint32_t flags;
    unsigned long softwareID;
    double fps;
    unsigned long packet;
  } sizes[] = {
      {"dvh5", 0, 36, 25, 1664},      {"dvh5", 0, 36, 29.97, 2000},   {"dvh2", 0, 20, 29.96, 2000},
      {"dvh6", 0, 36, 29.97, 1664},   {"dvhq", 0, 36, 50, 1696},      {"dvpp", 0, 36, 25, 416},
      {"dvc ", 0x24, 20, 29.97, 416}, {"dv5p", 0, 36, 25, 832},       {"2vuy", 0x04, 36, 29.97, 2656},
      {"2vuy", 0x04, 20, 29.97, 2624}, {"2vuy", 0x02, 36, 25, 2624},  {"v210", 0x24, 36, 29.97, 3552},
      {"v210", 0x02, 36, 25, 3520},   {"FR10", 0x08, 36, 59.94, 5760}, {"FR10", 0x10, 36, 29.97, 6272},
  };
  for (const auto& s : sizes) {
    const FireWireVideoFormat format(Code(s.code), s.flags);
    EXPECT_EQ(format.GetMaxFWPacketSize(s.softwareID, s.fps), s.packet) << s.code << " " << s.softwareID << " " << s.fps;
  }
  EXPECT_EQ(FireWireVideoFormat(FourCC("FR10"), 0x08).GetFullRasterSegmentSize(), 731520u / 720);
  EXPECT_EQ(FireWireVideoFormat(FourCC("FRL0"), 0x10).GetFullRasterSegmentSize(), 842400u / 1620);
  EXPECT_EQ(FireWireVideoFormat(FourCC("dvpp"), 0).GetFWDataSize(36), 12u * 135 * 80);
  // The FPGA table: the first configuration that holds every bit.
  EXPECT_EQ(FindFPGAConfiguration(0x0C3), 0);
  EXPECT_EQ(FindFPGAConfiguration(0x040), 0);
  EXPECT_EQ(FindFPGAConfiguration(0x028), 1);
  EXPECT_EQ(FindFPGAConfiguration(0x180), 8);
  EXPECT_EQ(FindFPGAConfiguration(0x300), -1);
  EXPECT_EQ(FPGAConfigurations()[9].name, UString(u"Vx280"));
  EXPECT_TRUE(FPGAConfigurations()[0].marked);
}

TEST(FireWireFrameTest, AQuiven4CarriesA480LineFrameFourLinesIntoA486LineSlot) {
  for (const char* code : {"2vuy", "v210"}) {
    const bool tenBit = code[1] == '2';
    const unsigned long line = tenBit ? 1920 : 1440;
    const VideoFormat format = Format(Code(code), 0x24);
    std::vector<uint8_t> slot(4 + 486 * line, 0x55);
    auto frame = FireWireVideoFrame::CreateFrame(36, format, 29.97, 4, slot.data(), 3);
    ASSERT_NE(dynamic_cast<Uncompressed_Frame*>(frame.get()), nullptr);
    EXPECT_EQ(frame->GetIndex(), 3u);
    EXPECT_EQ(frame->GetPtr(), slot.data());
    EXPECT_EQ(frame->GetFramePtr(), slot.data() + 4 + 4 * line);
    auto isBlack = [&](unsigned long first, unsigned long count) {
      for (unsigned long i = 0; i < count * line; i += 8) {
        const uint8_t* at = slot.data() + 4 + first * line + i;
        const uint8_t expected2vuy[8] = {0x80, 0x10, 0x80, 0x10, 0x80, 0x10, 0x80, 0x10};
        const uint8_t expectedV210[8] = {0x00, 0x02, 0x01, 0x20, 0x40, 0x00, 0x08, 0x04};
        if (std::memcmp(at, tenBit ? expectedV210 : expected2vuy, 8) != 0) return false;
      }
      return true;
    };
    EXPECT_TRUE(isBlack(0, 4)) << code;
    EXPECT_TRUE(isBlack(484, 2)) << code;
    EXPECT_EQ(slot[4 + 4 * line], 0x55) << code << ": the frame itself is untouched";
    EXPECT_EQ(slot[4 + 484 * line - 1], 0x55) << code;
    EXPECT_EQ(slot[3], 0x55) << code << ": the header is the engine's";
    // A Quiven3 slot holds the 480 lines only.
    std::vector<uint8_t> older(4 + 480 * line, 0x55);
    auto frame3 = FireWireVideoFrame::CreateFrame(20, format, 29.97, 4, older.data(), 0);
    EXPECT_EQ(frame3->GetFramePtr(), older.data() + 4);
    EXPECT_EQ(older[4], 0x55);
  }
  // Codes that are neither uncompressed nor DV have no ring frame.
  uint8_t byte = 0;
  try {
    FireWireVideoFrame::CreateFrame(36, VideoFormat(std::make_unique<UnknownVideoFormat>()), 25, 0, &byte, 0);
    ADD_FAILURE() << "no throw";
  } catch (unsigned long error) {
    EXPECT_EQ(error, kVideoParameterError);
  }
}

TEST(FireWireFrameTest, AnUncompressedFrameComesBackFromTheUnitsLinePackets) {
  const struct {
    const char* code;
    uint32_t flags;
    unsigned long softwareID;
    unsigned long slotLines;
  } cases[] = {{"2vuy", 0x24, 36, 486}, {"2vuy", 0x24, 20, 480}, {"v210", 0x02, 36, 576}, {"2vuy", 0x04, 36, 486}};
  for (const auto& c : cases) {
    const VideoFormat format = Format(Code(c.code), c.flags);
    const FireWireVideoFormat fw(Code(c.code), c.flags);
    const unsigned long line = format.BytesPerFrame() / static_cast<unsigned long>(format.Height());
    // The unit's frame: its slot lines, a pattern in each.
    std::vector<uint8_t> sent(c.slotLines * line);
    for (size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<uint8_t>(i / line * 3 + i % 251);
    ASSERT_EQ(sent.size(), fw.GetFWDataSize(c.softwareID)) << c.code;
    const uint32_t packetBytes = static_cast<uint32_t>(fw.GetMaxFWPacketSize(c.softwareID, 29.97));
    const auto packets = hardware::FwVideoLines::Packets(sent, packetBytes, format.Height() == 576, 1);
    std::vector<uint8_t> slot(4);
    for (const auto& p : packets) {
      ASSERT_LE(p.size(), packetBytes);
      EXPECT_EQ(p[4], 0xA0);
      slot.insert(slot.end(), p.begin() + 8, p.end());
    }
    ASSERT_EQ(slot.size(), 4 + sent.size());
    // The first line the client gets is the slot's fifth on a Quiven4's
    // 480-line frame, its first otherwise; black then stands where the
    // unit's first four lines were.
    const std::vector<uint8_t> received(slot.begin() + 4, slot.end());
    auto frame = FireWireVideoFrame::CreateFrame(c.softwareID, format, 29.97, 4, slot.data(), 0);
    std::vector<uint8_t> out(format.BytesPerFrame());
    frame->WriteToBuffer(out.data(), out.size(), 0, false, 0);
    const unsigned long skip = c.slotLines - static_cast<unsigned long>(format.Height()) == 6 ? 4 : 0;
    EXPECT_TRUE(std::equal(out.begin(), out.end(), received.begin() + static_cast<long>(skip * line)))
        << c.code << " " << c.softwareID;
  }
}

TEST(FireWireFrameTest, UncompressedFramesPackLineByLineAndReadWholeOrScaled) {
  const VideoFormat format = Format(FourCC("2vuy"), 0x02);  // 720 x 576
  const unsigned long bytes = format.BytesPerFrame();
  const unsigned long line = 1440;
  std::vector<uint8_t> slot(bytes);
  for (size_t i = 0; i < slot.size(); ++i) slot[i] = static_cast<uint8_t>(i * 7 + i / line);
  auto frame = FireWireVideoFrame::CreateFrame(36, format, 25, 0, slot.data(), 0);
  // Too small a destination receives nothing.
  std::vector<uint8_t> small(bytes - 1, 0xEE);
  frame->PackFrame(small.data(), small.size(), line, false, 0);
  EXPECT_EQ(small, std::vector<uint8_t>(bytes - 1, 0xEE));
  // WriteToBuffer: the frame as it stands.
  std::vector<uint8_t> out(bytes);
  frame->WriteToBuffer(out.data(), out.size(), 0, false, 0);
  EXPECT_EQ(out, slot);
  // A wider step spaces the lines and leaves the gaps alone.
  std::vector<uint8_t> spaced(576 * 1600, 0xEE);
  frame->PackFrame(spaced.data(), spaced.size(), 1600, false, 0);
  for (unsigned long y : {0ul, 1ul, 300ul, 575ul}) {
    EXPECT_EQ(std::memcmp(spaced.data() + y * 1600, slot.data() + y * line, line), 0) << y;
    EXPECT_EQ(spaced[y * 1600 + line], 0xEE) << y;
  }
  // A client raster of the format's width is copied whole; a 4:3 narrower
  // one (540 pixels) is scaled up to the 720 of the format.
  std::vector<uint8_t> client(bytes, 0);
  for (size_t i = 0; i < client.size(); ++i) client[i] = static_cast<uint8_t>(i % 251);
  frame->ReadFromBuffer(client.data(), client.size(), 720);
  EXPECT_EQ(std::memcmp(frame->GetFramePtr(), client.data(), bytes), 0);
  std::vector<uint8_t> narrow(576 * 540 * 2);
  for (size_t i = 0; i < narrow.size(); i += 4) {
    narrow[i] = 0x80, narrow[i + 1] = 0x70, narrow[i + 2] = 0x80, narrow[i + 3] = 0x70;
  }
  frame->ReadFromBuffer(narrow.data(), narrow.size(), 540);
  // (The scaler's last group of a line blends past the line's end.)
  for (unsigned long i = 0; i < bytes; i += 2) {
    if (i % line >= line - 16) continue;
    ASSERT_EQ(frame->GetFramePtr()[i], 0x80) << i;
    ASSERT_EQ(frame->GetFramePtr()[i + 1], 0x70) << i;
  }
}

// The high-definition uncompressed rows are larger than the slot their
// stream takes on the bus: a frame reads and writes its slot's bytes and
// never the memory behind it (the next slot, or past the end of the ring).
TEST(FireWireFrameTest, AnUncompressedFrameLargerThanItsSlotStaysInside) {
  for (const unsigned long kind : {FourCC("2vuy"), FourCC("v210")}) {
    SCOPED_TRACE(kind);
    const VideoFormat format = Format(kind, 0x408);  // 1280 x 720
    const unsigned long bytes = format.BytesPerFrame();
    const unsigned long slotBytes = format.GetFireWireVideoFormat()->GetFWDataSize(36);
    ASSERT_LT(slotBytes, bytes);
    // The slot, its header before it and what lies behind it.
    std::vector<uint8_t> ring(4 + slotBytes + bytes, 0x5A);
    auto frame = FireWireVideoFrame::CreateFrame(36, format, 59.94, 4, ring.data(), 0);
    const std::vector<uint8_t> client(bytes, 0x11);
    frame->ReadFromBuffer(client.data(), client.size(), 1280);
    EXPECT_EQ(std::count(ring.begin() + 4, ring.begin() + 4 + static_cast<long>(slotBytes), 0x11), static_cast<long>(slotBytes));
    EXPECT_EQ(std::count(ring.begin() + 4 + static_cast<long>(slotBytes), ring.end(), 0x5A), static_cast<long>(bytes))
        << "nothing is written behind the slot";
    std::vector<uint8_t> out(bytes, 0xEE);
    frame->WriteToBuffer(out.data(), out.size(), 0, false, 0);
    EXPECT_EQ(std::count(out.begin(), out.begin() + static_cast<long>(slotBytes), 0x11), static_cast<long>(slotBytes));
    EXPECT_EQ(std::count(out.begin() + static_cast<long>(slotBytes), out.end(), 0xEE), static_cast<long>(bytes - slotBytes))
        << "nothing is read from behind the slot";
  }
}

class FullRasterHardwareTest : public FireWireConfigFixture {};

TEST_F(FullRasterHardwareTest, TheQuiven4sQualityPicksTheFullRasterKindOfTenBitClients) {
  Open();
  VideoConfigPtr config(fConfig.release());
  FireWireVideoConfig* fw = config->GetFireWireVideoConfig(false);
  ASSERT_NE(fw, nullptr);
  const uint32_t node = fw->GetNode();
  const struct {
    uint32_t quality;
    const char* tenBit;
  } cases[] = {{400, "FR10"}, {250, "FRM0"}, {200, "FRL0"}, {300, "FRL0"}};
  for (const auto& c : cases) {
    Notify(zarnfw::kFWNotifyQuadletWritten, node, 804, c.quality);
    const VideoFormat hardware = Format(FourCC("v210"), 0x410).GetHardwareFormat(config);
    EXPECT_EQ(hardware.QTFormat(), Code(c.tenBit)) << c.quality;
    EXPECT_EQ(hardware.GetFlags(), 0x010u);
    EXPECT_EQ(hardware.Height(), 1080);
    EXPECT_EQ(Format(FourCC("2vuy"), 0x410).GetHardwareFormat(config).QTFormat(), FourCC("FRL0")) << "8-bit";
  }
  EXPECT_EQ(Format(FourCC("2vuy"), 0x004).GetHardwareFormat(config), Format(FourCC("2vuy"), 0x004));
  config.reset();
}

// The unit's wire carries the 135 video blocks of each DIF sequence and no
// other (its frame on the bus is 12 x 135 blocks): the file's subcode,
// VAUX and audio blocks never reach the host, and the packer builds its
// own. So the file comes back exactly in every block the wire carries,
// and the others are the packer's.
TEST(FireWireDVTest, APALDVFileComesBackFromTheUnitsPacketsAndFFprobeReadsIt) {
  ScratchFolder folder;
  const int frames = 25;
  const std::vector<uint8_t> file = MakeDvFile(folder, true, frames);
  ASSERT_EQ(file.size(), static_cast<size_t>(frames) * 144000) << "144000-byte PAL frames";
  const VideoFormat format = Format(FourCC("dvpp"), 0);
  const hardware::DvKind kind = hardware::FwVideoDv::KindOf(FourCC("dvpp"));
  const FireWireVideoFormat fwFormat(FourCC("dvpp"), 0);
  ASSERT_EQ(fwFormat.GetFWDataSize(36), 12u * 135 * kBlock) << "a frame on the bus: the video blocks";
  const std::array<uint8_t, 10> packs = {0x60, 0xFF, 0xFF, 0x20, 0xFF, 0x61, 0x3F, 0xC8, 0xFC, 0xFF};
  std::vector<uint8_t> out;
  for (int f = 0; f < frames; ++f) {
    const uint8_t* dif = file.data() + f * 144000;
    const std::vector<uint8_t> deviceFrame = hardware::FwVideoDv::DeviceFrame(dif, 144000, kind);
    ASSERT_EQ(deviceFrame.size(), fwFormat.GetFWDataSize(36));
    const auto packets = hardware::FwVideoDv::Packets(deviceFrame, kind, fwFormat.GetMaxFWPacketSize(36, 25), 1);
    for (const auto& p : packets) ASSERT_LE(p.size(), 416u);
    std::vector<uint8_t> slot = ReceiveIntoSlot(packets, 4, true);
    ASSERT_EQ(slot.size(), 4 + deviceFrame.size());
    auto frame = FireWireVideoFrame::CreateFrame(36, format, 25, 4, slot.data(), static_cast<unsigned long>(f));
    std::vector<uint8_t> rebuilt(144000, 0xEE);
    frame->WriteToBuffer(rebuilt.data(), rebuilt.size(), 0, false, 0);
    // Every block the wire carried is the file's, byte for byte, in its
    // place.
    EXPECT_EQ(VideoBlocks(rebuilt.data(), 12), VideoBlocks(dif, 12)) << "frame " << f;
    // The rest as the packer builds it, the header as the file has it:
    // the 625/50 system and DVCPRO's application IDs.
    std::array<uint8_t, 5> header{};
    std::copy(dif + 3, dif + 8, header.begin());
    EXPECT_EQ(header, (std::array<uint8_t, 5>{0xBF, 0xF9, 0x79, 0x79, 0x79}));
    ExpectRebuiltBlocks(rebuilt.data(), 12, header, packs, "frame " + std::to_string(f));
    // The library's own reading of the file gives the unit's frame.
    std::vector<uint8_t> unpacked(4 + deviceFrame.size(), 0);
    auto client = FireWireVideoFrame::CreateFrame(36, format, 25, 4, unpacked.data(), 0);
    client->ReadFromBuffer(dif, 144000, 0);
    EXPECT_TRUE(std::equal(deviceFrame.begin(), deviceFrame.end(), unpacked.begin() + 4)) << "frame " << f;
    out.insert(out.end(), rebuilt.begin(), rebuilt.end());
  }
  const auto path = folder / "out.dv";
  WriteFile(path, out);
  const std::string probe = Probe(path);
  EXPECT_NE(probe.find("codec_name=dvvideo"), std::string::npos) << probe;
  EXPECT_NE(probe.find("width=720"), std::string::npos) << probe;
  EXPECT_NE(probe.find("height=576"), std::string::npos) << probe;
  EXPECT_NE(probe.find("r_frame_rate=25/1"), std::string::npos) << probe;
  EXPECT_NE(probe.find("pix_fmt=yuv411p"), std::string::npos) << probe << "DVCPRO's 4:1:1";
  EXPECT_NE(probe.find("nb_read_frames=25"), std::string::npos) << probe;
}

TEST(FireWireDVTest, AnNTSCDVCProFrameSurvivesUnpackAndPack) {
  ScratchFolder folder;
  const std::vector<uint8_t> file = MakeDvFile(folder, false, 1);
  ASSERT_EQ(file.size(), 120000u);
  const VideoFormat format = Format(FourCC("dvc "), 0x24);
  std::vector<uint8_t> slot(4 + 108000);
  auto frame = FireWireVideoFrame::CreateFrame(20, format, 29.97, 4, slot.data(), 0);
  auto* dv = dynamic_cast<DVCProNTSC_Frame*>(frame.get());
  ASSERT_NE(dv, nullptr);
  dv->UnpackFrame(file.data(), file.size());
  std::vector<uint8_t> once(120000);
  dv->PackFrame(once.data(), once.size(), 0, false, 0);
  // The video blocks are the file's; the others, which the slot does not
  // hold, are rebuilt: the 525/60 system, IEC 61834 application IDs.
  EXPECT_EQ(VideoBlocks(once.data(), 10), VideoBlocks(file.data(), 10));
  ExpectRebuiltBlocks(once.data(), 10, {0x3F, 0xF8, 0x78, 0x78, 0x78},
                      {0x60, 0xFF, 0xFF, 0x00, 0xFF, 0x61, 0x3F, 0xC8, 0xFC, 0xFF}, "NTSC");
  // The frame as the library builds it goes through both unchanged.
  dv->UnpackFrame(once.data(), once.size());
  std::vector<uint8_t> twice(120000);
  dv->PackFrame(twice.data(), twice.size(), 0, false, 0);
  EXPECT_EQ(twice, once);
  // A short source or destination is left alone.
  std::vector<uint8_t> shortOut(119999, 0xEE);
  dv->PackFrame(shortOut.data(), shortOut.size(), 0, false, 0);
  EXPECT_EQ(shortOut, std::vector<uint8_t>(119999, 0xEE));
  const auto path = folder / "ntsc-out.dv";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(once.data()), 120000);
  const std::string probe = Probe(path);
  EXPECT_NE(probe.find("codec_name=dvvideo"), std::string::npos) << probe;
  EXPECT_NE(probe.find("height=480"), std::string::npos) << probe;
  EXPECT_NE(probe.find("r_frame_rate=30000/1001"), std::string::npos) << probe;
}

// A DIF frame of an HD kind: blocks identified by section, sequence and
// channel, video payloads random.
std::vector<uint8_t> MakeHDFrame(const hardware::DvKind& kind, uint32_t seed) {
  std::vector<uint8_t> frame(hardware::FwVideoDv::DifFrameBytes(kind), 0xFF);
  std::mt19937 random(seed);
  for (uint32_t c = 0; c < kind.channels; ++c)
    for (uint32_t s = 0; s < kind.slots; ++s)
      for (uint32_t b = 0; b < 150; ++b) {
        uint8_t* block = frame.data() + ((c * kind.slots + s) * 150 + b) * kBlock;
        const bool video = b >= 6 && (b - 6) % 16 != 0;
        block[0] = video ? 0x9F : 0x1F;
        block[1] = static_cast<uint8_t>(s << 4 | (c & 1) << 3 | ((c & 2) ? 0 : 4) | 3);
        block[2] = static_cast<uint8_t>(b);
        if (video)
          for (uint32_t i = 3; i < kBlock; ++i) block[i] = static_cast<uint8_t>(random());
      }
  return frame;
}

TEST(FireWireDVTest, HDKindsRoundTripThroughTheUnitsBlockOrder) {
  const VideoFormat format = Format(FourCC("dvh5"), 0);
  const hardware::DvKind kind = hardware::FwVideoDv::KindOf(FourCC("dvh5"));
  const std::vector<uint8_t> dif = MakeHDFrame(kind, 5);
  ASSERT_EQ(dif.size(), 576000u);
  const std::vector<uint8_t> deviceFrame = hardware::FwVideoDv::DeviceFrame(dif.data(), 576000, kind);
  ASSERT_EQ(deviceFrame.size(), FireWireVideoFormat(FourCC("dvh5"), 0).GetFWDataSize(36));
  const auto packets = hardware::FwVideoDv::Packets(deviceFrame, kind, 1664, 2);
  std::vector<uint8_t> slot = ReceiveIntoSlot(packets, 4, true);
  auto frame = FireWireVideoFrame::CreateFrame(36, format, 25, 4, slot.data(), 0);
  std::vector<uint8_t> rebuilt(576000);
  frame->WriteToBuffer(rebuilt.data(), rebuilt.size(), 0, false, 0);
  EXPECT_EQ(VideoBlocks(rebuilt.data(), 48), VideoBlocks(dif.data(), 48));
  // Each sequence is the 1080/25 system's: DSF set, the kind's packs.
  for (uint32_t s = 0; s < 48; ++s) {
    const uint8_t* sequence = rebuilt.data() + s * kSequence;
    EXPECT_EQ(sequence[3], 0xBF) << s;
    const uint8_t source[5] = {0x60, 0xFF, 0xFF, 0xF4, 0x7F};
    EXPECT_EQ(std::memcmp(sequence + 3 * kBlock + 3, source, 5), 0) << s;
    EXPECT_EQ(std::memcmp(sequence + 5 * kBlock + 48, source, 5), 0) << s;
    EXPECT_EQ(sequence[1] >> 4, s % 12) << "the sequence number";
  }
  // And back into the unit's order.
  std::vector<uint8_t> again(4 + deviceFrame.size());
  auto client = FireWireVideoFrame::CreateFrame(36, format, 25, 4, again.data(), 0);
  client->ReadFromBuffer(rebuilt.data(), rebuilt.size(), 0);
  EXPECT_TRUE(std::equal(deviceFrame.begin(), deviceFrame.end(), again.begin() + 4));
}

TEST(FireWireDVTest, The720LineKindsFillUnusedPlacesAndBuildTheUpperChannels) {
  const hardware::DvKind hq = hardware::FwVideoDv::KindOf(FourCC("dvhq"));
  const std::vector<uint8_t> dif = MakeHDFrame(hq, 9);
  ASSERT_EQ(dif.size(), 288000u);
  const std::vector<uint8_t> device = hardware::FwVideoDv::DeviceFrame(dif.data(), 288000, hq);
  ASSERT_EQ(device.size(), 216000u);
  std::vector<uint8_t> slot(device);
  auto frame = FireWireVideoFrame::CreateFrame(36, Format(FourCC("dvhq"), 0), 50, 0, slot.data(), 0);
  std::vector<uint8_t> out(288000, 0xEE);
  frame->PackFrame(out.data(), out.size(), 0, false, 0);
  for (uint32_t c = 0; c < 2; ++c) {
    EXPECT_EQ(VideoBlocks(out.data() + c * 12 * kSequence, 10), VideoBlocks(dif.data() + c * 12 * kSequence, 10));
    for (uint32_t s = 10; s < 12; ++s) {
      const uint8_t* sequence = out.data() + (c * 12 + s) * kSequence;
      for (uint32_t b = 0; b < 150; ++b) {
        EXPECT_EQ(sequence[b * kBlock] >> 5, 4) << "video block identifier";
        EXPECT_EQ(sequence[b * kBlock + 2], b);
        EXPECT_EQ(sequence[b * kBlock + 40], 0);
      }
    }
  }
  // 720/60 with the channel choice: channels 2 and 3, numbered here.
  const hardware::DvKind hp = hardware::FwVideoDv::KindOf(FourCC("dvhp"));
  const std::vector<uint8_t> dif60 = MakeHDFrame(hp, 11);
  std::vector<uint8_t> slot60 = hardware::FwVideoDv::DeviceFrame(dif60.data(), 240000, hp);
  auto frame60 = FireWireVideoFrame::CreateFrame(36, Format(FourCC("dvhp"), 0), 59.94, 0, slot60.data(), 0);
  std::vector<uint8_t> upper(240000);
  frame60->PackFrame(upper.data(), upper.size(), 1, true, 0);
  for (uint32_t s = 0; s < 10; ++s) {
    const uint8_t* video = upper.data() + s * kSequence + 7 * kBlock;
    EXPECT_EQ(video[1] >> 4, s);
    EXPECT_EQ(video[1] & 0x0C, 0x00) << "channel 2";
    const uint8_t* upperVideo = upper.data() + (10 + s) * kSequence + 7 * kBlock;
    EXPECT_EQ(upperVideo[1] & 0x0C, 0x08) << "channel 3";
    EXPECT_EQ(std::memcmp(video + 3, dif60.data() + s * kSequence + 7 * kBlock + 3, kBlock - 3), 0);
  }
}

}  // namespace

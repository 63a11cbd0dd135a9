// The caption channels that showed characters and the erase commands that
// clear them once the editor's caption data stops.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "plugins/premiere/CaptionChannels.h"

using zarn::CaptionChannels;

namespace {

std::array<uint8_t, 4> Erase(CaptionChannels& channels, bool* erased = nullptr) {
  uint8_t bytes[4];
  const bool result = channels.EraseCommands(bytes);
  if (erased) *erased = result;
  return {bytes[0], bytes[1], bytes[2], bytes[3]};
}

TEST(CaptionChannelsTest, ChannelsThatShowedAreErasedOncePerFieldAndFrame) {
  struct Case {
    const char* name;
    // Byte pairs of field 0 then field 1, as the packets carried them.
    std::array<uint8_t, 4> packet;
    std::array<uint8_t, 4> first, second;
  };
  const Case cases[] = {
      // Characters without a control code: the channels of activation.
      {"CC1 and CC3", {0x41, 0x42, 0x43, 0x44}, {0x94, 0x2C, 0x15, 0x2C}, {0x80, 0x80, 0x80, 0x80}},
      // 0x1C: a control code of the field's second channel.
      {"CC2 and CC4", {0x1C, 0x20, 0x1D, 0x20}, {0x1C, 0x2C, 0x9D, 0x2C}, {0x80, 0x80, 0x80, 0x80}},
      {"nothing but nulls", {0x80, 0x80, 0x00, 0x80}, {0x80, 0x80, 0x80, 0x80}, {0x80, 0x80, 0x80, 0x80}},
  };
  for (const Case& c : cases) {
    CaptionChannels channels;
    channels.Reset();
    channels.Note(0, &c.packet[0]);
    channels.Note(1, &c.packet[2]);
    bool erased = false;
    EXPECT_EQ(Erase(channels, &erased), c.first) << c.name;
    EXPECT_EQ(erased, c.first != c.second) << c.name;
    EXPECT_EQ(Erase(channels, &erased), c.second) << c.name;
    EXPECT_FALSE(erased) << c.name;
  }
}

TEST(CaptionChannelsTest, TwoChannelsOfAFieldAreErasedOnConsecutiveFramesAndResetForgetsThem) {
  CaptionChannels channels;
  channels.Reset();
  const uint8_t cc1[2] = {0x14, 0x41};  // control code of CC1, then a character
  const uint8_t cc2[2] = {0x1C, 0x41};
  channels.Note(0, cc1);
  channels.Note(0, cc2);
  EXPECT_EQ(channels.Flags(), 3u);
  EXPECT_EQ(Erase(channels), (std::array<uint8_t, 4>{0x94, 0x2C, 0x80, 0x80}));
  EXPECT_EQ(Erase(channels), (std::array<uint8_t, 4>{0x1C, 0x2C, 0x80, 0x80}));
  const uint8_t character[2] = {0x41, 0x80};
  channels.Note(1, character);  // a character in field 2: its channel since activation, CC3
  EXPECT_EQ(channels.Flags(), 4u);
  channels.Reset();
  EXPECT_EQ(channels.Flags(), 0u);
  EXPECT_EQ(Erase(channels), (std::array<uint8_t, 4>{0x80, 0x80, 0x80, 0x80}));
}

}  // namespace

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hardware/synchroniser/Synchroniser.h"
#include "hardware/synchroniser/SynchroniserProtocol.h"
#include "platform/win32/testing/Mido.h"
#include "platform/winmm/mmsystem.h"
#include "platform/winmm/virtual_ports.h"

namespace {

using hardware::synchroniser::Bytes;
using hardware::synchroniser::ChainedMachine;
using hardware::synchroniser::Synchroniser;
using hardware::synchroniser::SynchroniserIdentity;
using hardware::synchroniser::SynchroniserProtocol;
using K = SynchroniserProtocol;

Bytes Host(std::initializer_list<uint8_t> body, uint8_t box = 0x12) {
  Bytes m{0xF0, 0x00, 0x00, 0x33, 0x20, box};
  for (uint8_t b : body) m.push_back(b);
  m.push_back(0xF7);
  return m;
}

std::vector<Bytes> Take(SynchroniserProtocol& p, const Bytes& m) { return p.Take(m.data(), m.size()); }

// The records of a report message, each as key + count + value bytes.
std::vector<Bytes> Records(const Bytes& report, bool* ended) {
  std::vector<Bytes> records;
  size_t at = 7;
  *ended = false;
  while (at + 1 < report.size()) {
    const uint8_t type = report[at++];
    if (type == 0x40) {
      *ended = true;
      continue;
    }
    Bytes r;
    while (!(report[at] & 0x40)) r.push_back(report[at++]);
    r.push_back(report[at++]);
    const size_t n = report[at];
    r.insert(r.end(), report.begin() + at, report.begin() + at + n + 1);
    at += n + 1;
    records.push_back(r);
  }
  return records;
}

TEST(SynchroniserProtocolTest, IdentityAndBoxNumberAnswerAsTheEngineExpects) {
  SynchroniserIdentity identity;
  identity.device = 0x10;
  identity.box = 0x12;
  SynchroniserProtocol p(identity);
  const std::vector<Bytes> identityReply = Take(p, {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7});
  ASSERT_EQ(identityReply.size(), 1u);
  EXPECT_EQ(identityReply[0], (Bytes{0xF0, 0x7E, 0x10, 0x06, 0x02, 0x00, 0x00, 0x33, 0x01, 0x00, 0x01, 0x00, 0x21,
                                     0x05, 0x00, 0x00, 0xF7}));
  const std::vector<Bytes> gsid = Take(p, Host({0x02, 0x20, 0x50}, 0x7F));
  ASSERT_EQ(gsid.size(), 1u);
  EXPECT_EQ(gsid[0][8], 0x50);
  EXPECT_EQ(gsid[0][10], 0x12);
  const std::vector<Bytes> reset = Take(p, Host({0x02, 0x20, 0x53}));
  ASSERT_EQ(reset.size(), 1u);
  EXPECT_EQ(reset[0], Host({0x02, 0x20, 0x53}));
  EXPECT_EQ(p.Resets(), 1);
  // Another box's number is not this box.
  EXPECT_TRUE(Take(p, Host({0x02, 0x20, 0x53}, 0x05)).empty());
}

TEST(SynchroniserProtocolTest, AFullReportCarriesEverySeededKeyAndEndsWithType40) {
  SynchroniserIdentity identity;
  identity.machines.push_back(ChainedMachine{0x05, 0x07, 0x00, 0x2A});
  SynchroniserProtocol p(identity);
  const std::vector<Bytes> replies = Take(p, Host({0x01, 0x21, 0x40}));
  ASSERT_FALSE(replies.empty());
  std::vector<Bytes> keys;
  bool ended = false;
  for (size_t k = 0; k < replies.size(); ++k) {
    EXPECT_LT(replies[k].size(), 1024u);
    for (const Bytes& r : Records(replies[k], &ended)) keys.push_back(r);
    EXPECT_EQ(ended, k + 1 == replies.size()) << "only the last message ends the report";
  }
  const std::vector<Bytes> expected = {
      K::Key({1, 0, 0x20}), K::Key({1, 0, 0x22}), K::Key({1, 1, 0}),     K::Key({1, 0, 0x24}),
      K::Key({1, 0, 0x25}), K::Key({3, 2, 0}),    K::Key({1, 0x32}),     K::Key({1, 0x10, 0}),
      Bytes{1, 0x11, 0x41}, K::Key({2, 0}),       K::Key({2, 1}),        K::Key({2, 3, 0}),
      K::Key({2, 3, 1}),    K::Key({2, 4}),       K::Key({3, 0}),        K::Key({3, 0, 5}),
      K::Key({3, 0, 5, 0}),
  };
  ASSERT_EQ(keys.size(), expected.size());
  for (size_t k = 0; k < expected.size(); ++k) {
    const Bytes& r = keys[k];
    EXPECT_EQ(Bytes(r.begin(), r.begin() + expected[k].size()), expected[k]) << k;
  }
  EXPECT_EQ(p.Property(K::Key({3, 0, 5, 0})), (Bytes{0x00, 0x2A}));
  EXPECT_EQ(p.Property(K::Key({3, 0, 5})), (Bytes{0x00, 0x07}));
}

TEST(SynchroniserProtocolTest, PackedValuesTakeEightBytesPerSevenValues) {
  const Bytes values{0x00, 0x83, 0xFF, 0x01, 0x80, 0xE8, 0x03};
  const Bytes packed = K::Pack(values);
  ASSERT_EQ(packed.size(), 8u);
  for (uint8_t b : packed) EXPECT_LT(b, 0x80);
  // Value i is (in[i + 1] << (7 - i) | in[i] >> i) & 0xFF.
  for (size_t i = 0; i < 7; ++i)
    EXPECT_EQ(static_cast<uint8_t>(packed[i + 1] << (7 - i) | packed[i] >> i), values[i]) << i;
  EXPECT_EQ(K::Pack(Bytes(9, 0xFF)).size(), 11u);  // 7 values in 8 bytes, 2 in 3
  SynchroniserProtocol p(SynchroniserIdentity{});
  EXPECT_EQ(p.Property(Bytes{1, 0x11, 0x41}), (Bytes{0x00, 0x03, 0x00, 0x00, 0x00, 0xE8, 0x03}));
}

TEST(SynchroniserProtocolTest, SubscribedKeysReportTheirChangesAndWritesApply) {
  SynchroniserProtocol p(SynchroniserIdentity{});
  // An unsubscribed write applies silently.
  EXPECT_TRUE(Take(p, Host({0x01, 0x01, 0x01, 0x00, 0x20, 0x40, 0x01, 0x03})).empty());
  EXPECT_EQ(p.Property(K::Key({1, 0, 0x20})), Bytes{0x03});
  EXPECT_TRUE(Take(p, Host({0x01, 0x01, 0x01, 0x00, 0x20, 0x33, 0x40, 0x01, 0x01})).empty());
  EXPECT_TRUE(p.Subscribed(K::Key({1, 0, 0x20})));
  EXPECT_EQ(p.SubscriptionCount(), 1u);
  const std::vector<Bytes> reports = Take(p, Host({0x01, 0x01, 0x01, 0x00, 0x20, 0x40, 0x01, 0x04}));
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], Host({0x01, 0x00, 0x01, 0x00, 0x20, 0x40, 0x01, 0x04}));
  // The same value again changes nothing and reports nothing.
  EXPECT_TRUE(Take(p, Host({0x01, 0x01, 0x01, 0x00, 0x20, 0x40, 0x01, 0x04})).empty());
  // A front-panel change of a subscribed key is reported too.
  EXPECT_EQ(p.SetProperty(K::Key({1, 0, 0x20}), {0x05}).size(), 1u);
  EXPECT_TRUE(p.SetProperty(K::Key({1, 0x32}), {0x02}).empty());
  // The packed sync status takes no writes; a write whose count does not
  // fit its message is refused.
  Take(p, Host({0x01, 0x01, 0x01, 0x11, 0x41, 0x01, 0x00}));
  EXPECT_EQ(p.Property(Bytes{1, 0x11, 0x41})[1], 0x03);
  Take(p, Host({0x01, 0x01, 0x01, 0x32, 0x40, 0x03, 0x01}));
  EXPECT_EQ(p.Property(K::Key({1, 0x32})), Bytes{0x02});
}

TEST(SynchroniserProtocolTest, MmcAnswersTheTimeCodeAndTheMachinesTheirOffsets) {
  SynchroniserIdentity identity;
  identity.machines.push_back(ChainedMachine{0x05, 0x00, 0x00, 0x2A});
  SynchroniserProtocol p(identity);
  Take(p, {0xF0, 0x7F, 0x10, 0x06, 0x44, 0x06, 0x01, 0x01, 0x02, 0x03, 0x04, 0x00, 0xF7});
  const std::vector<Bytes> time = Take(p, {0xF0, 0x7F, 0x7F, 0x06, 0x42, 0x01, 0x01, 0xF7});
  ASSERT_EQ(time.size(), 1u);
  ASSERT_EQ(time[0].size(), 11u);
  EXPECT_EQ(time[0][2], 0x10);
  EXPECT_EQ(time[0][5] & 0x1F, 0x01);
  EXPECT_EQ(Bytes(time[0].begin() + 6, time[0].begin() + 9), (Bytes{0x02, 0x03, 0x04}));
  Take(p, {0xF0, 0x7F, 0x2A, 0x06, 0x40, 0x06, 0x03, 0x21, 0x02, 0x03, 0x04, 0x00, 0xF7});
  const std::vector<Bytes> offset = Take(p, {0xF0, 0x7F, 0x2A, 0x06, 0x42, 0x01, 0x03, 0xF7});
  ASSERT_EQ(offset.size(), 1u);
  EXPECT_EQ(offset[0], (Bytes{0xF0, 0x7F, 0x2A, 0x07, 0x03, 0x21, 0x02, 0x03, 0x04, 0x00, 0xF7}));
  Take(p, {0xF0, 0x7F, 0x2A, 0x06, 0x40, 0x04, 0x4F, 0x02, 0x60, 0x3F, 0xF7});
  EXPECT_EQ(p.MachineTrackMask(0x2A), 0xFF);
  Take(p, {0xF0, 0x7F, 0x10, 0x06, 0x40, 0x03, 0x4C, 0x01, 0x05, 0xF7});
  EXPECT_EQ(p.RecordMode(), 0x05);
  // Play runs MTC from the located time, stop ends it.
  Take(p, {0xF0, 0x7F, 0x10, 0x06, 0x03, 0xF7});
  EXPECT_TRUE(p.MtcRunning());
  EXPECT_EQ(p.AdvanceMtc(1000).size(), 2u * 4 * 30);
  Take(p, {0xF0, 0x7F, 0x10, 0x06, 0x01, 0xF7});
  EXPECT_TRUE(p.AdvanceMtc(1000).empty());
}

// On the ports: what a program sends the box is kept byte for byte, and
// mido reads the whole run, and the box's MTC, as complete messages.
TEST(SynchroniserProtocolTest, MidoReadsWhatTheBoxTookAndItsQuarterFrames) {
  ASSERT_TRUE(platform::testing::HaveMido()) << "python3-mido (scripts/packages.txt) is needed to read the bytes";
  Synchroniser box;
  UINT in = 0, out = 0;
  for (UINT i = 0; i < midiInGetNumDevs(); ++i) {
    MIDIINCAPSA caps{};
    if (midiInGetDevCapsA(i, &caps, sizeof caps) == MMSYSERR_NOERROR && box.PortName() == caps.szPname) in = i;
  }
  for (UINT i = 0; i < midiOutGetNumDevs(); ++i) {
    MIDIOUTCAPSA caps{};
    if (midiOutGetDevCapsA(i, &caps, sizeof caps) == MMSYSERR_NOERROR && box.PortName() == caps.szPname) out = i;
  }
  static std::vector<uint8_t> quarterFrames;
  quarterFrames.clear();
  HMIDIIN input = nullptr;
  HMIDIOUT output = nullptr;
  ASSERT_EQ(midiOutOpen(&output, out, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  auto callback = +[](HMIDIIN, UINT message, DWORD_PTR, DWORD_PTR p1, DWORD_PTR) {
    if (message == MIM_DATA && (p1 & 0xFF) == 0xF1) {
      quarterFrames.push_back(0xF1);
      quarterFrames.push_back(static_cast<uint8_t>(p1 >> 8));
    }
  };
  ASSERT_EQ(midiInOpen(&input, in, reinterpret_cast<DWORD_PTR>(callback), 0, CALLBACK_FUNCTION), MMSYSERR_NOERROR);
  midiInStart(input);
  const std::vector<Bytes> sent = {
      {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7},
      Host({0x01, 0x01, 0x01, 0x00, 0x20, 0x33, 0x40, 0x01, 0x01}),
      Host({0x01, 0x21, 0x40}),
      {0xF0, 0x7F, 0x10, 0x06, 0x03, 0xF7},
  };
  for (const Bytes& m : sent) {
    MIDIHDR header{};
    Bytes copy = m;
    header.lpData = reinterpret_cast<LPSTR>(copy.data());
    header.dwBufferLength = header.dwBytesRecorded = static_cast<DWORD>(copy.size());
    ASSERT_EQ(midiOutPrepareHeader(output, &header, sizeof header), MMSYSERR_NOERROR);
    ASSERT_EQ(midiOutLongMsg(output, &header, sizeof header), MMSYSERR_NOERROR);
    platform::winmm::WaitForDelivery();
    EXPECT_EQ(midiOutUnprepareHeader(output, &header, sizeof header), MMSYSERR_NOERROR);
  }
  box.RunMtc(200);
  platform::winmm::WaitForDelivery();
  midiInReset(input);
  midiInClose(input);
  midiOutClose(output);

  Bytes run;
  box.With([&](SynchroniserProtocol& p) {
    EXPECT_EQ(p.Received(), sent);
    for (const Bytes& m : p.Received()) run.insert(run.end(), m.begin(), m.end());
    return 0;
  });
  const std::vector<std::string> taken = platform::testing::RunMido(
      {run},
      "  ok=all(m.type=='sysex' and all(b<128 for b in m.data) for m in ms)\n"
      "  out.write('%d %d %d\\n'%(len(ms), ok, [b for m in ms for b in m.bin()]==raw))\n",
      "dqv_taken");
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(taken[0], std::to_string(sent.size()) + " 1 1");
  ASSERT_EQ(quarterFrames.size(), 2u * 24);  // 200 ms at 30 fps: 24 quarter frames
  const std::vector<std::string> frames = platform::testing::RunMido(
      {quarterFrames},
      "  ok=all(m.type=='quarter_frame' for m in ms)\n"
      "  out.write('%d %d %s\\n'%(len(ms), ok, ''.join(str(m.frame_type) for m in ms[:8])))\n",
      "dqv_mtc");
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0], "24 1 01234567");
}

}  // namespace

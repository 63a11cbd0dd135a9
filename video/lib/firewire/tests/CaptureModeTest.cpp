// FireWire capture: the receive program's queues (mute, the even drops of
// a slow client, flush, frames given back unread), the format set-up of
// the mode with the full-raster FPGA registers, and the refusal of a
// playback-only interface.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "asio/consolemessage/InterAppMsgApi.h"
#include "platform/win32/handles.h"
#include "platform/win32/mailslots.h"
#include "platform/win32/sync.h"
#include "video/lib/VideoFormat.h"
#include "video/lib/VideoFrame.h"
#include "video/lib/firewire/FireWireCaptureMode.h"
#include "video/lib/firewire/FireWireConfigMode.h"
#include "video/lib/firewire/FireWireVideoFrame.h"
#include "video/lib/firewire/FireWireVideoIsoc.h"
#include "video/lib/firewire/tests/FireWireConfigFixture.h"

namespace {

constexpr unsigned long kDV = 0x64766320;  // 'dvc '
constexpr VideoFormat::Flags kNTSC = VideoFormat::k525Lines | VideoFormat::kInterlaced;

class CaptureModeTest : public ClaimedIsocFixture {
 protected:
  void OpenCapture(bool signedUnit = true) {
    OpenClaimed(36, signedUnit);
    ASSERT_NE(Mode(), nullptr);
    // The SD DV capture configuration runs already.
    Node().SetRegister(hardware::FwVideoNode::kFPGAStatusLow, 0x440C);
  }
  FireWireCaptureMode* Mode() { return dynamic_cast<FireWireCaptureMode*>(Isoc()->GetCaptureMode()); }
  VideoFormat Format(unsigned long kind, VideoFormat::Flags flags) { return VideoFormat(fConfigHold, kind, flags); }
  // Starts a DV capture, then holds the DMA still: the tests hand the
  // program its completions themselves.
  CaptureProgram* StartStill() {
    Mode()->SetFormat(Format(kDV, kNTSC), 29.97);
    bool started = false;
    RunWhile([&] { started = Mode()->Start(0); });
    EXPECT_TRUE(started);
    CaptureProgram* program = Mode()->GetCaptureProgram();
    if (!program) return nullptr;
    Orvanta::GlobalMutex::WithLock lock;
    Isoc()->Stop();
    // Whatever arrived while starting goes back: sixteen free entries.
    program->SetFlags(VideoMode::kFlush);
    program->SetFlags(0);
    return program;
  }
  // A completion of the entry at the front of the free queue.
  FireWireVideoFrame* Complete(CaptureProgram& program) {
    Orvanta::GlobalMutex::WithLock lock;
    FireWireVideoFrame* front = program.FreeQueue().Front();
    if (front) program.BufferComplete(static_cast<uint32_t>(front->GetIndex()), 0x1000);
    return front;
  }
  std::vector<FireWireVideoFrame*> Ready(CaptureProgram& program) {
    Orvanta::Mutex::WithLock lock(program.ReadyQueue().GetMutex());
    const auto& list = program.ReadyQueue().GetList();
    return {list.begin(), list.end()};
  }
  // Entries whose header words are those of the running DV stream.
  void WriteHeaders(CaptureProgram& program) {
    Orvanta::Mutex::WithLock lock(program.FreeQueue().GetMutex());
    for (FireWireVideoFrame* frame : program.FreeQueue().GetList()) {
      const uint32_t words[2] = {program.GetExpectedFirstWord() | 0x00120000, 0x790};
      std::memcpy(frame->GetPtr(), words, sizeof words);
    }
  }
};

TEST_F(CaptureModeTest, MuteReattachesEveryEntryAndOnePassEndsAnUnknownIndex) {
  OpenCapture();
  CaptureProgram* program = StartStill();
  ASSERT_NE(program, nullptr);
  Mode()->SetFlags(VideoMode::kMute);
  for (int i = 0; i < 40; ++i) {
    FireWireVideoFrame* frame = Complete(*program);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetVSyncTimestamp(), CaptureProgram::kRecycled);
  }
  EXPECT_EQ(program->ReadyCount(), 0u) << "muted: nothing reaches the client";
  EXPECT_EQ(program->FreeQueue().Size(), CaptureProgram::kRingEntries);
  // An index none of the attached entries has: one pass, then the
  // completion ends (it used to go round for ever).
  {
    Orvanta::GlobalMutex::WithLock lock;
    program->BufferComplete(99, 0x1000);
  }
  EXPECT_EQ(program->FreeQueue().Size(), CaptureProgram::kRingEntries);
  // Unmuted, the same unknown index takes every attached entry once.
  Mode()->SetFlags(0);
  {
    Orvanta::GlobalMutex::WithLock lock;
    program->BufferComplete(99, 0x1000);
  }
  EXPECT_EQ(program->ReadyCount() + program->FreeQueue().Size(), CaptureProgram::kRingEntries);
  EXPECT_EQ(program->ReadyCount(), 13u) << "one pass, the fourteenth taken as a drop";
}

TEST_F(CaptureModeTest, ASlowClientLosesFramesEvenlyAcrossTheQueue) {
  OpenCapture();
  CaptureProgram* program = StartStill();
  ASSERT_NE(program, nullptr);
  for (int i = 0; i < 13; ++i) Complete(*program);
  ASSERT_EQ(program->ReadyCount(), 13u);
  std::vector<int> victims;
  for (int i = 0; i < 20; ++i) {
    std::vector<FireWireVideoFrame*> before = Ready(*program);
    FireWireVideoFrame* arrived = Complete(*program);
    before.push_back(arrived);  // the queue as it stood when full
    const std::vector<FireWireVideoFrame*> after = Ready(*program);
    ASSERT_EQ(after.size(), 13u);
    for (size_t p = 0; p < before.size(); ++p)
      if (std::find(after.begin(), after.end(), before[p]) == after.end()) victims.push_back(static_cast<int>(p));
    EXPECT_EQ(arrived->GetVSyncTimestamp(), CaptureProgram::kRecycled) << "the client learns a frame was lost";
  }
  EXPECT_EQ(victims, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 0, 13, 0, 13, 0, 13}));
}

TEST_F(CaptureModeTest, FlushEmptiesTheQueueOnceAndIsNotKept) {
  OpenCapture();
  CaptureProgram* program = StartStill();
  ASSERT_NE(program, nullptr);
  for (int i = 0; i < 5; ++i) Complete(*program);
  ASSERT_EQ(program->ReadyCount(), 5u);
  Mode()->SetFlags(VideoMode::kFlush | VideoMode::kRecord);
  EXPECT_EQ(program->ReadyCount(), 0u);
  EXPECT_EQ(Mode()->GetFlags(), VideoMode::kFlush | VideoMode::kRecord);
  EXPECT_EQ(program->GetFlags(), static_cast<uint32_t>(VideoMode::kRecord)) << "the program drops the flush";
  Complete(*program);
  Complete(*program);
  EXPECT_EQ(program->ReadyCount(), 2u) << "flushed once, not at every completion";
  EXPECT_EQ(Mode()->GetNumFramesReady(), 2u);
}

TEST_F(CaptureModeTest, AFrameGivenBackUnreadComesAfterTheOnesBehindIt) {
  OpenCapture();
  CaptureProgram* program = StartStill();
  ASSERT_NE(program, nullptr);
  WriteHeaders(*program);
  std::vector<FireWireVideoFrame*> arrived;
  for (int i = 0; i < 3; ++i) arrived.push_back(Complete(*program));
  std::vector<VideoFrame*> read;
  {
    auto first = Mode()->GetFrame();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->NumFramesReady(), 3u);
    first->SetFrameEnable(false);  // not taken: it comes back unread
    read.push_back(first->Get());
  }
  for (int i = 0; i < 3; ++i) {
    auto frame = Mode()->GetFrame();
    ASSERT_NE(frame, nullptr);
    read.push_back(frame->Get());
    EXPECT_FALSE(Mode()->WasFrameDropped());
  }
  EXPECT_EQ(read, (std::vector<VideoFrame*>{arrived[0], arrived[1], arrived[2], arrived[0]}));
  EXPECT_EQ(program->ReadyCount(), 0u);
  EXPECT_EQ(program->FreeQueue().Size(), CaptureProgram::kRingEntries) << "read frames are attached again";
}

TEST_F(CaptureModeTest, ALostFrameIsReportedWhenItIsRead) {
  OpenCapture();
  CaptureProgram* program = StartStill();
  ASSERT_NE(program, nullptr);
  WriteHeaders(*program);
  for (int i = 0; i < 14; ++i) Complete(*program);
  WriteHeaders(*program);
  int dropped = 0;
  for (int i = 0; i < 13; ++i) {
    auto frame = Mode()->GetFrame();
    ASSERT_NE(frame, nullptr);
    dropped += Mode()->WasFrameDropped() ? 1 : 0;
  }
  EXPECT_EQ(dropped, 1) << "the frame that arrived on a full queue";
}

TEST_F(CaptureModeTest, TheFormatIsSetOnlyWhileIdleAndFullRasterWritesItsFPGARegisters) {
  OpenCapture();
  const struct {
    unsigned long kind;
    uint32_t reg47;
  } rasters[] = {{0x46525072, 0x90}, {0x46523130, 0x10}, {0x46524C30, 0x10}, {0x46524D30, 0x10}};
  for (const auto& r : rasters) {
    Mode()->SetFormat(Format(r.kind, VideoFormat::k1080Lines | VideoFormat::kInterlaced), 29.97);
    EXPECT_EQ(Node().Register(0x300000 + 47), r.reg47) << std::hex << r.kind;
    EXPECT_EQ(Config()->GetFPGAReplayList().size(), 6u) << "remembered for the next upload";
    EXPECT_EQ(Config()->GetFireWireCaptureConfigMode()->GetFormatCode(), 0x7000u);
  }
  Mode()->SetFormat(Format(kDV, kNTSC), 29.97);
  EXPECT_TRUE(Config()->GetFPGAReplayList().empty());
  EXPECT_EQ(Config()->GetFireWireCaptureConfigMode()->GetFormatCode(), 0u);
  bool started = false;
  RunWhile([&] { started = Mode()->Start(0); });
  ASSERT_TRUE(started);
  const uint32_t word = Config()->GetFireWireCaptureConfigMode()->GetValue();
  Mode()->SetFormat(Format(0x32767579, kNTSC), 29.97);  // '2vuy'
  EXPECT_EQ(Mode()->GetFormat().QTFormat(), kDV) << "ignored while streaming";
  EXPECT_EQ(Config()->GetFireWireCaptureConfigMode()->GetValue(), word);
  Mode()->Stop();
  EXPECT_FALSE(Mode()->IsActive());
}

TEST_F(CaptureModeTest, APlaybackOnlyInterfaceRefusesCaptureWithAConsoleNotice) {
  const char* id = InterAppMsgApi::kVideoConsoleID;
  std::u16string path = InterAppMsgApi::kMailslotPrefix;
  for (const char* p = id; *p; ++p) path.push_back(static_cast<char16_t>(*p));
  HANDLE slot = CreateMailslotW(path.c_str(), 8, 0, nullptr);
  HANDLE running = CreateMutexA(nullptr, FALSE, id);
  OpenCapture(false);
  ASSERT_TRUE(Config()->IsPlaybackOnly());
  bool started = true;
  RunWhile([&] { started = Mode()->Start(0); });
  EXPECT_FALSE(started);
  EXPECT_EQ(Isoc()->GetStartError(), FireWireVideoIsoc::kStartErrorPlaybackOnly);
  EXPECT_EQ(Isoc()->GetActiveMode(), nullptr);
  uint8_t bytes[8] = {};
  DWORD read = 0;
  ASSERT_TRUE(ReadFile(slot, bytes, 8, &read, nullptr));
  EXPECT_EQ(read, 8u);
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 8), (std::vector<uint8_t>{2, 0, 0, 0, 0, 0, 0, 0}));
  // Without boxes, no notice.
  RunWhile([&] { started = Mode()->Start(FireWireVideoIsoc::kNoMessageBoxes); });
  EXPECT_FALSE(started);
  DWORD next = 0;
  ASSERT_TRUE(GetMailslotInfo(slot, nullptr, &next, nullptr, nullptr));
  EXPECT_EQ(next, static_cast<DWORD>(MAILSLOT_NO_MESSAGE));
  CloseHandle(running);
  CloseHandle(slot);
}

}  // namespace

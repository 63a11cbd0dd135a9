// The host's export-to-tape road against a scripted device module: what it
// calls in which order, with which record, and where it stops; the
// playback side's start runs before phase 1, its finish only when the
// frames were handed over.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/hosts/premiere/ExportRoad.h"

using namespace premiere_host;

namespace {

// The scripted module: its answer to Print2Tape, whether it installs its
// callback, and the phase at which it answers 5 (0: never). Every call is
// logged as text.
struct Script {
  int32_t print2Tape = 0;
  bool installs = true;
  int32_t cancelAtPhase = 0;
  int32_t cancelAtCall = 0;  // the phase-2 call that answers 5
  std::vector<std::string> log;
  int phase2Calls = 0;
};
Script* gScript = nullptr;

int32_t ScriptedProgress(void*, int32_t phase) {
  if (phase == 2) {
    ++gScript->phase2Calls;
    if (gScript->cancelAtCall && gScript->phase2Calls == gScript->cancelAtCall) return 5;
    return 0;
  }
  gScript->log.push_back("phase " + std::to_string(phase));
  return phase == gScript->cancelAtPhase ? 5 : 0;
}

int32_t ScriptedEntry(int16_t selector, BlockHandle handle, int32_t kind) {
  auto* record = reinterpret_cast<DeviceRecord*>(*handle);
  gScript->log.push_back("entry " + std::to_string(selector) + " command " + std::to_string(record->fCommand) +
                         " kind " + std::to_string(kind) + " preroll " + std::to_string(record->fPreroll));
  if (gScript->installs) record->fSetupWaitProc = &ScriptedProgress;
  return gScript->print2Tape;
}

}  // namespace

TEST(ExportRoadTest, ThePhasesFrameTheTransferAndPhaseThreeEndsItAfterAnyStop) {
  struct Case {
    const char* name;
    Script script;
    int frameLimit;  // the playback side gives up after this many frames (-1: never)
    std::vector<std::string> log;
    int32_t phase1, phase3, played, phase2Stop;
  };
  const std::string entry = "entry 2 command 10 kind 2 preroll 125";
  Case cases[] = {
      {"whole", Script{}, -1, {entry, "begin", "phase 1", "finish", "phase 3"}, 0, 0, 6, 0},
      {"cancelled at the start", Script{0, true, 1, 0, {}, 0}, -1, {entry, "begin", "phase 1", "phase 3"}, 5, 0, 0, 0},
      {"cancelled on the way", Script{0, true, 0, 3, {}, 0}, -1, {entry, "begin", "phase 1", "phase 3"}, 0, 0, 3, 5},
      {"the playback gave up", Script{}, 2, {entry, "begin", "phase 1", "finish", "phase 3"}, 0, 0, 2, 0},
      {"closed", Script{5, true, 0, 0, {}, 0}, -1, {entry}, -1, -1, 0, 0},
      {"not available", Script{-100, true, 0, 0, {}, 0}, -1, {entry}, -1, -1, 0, 0},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    PremiereHost host;
    gScript = &c.script;
    DeviceRecord record{};
    record.fPreroll = 125;
    record.fExportDuration = 6;
    std::vector<int32_t> frames;
    ExportRoad road(host, &ScriptedEntry, 2);
    const ExportRoad::Result result = road.Run(record, [&](int32_t frame) {
      if (c.frameLimit >= 0 && static_cast<int>(frames.size()) >= c.frameLimit) return false;
      frames.push_back(frame);
      return true;
    }, [&] { c.script.log.push_back("finish"); }, [&] { c.script.log.push_back("begin"); });
    EXPECT_EQ(c.script.log, c.log);
    EXPECT_EQ(result.print2Tape, c.script.print2Tape);
    EXPECT_EQ(result.phase1, c.phase1);
    EXPECT_EQ(result.phase3, c.phase3);
    EXPECT_EQ(result.framesPlayed, c.played);
    EXPECT_EQ(result.phase2Stop, c.phase2Stop);
    ASSERT_EQ(static_cast<int>(frames.size()), c.frameLimit >= 0 ? c.frameLimit : c.played);
    for (size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(frames[i], static_cast<int32_t>(i));
    EXPECT_EQ(c.script.phase2Calls, c.played) << "one phase 2 for each frame played";
    EXPECT_TRUE(host.Faults().empty());
  }
  gScript = nullptr;
}

TEST(ExportRoadTest, AModuleThatAnswersZeroWithoutItsCallbackIsAFault) {
  PremiereHost host;
  Script script;
  script.installs = false;
  gScript = &script;
  DeviceRecord record{};
  record.fExportDuration = 3;
  record.fSetupWaitProc = &ScriptedProgress;  // left from an earlier export
  int played = 0;
  const ExportRoad::Result result = ExportRoad(host, &ScriptedEntry, 1).Run(record, [&](int32_t) {
    ++played;
    return true;
  });
  EXPECT_EQ(result.print2Tape, 0);
  EXPECT_EQ(result.phase1, -1);
  EXPECT_EQ(played, 0);
  ASSERT_EQ(host.Faults().size(), 1u);
  EXPECT_EQ(host.Faults()[0], "Print2Tape answered 0 without an export-progress callback");
  gScript = nullptr;
}

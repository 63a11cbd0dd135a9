// The control-surface queue, the OSC fan-out and the undo grouping that the
// model's Values call.
#include <gtest/gtest.h>

#include <cstring>

#include "framework/app/tests/AppTestSupport.h"
#include "mixer/osc/OSCServer.h"
#include "mixer/model/tests/ModelTestSupport.h"

namespace {

using namespace model_test;

TEST(PlugInHostQueue, EntriesCarryTheAddressTheTruncatedValueAndTheText) {
  PlugInHost host;
  const SurfaceAddress address = MakeSurfaceAddress(1, 4, 2, 7);
  host.QueueValueChange(address, 200.9f);
  host.QueueValueChange(address, -5.0f);
  host.QueueValueChange(address, 1e20f);
  host.QueueTextChange(address, UString(u"Kick"));
  host.QueueTextChange(address, UString(std::u16string(70, u'x')));
  host.QueueTextChange(address, UString(u"\u00e9t\u00e9"));
  const auto entries = host.TakeQueue();
  EXPECT_EQ(host.QueuedCount(), 0u);
  ASSERT_EQ(entries.size(), 6u);
  EXPECT_EQ(entries[0].sender, &host);
  EXPECT_EQ(entries[0].kind, 1u);
  EXPECT_EQ(entries[0].parameter, 4u);
  EXPECT_EQ(entries[0].mix, 2u);
  EXPECT_EQ(entries[0].channel, 7u);
  EXPECT_EQ(entries[0].value, 200u);
  EXPECT_EQ(entries[0].text[0], 0);
  EXPECT_EQ(entries[1].value, 0u);
  EXPECT_EQ(entries[2].value, 0xFFFFFFFFu);
  EXPECT_EQ(std::string(entries[3].text), "Kick");
  EXPECT_EQ(entries[3].value, 0u);
  // A text is cut to 63 bytes and always ended by a zero.
  EXPECT_EQ(std::string(entries[4].text), std::string(63, 'x'));
  // Characters beyond 7 bits become spaces.
  EXPECT_EQ(std::string(entries[5].text), " t ");
}

TEST(OSCServerFanOut, EveryClientButTheSender) {
  CallLog log;
  OSCServer server;
  RecordingOSCDevice a(&log, "a"), b(&log, "b");
  server.ParameterChanged(1, nullptr);
  EXPECT_TRUE(log.empty());
  server.AdoptClient(&a);
  server.AdoptClient(&b);
  server.AdoptClient(&a);  // once only
  EXPECT_EQ(server.GetClients().size(), 2u);
  server.ParameterChanged(7, &b);
  EXPECT_EQ(log, (CallLog{"osc:a 7"}));
  server.ReleaseClient(&a);
  server.ParameterChanged(8, nullptr);
  EXPECT_EQ(log.back(), "osc:b 8");
  EXPECT_EQ(log.size(), 2u);
  server.ReleaseClient(&b);
}

class UndoGrouping : public Orvanta::testing::ManualClockTest {};

TEST_F(UndoGrouping, TheActionEndsHalfASecondAfterTheLastEdit) {
  UndoListManager undo;
  EXPECT_EQ(undo.GetMenuCount(), 0);
  undo.BeginGroupedAction(UString(u"Fader"));
  EXPECT_TRUE(undo.IsGrouping());
  Orvanta::testing::AdvanceAndPump(450);
  undo.BeginGroupedAction(UString(u"Other"));  // prolongs, keeps the name
  Orvanta::testing::AdvanceAndPump(450);
  EXPECT_TRUE(undo.IsGrouping());
  Orvanta::testing::AdvanceAndPump(50);
  EXPECT_FALSE(undo.IsGrouping());
  // Nothing was recorded, so no action reached the stack.
  EXPECT_TRUE(undo.GetUndoStack().empty());
}

}  // namespace

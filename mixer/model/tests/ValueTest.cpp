// The roads a change takes through a Value: from a control (undo, count,
// store, OSC, surfaces, listeners, core device, then the gang), from the
// hardware, from a configuration and from undo.
#include <gtest/gtest.h>

#include <cmath>

#include "framework/app/tests/AppTestSupport.h"
#include "framework/items/DoubleItem.h"
#include "framework/items/SInt32Item.h"
#include "framework/items/UStringItem.h"
#include "mixer/osc/OSCServer.h"
#include "mixer/model/tests/ModelTestSupport.h"
#include "mixer/model/values/ValueString.h"
#include "mixer/model/values/ValueStringGetFromHW.h"

namespace {

using namespace model_test;

constexpr ParamID kPhase0 = BuildParamID(kInputProperty, 0, kInput, kInputPhaseInv);
constexpr ParamID kPhase1 = BuildParamID(kInputProperty, 1, kInput, kInputPhaseInv);
constexpr ParamID kMute0 = BuildParamID(kBusInputProperty, 2, 0, kInputMute);

class ValueRoad : public Orvanta::testing::ManualClockTest {
 protected:
  ValueRoad()
      : fCore(&fLog),
        fDevice(12, 8, 4, 8),
        fOwner(&fLog),
        fHost(&fLog),
        fOSCA(&fLog, "a"),
        fOSCB(&fLog, "b"),
        fOne(&fLog, "one"),
        fTwo(&fLog, "two") {
    fCore.Lay(8, 8);
    fOSC.AdoptClient(&fOSCA);
    fOSC.AdoptClient(&fOSCB);
    fOwner.fUndo = &fUndo;
    fPhase0 = Stored(fDevice.Add(new Value(&fDevice, kPhase0, 1, 7, 0, 0)), "Phase");
    fPhase1 = Stored(fDevice.Add(new Value(&fDevice, kPhase1, 1, 7, 0, 1)), "Phase");
    fPhase0->AddListener(&fOne);
    fPhase0->AddListener(&fTwo);
    fOSCA.fProbe = fPhase0;
  }
  // The recording clients belong to the fixture, not to the server.
  ~ValueRoad() override {
    fOSC.ReleaseClient(&fOSCA);
    fOSC.ReleaseClient(&fOSCB);
  }

  static Value* Stored(Value* value, const char* undoName) {
    value->SetStored(true);
    value->SetItemKey(UString(undoName, UString::kASCII));
    value->SetUndoName(UString(undoName, UString::kASCII));
    return value;
  }

  // Every link set and attached as the console does it, the configuration
  // marked saved.
  void Attach() {
    fDevice.SetCoreDevice(&fCore);
    fDevice.ForAllValues(Device::kAttachCoreDevice);
    fDevice.SetPlugInHost(&fHost);
    fDevice.ForAllValues(Device::kAttachPlugInHost);
    fDevice.SetUndoListManager(&fUndo);
    fDevice.ForAllValues(Device::kAttachUndoListManager);
    fDevice.SetOSCServer(&fOSC);
    fDevice.SetOwner(&fOwner);
    fDevice.ForAllValues(Device::kMarkSaved);
  }

  CallLog fLog;
  UndoListManager fUndo;
  RecordingCoreDevice fCore;
  OSCServer fOSC;
  TestDevice fDevice;
  RecordingOwner fOwner;
  RecordingPlugInHost fHost;
  RecordingOSCDevice fOSCA;
  RecordingOSCDevice fOSCB;
  RecordingListener fOne;
  RecordingListener fTwo;
  Value* fPhase0 = nullptr;
  Value* fPhase1 = nullptr;
};

TEST_F(ValueRoad, AControlChangeTravelsInOrderAndThenGangs) {
  Attach();
  fPhase0->SetFromControl(1.0f, Value::kGangAll, &fOne);
  const std::string id0 = std::to_string(kPhase0);
  const std::string id1 = std::to_string(kPhase1);
  const CallLog expected = {
      // the undo action is open when the count steps; the value is stored
      // before the OSC clients hear of it
      "owner:modified grouping",
      "osc:a " + id0 + " v=1",
      "osc:b " + id0,
      "surface 0 0 1",
      "listener:two 1 0",  // the sender is not told; the others get flags 0
      "core:set " + id0 + " 1 1",
      // then the gang: the partner records, announces and sends itself
      "owner:modified grouping",
      "osc:a " + id1 + " v=1",
      "osc:b " + id1,
      "surface 0 1 1",
      "core:set " + id1 + " 1 1",
  };
  EXPECT_EQ(fLog, expected);
  EXPECT_EQ(fDevice.ChangeCount(), 2u);

  // Both changes are one undo step; undoing it restores both and sends them.
  fUndo.EndGroupedAction();
  ASSERT_EQ(fUndo.GetUndoStack().size(), 1u);
  EXPECT_EQ(fUndo.GetUndoStack().back()->GetEntryCount(), 2u);
  fLog.clear();
  fUndo.Undo();
  EXPECT_EQ(fPhase0->GetValue(), 0.0f);
  EXPECT_EQ(fPhase1->GetValue(), 0.0f);
  EXPECT_EQ(Only(fLog, "core:").size(), 2u);
  EXPECT_EQ(fDevice.ChangeCount(), 0u);
  EXPECT_EQ(Only(fLog, "owner:").back(), "owner:clean idle");
  // The undo reaches every listener, the control that made the change too.
  EXPECT_EQ(Only(fLog, "listener:"), (CallLog{"listener:one 0 0", "listener:two 0 0"}));
}

TEST_F(ValueRoad, AChangeFromAnOSCClientIsNotEchoedToIt) {
  Attach();
  fPhase0->SetFromControl(1.0f, 0, &fOSCA);
  EXPECT_EQ(Only(fLog, "osc:"), (CallLog{"osc:b " + std::to_string(kPhase0)}));
  EXPECT_EQ(Only(fLog, "listener:").size(), 2u);
}

TEST_F(ValueRoad, GangBitsWithoutMeaningStillReachTheDeviceButChangeNothingElse) {
  Attach();
  fPhase0->SetFromControl(1.0f, 0x100, nullptr);
  EXPECT_EQ(fPhase1->GetValue(), 0.0f);
  EXPECT_EQ(Only(fLog, "core:"), (CallLog{"core:set " + std::to_string(kPhase0) + " 1 256"}));
  fLog.clear();
  fPhase0->SetFromControlNoGang(1.0f, nullptr);
  EXPECT_EQ(fPhase1->GetValue(), 0.0f);
  EXPECT_EQ(Only(fLog, "core:"), (CallLog{"core:set " + std::to_string(kPhase0) + " 1 0"}));
}

TEST_F(ValueRoad, SettingTheSameNumberAgainRepeatsEveryStep) {
  Attach();
  fPhase0->SetFromControl(0.0f, 0, nullptr);
  const CallLog first = fLog;
  EXPECT_EQ(Only(first, "core:").size(), 1u);
  EXPECT_EQ(Only(first, "osc:").size(), 2u);
  fUndo.EndGroupedAction();
  // An undo action was opened although nothing differed; it holds the item.
  ASSERT_EQ(fUndo.GetUndoStack().size(), 1u);
}

TEST_F(ValueRoad, WithoutLinksEveryStepIsSkipped) {
  // No core device, host, OSC, owner or undo service: only listeners hear.
  fPhase0->SetFromControl(1.0f, Value::kGangAll, nullptr);
  EXPECT_EQ(fLog, (CallLog{"listener:one 1 0", "listener:two 1 0"}));
  EXPECT_EQ(fPhase0->GetValue(), 1.0f);
  EXPECT_EQ(fPhase1->GetValue(), 1.0f);  // the gang still runs
}

// A report from the hardware reaches the OSC clients (every client, once)
// when it changes the value, and no other listener; a report of the value
// held tells nobody; a report announced on request tells each client once.
TEST_F(ValueRoad, HardwareReportsReachOnlyTheOSCClientsAndAreAnnouncedOnRequest) {
  Attach();
  EXPECT_FALSE(fPhase0->IsValid());
  fPhase0->SetFromHardware(1.0f, 0x10000);
  EXPECT_TRUE(fPhase0->IsValid());
  EXPECT_EQ(Only(fLog, "osc:"), (CallLog{"osc:a " + std::to_string(kPhase0) + " v=1", "osc:b " + std::to_string(kPhase0)}));
  EXPECT_EQ(Only(fLog, "listener:").size(), 0u);
  EXPECT_EQ(Only(fLog, "surface").size(), 0u);
  EXPECT_EQ(Only(fLog, "owner:"), (CallLog{"owner:modified idle"}));  // tracked
  fLog.clear();
  fPhase0->SetFromHardware(1.0f, 0x10000);
  EXPECT_TRUE(fLog.empty()) << "the value it holds";
  fLog.clear();
  fPhase0->UpdateFromHardwareAndNotify(0.0f, 0);
  const CallLog expected = {"owner:clean idle", "osc:a " + std::to_string(kPhase0) + " v=0",
                        "osc:b " + std::to_string(kPhase0), "surface 0 0 0",
                        "listener:one 0 0", "listener:two 0 0"};
  EXPECT_EQ(fLog, expected);  // never sent back to the hardware
  EXPECT_FALSE(fUndo.IsGrouping());
}

TEST_F(ValueRoad, ModificationTrackingCountsLeavingAndReturningOnly) {
  Attach();
  fPhase0->SetFromHardware(1.0f);
  fDevice.ForAllValues(Device::kMarkSaved);
  fDevice.ResetChangeCount();
  fPhase0->SetFromHardware(2.0f);
  EXPECT_EQ(fDevice.ChangeCount(), 1u);
  fPhase0->SetFromHardware(3.0f);
  EXPECT_EQ(fDevice.ChangeCount(), 1u);
  fPhase0->SetFromHardware(1.0f);
  EXPECT_EQ(fDevice.ChangeCount(), 0u);
  // A NaN differs from everything, itself included.
  fPhase0->SetFromHardware(NAN);
  EXPECT_EQ(fDevice.ChangeCount(), 1u);
  fPhase0->SetFromHardware(NAN);
  EXPECT_EQ(fDevice.ChangeCount(), 1u);
  fPhase0->SetFromHardware(1.0f);
  EXPECT_EQ(fDevice.ChangeCount(), 0u);
  // A value that is not stored never counts.
  fPhase1->SetStored(false);
  fPhase1->SetFromHardware(5.0f);
  EXPECT_EQ(fDevice.ChangeCount(), 0u);
}

TEST_F(ValueRoad, UndoNeedsANameAndAService) {
  fPhase0->SetUndoName(UString());
  Attach();
  fPhase0->SetFromControl(1.0f, 0, nullptr);
  EXPECT_FALSE(fUndo.IsGrouping());
  fUndo.EndGroupedAction();
  EXPECT_TRUE(fUndo.GetUndoStack().empty());

  // With a name but no service the items are discarded.
  Value lone(&fDevice, kPhase1, -1, -1, -1, -1);
  lone.SetUndoName(UString(u"Phase"));
  lone.SetFromControl(1.0f, 0, nullptr);
  EXPECT_EQ(lone.GetValue(), 1.0f);
  EXPECT_TRUE(fUndo.GetUndoStack().empty());
}

TEST_F(ValueRoad, EditsLessThanHalfASecondApartAreOneUndoStep) {
  Attach();
  fPhase0->SetFromControl(1.0f, 0, nullptr);
  Orvanta::testing::AdvanceAndPump(300);
  fPhase0->SetFromControl(0.5f, 0, nullptr);
  Orvanta::testing::AdvanceAndPump(300);
  fPhase0->SetFromControl(0.25f, 0, nullptr);
  EXPECT_TRUE(fUndo.GetUndoStack().empty());
  Orvanta::testing::AdvanceAndPump(500);
  ASSERT_EQ(fUndo.GetUndoStack().size(), 1u);
  fUndo.Undo();
  EXPECT_EQ(fPhase0->GetValue(), 0.0f);  // back to before the first edit
  fUndo.Redo();
  EXPECT_EQ(fPhase0->GetValue(), 0.25f);  // and to after the last
}

TEST_F(ValueRoad, ApplyItemWithAndWithoutForce) {
  Attach();
  fPhase0->SetFromHardware(1.0f);
  fLog.clear();
  const auto same = Orvanta::DoubleItem::Create(UString(u"Phase"), 1.0);
  fPhase0->ApplyItem(same, false);
  EXPECT_TRUE(fLog.empty());  // nothing at all
  fPhase0->ApplyItem(same, true);
  EXPECT_TRUE(fUndo.IsGrouping());
  EXPECT_EQ(Only(fLog, "core:"), (CallLog{"core:set " + std::to_string(kPhase0) + " 1 0"}));
  EXPECT_EQ(Only(fLog, "listener:").size(), 2u);
  EXPECT_EQ(Only(fLog, "owner:").size(), 0u);  // configurations are not tracked

  fLog.clear();
  fPhase0->ApplyItem(Orvanta::DoubleItem::Create(UString(u"Phase"), 0.5), false);
  EXPECT_EQ(fPhase0->GetValue(), 0.5f);
  EXPECT_EQ(Only(fLog, "core:").size(), 1u);

  // Items of another kind are ignored; the item's kind decides.
  fLog.clear();
  fPhase0->ApplyItem(Orvanta::SInt32Item::Create(UString(u"Phase"), 3), true);
  fPhase0->ApplyItem(nullptr, true);
  EXPECT_TRUE(fLog.empty());
  fPhase0->ApplyItem(Orvanta::UStringItem::Create(UString(u"Phase"), UString(u"Kick")), false);
  EXPECT_EQ(fPhase0->GetStoredText(), UString(u"Kick"));
  EXPECT_EQ(Only(fLog, "core:text").size(), 1u);
  EXPECT_EQ(Only(fLog, "text:").size(), 2u);
}

TEST_F(ValueRoad, MakeItemOnlyForStoredValues) {
  fPhase0->SetFromHardware(0.75f);
  const auto item = Orvanta::ToDoubleItem(fPhase0->MakeItem());
  ASSERT_TRUE(item);
  EXPECT_EQ(item->GetValue(), 0.75);
  EXPECT_EQ(item->GetName(), UString(u"Phase"));
  fPhase0->SetStored(false);
  EXPECT_FALSE(fPhase0->MakeItem());
}

TEST_F(ValueRoad, TextChangesGoToTheHardwareFirstAndToEveryOSCClient) {
  Attach();
  auto* name = fDevice.Add(new ValueString(&fDevice, BuildParamID(kBusProperty, 1, kMix, kBusName),
                                           2, 3, 1, 0));
  fDevice.ForAllValues(Device::kAttachCoreDevice);
  fDevice.ForAllValues(Device::kAttachPlugInHost);
  name->AddListener(&fOne);
  name->AddListener(&fTwo);
  name->SetString(UString(u"Drums"), &fOSCA);
  const std::string id = std::to_string(name->GetParamID());
  const CallLog expected = {"core:text " + id + " Drums", "osc:a " + id + " v=0", "osc:b " + id,
                        "surface-text Drums", "text:one Drums", "text:two Drums"};
  EXPECT_EQ(fLog, expected);
  const auto entries = fHost.TakeQueue();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_STREQ(entries[0].text, "Drums");

  fLog.clear();
  name->SetStringSilently(UString(u"Keys"));
  EXPECT_TRUE(fLog.empty());
  name->Broadcast();
  EXPECT_EQ(Only(fLog, "core:").size(), 0u);
  EXPECT_EQ(Only(fLog, "text:").size(), 2u);
}

TEST_F(ValueRoad, TextReadsAskTheHardwareUntilValidOrOnEveryCallOnDemand) {
  Attach();
  fCore.fHardwareText = UString(u"Vox");
  auto* plain = fDevice.Add(new ValueString(&fDevice, BuildParamID(kInputProperty, 2, 0, 8),
                                            -1, -1, -1, -1));
  plain->SetCoreDevice(&fCore);
  EXPECT_EQ(plain->GetText(), UString(u"Vox"));
  EXPECT_EQ(plain->GetText(), UString(u"Vox"));
  EXPECT_EQ(fCore.fTextReads, 1);
  auto* onDemand = fDevice.Add(
      new ValueStringGetFromHW(&fDevice, BuildParamID(kInputProperty, 3, 0, 8), -1, -1, -1, -1));
  onDemand->SetCoreDevice(&fCore);
  onDemand->GetText();
  onDemand->GetText();
  EXPECT_EQ(fCore.fTextReads, 3);
  // Its configuration item is read from the hardware, and only when stored.
  EXPECT_FALSE(onDemand->MakeItem());
  onDemand->SetStored(true);
  fCore.fHardwareText = UString(u"Bass");
  const auto item = Orvanta::ToUStringItem(onDemand->MakeItem());
  ASSERT_TRUE(item);
  EXPECT_EQ(item->GetString(), UString(u"Bass"));
  for (float v : {0.0f, 0.5f, 1.0f}) {
    EXPECT_EQ(onDemand->PositionFromValue(v + 1.0f), 0.0f);
    EXPECT_EQ(onDemand->ValueFromPosition(v + 1.0f), 0.0f);
    EXPECT_EQ(onDemand->ValueToDisplay(v + 1.0f), 0.0f);
    EXPECT_EQ(onDemand->DisplayToValue(v + 1.0f), 0.0f);
  }
}

TEST_F(ValueRoad, ReadOnDemandNumbersAskTheCoreDeviceAndKeepTheStoredValue) {
  fPhase0->SetFromHardware(0.25f);
  fPhase0->SetReadOnDemand(true);
  EXPECT_EQ(fPhase0->GetPositionFromHardware(), 0.0f);  // no core device: 0
  Attach();
  fCore.fHardwareValue = 0.75f;
  fCore.fHasHardwareValue = true;
  EXPECT_EQ(fPhase0->GetPositionFromHardware(), 0.75f);
  EXPECT_EQ(fPhase0->GetValue(), 0.25f);
  EXPECT_EQ(fCore.fValueReads, 1);
}

TEST_F(ValueRoad, ListenersAreListedOnceAndRemovedSafely) {
  fPhase0->AddListener(&fOne);
  EXPECT_EQ(fPhase0->ListenerCount(), 2);
  RecordingListener stranger(&fLog, "stranger");
  fPhase0->RemoveListener(&stranger);
  EXPECT_EQ(fPhase0->ListenerCount(), 2);
  fPhase0->RemoveListener(&fOne);
  EXPECT_EQ(fPhase0->Listeners(), (std::vector<UIControl*>{&fTwo}));
  EXPECT_TRUE(fPhase0->HasActiveListener());
  fTwo.fActive = false;
  EXPECT_FALSE(fPhase0->HasActiveListener());
}

// A listener that removes itself while it is told does not make the Value
// skip or repeat anyone.
class SelfRemovingListener : public RecordingListener {
 public:
  using RecordingListener::RecordingListener;
  int ValueChanged(Value* value, float position, int flags) override {
    value->RemoveListener(this);
    return RecordingListener::ValueChanged(value, position, flags);
  }
};

TEST_F(ValueRoad, AListenerMayRemoveItselfWhileItIsTold) {
  SelfRemovingListener leaving(&fLog, "leaving");
  Value value(&fDevice, kMute0, -1, -1, -1, -1);
  value.AddListener(&leaving);
  value.AddListener(&fOne);
  value.SetFromControl(1.0f, 0, nullptr);
  // Everyone is told once: the one that moved into the removed place is not
  // skipped, and the removed one is not told again.
  EXPECT_EQ(value.ListenerCount(), 1);
  EXPECT_EQ(Only(fLog, "listener:"), (CallLog{"listener:leaving 1 0", "listener:one 1 0"}));
  value.SetFromControl(0.0f, 0, nullptr);
  EXPECT_EQ(Only(fLog, "listener:leaving").size(), 1u);
}

// A model whose mixes are numbered as buses from 10 and whose odd inputs
// are not primary (the second channel of a pair).
class BusNumberedDevice : public TestDevice {
 public:
  BusNumberedDevice() : TestDevice(12, 8, 4, 8) {}
  uint32_t MixToBus(uint32_t mix) override { return mix + 10; }
  bool IsPrimaryParam(ParamID id) override { return IsEven(ChannelOfParamID(id)); }
};

TEST(ValueSurfaces, TheRecordUsesBusAndStripNumbersAndSkipsWhatIsNotPrimary) {
  CallLog log;
  RecordingCoreDevice core(&log);
  core.Lay(8, 8, {0, 2});  // strips: 0-1, 2-3, 4, 5, 6, 7
  RecordingPlugInHost host(&log);
  BusNumberedDevice device;
  device.SetCoreDevice(&core);
  device.SetPlugInHost(&host);
  auto* fader4 = device.Add(new Value(&device, BuildParamID(kInputProperty, 4, 0, kInputTrim), 1, 9,
                                      2, 4));
  auto* fader5 = device.Add(new Value(&device, BuildParamID(kInputProperty, 5, 0, kInputTrim), 1, 9,
                                      2, 5));
  auto* unmapped = device.Add(
      new Value(&device, BuildParamID(kInputProperty, 6, 0, kInputTrim), -1, -1, -1, -1));
  device.ForAllValues(Device::kAttachCoreDevice);
  device.ForAllValues(Device::kAttachPlugInHost);
  fader4->SetFromControl(7.9f, 0, nullptr);
  fader5->SetFromControl(1.0f, 0, nullptr);
  unmapped->SetFromControl(1.0f, 0, nullptr);
  EXPECT_EQ(Only(log, "surface"), (CallLog{"surface 12 2 7.9"}));
  const auto entries = host.TakeQueue();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].parameter, 9u);
  EXPECT_EQ(entries[0].value, 7u);  // the display value truncated
  // Without a core device the surfaces are not told either.
  fader4->SetCoreDevice(nullptr);
  fader4->NotifyAll();
  EXPECT_EQ(host.QueuedCount(), 0u);
}

TEST_F(ValueRoad, UndoingATextRestoresAndAnnouncesIt) {
  auto* name = Stored(fDevice.Add(new ValueString(
                          &fDevice, BuildParamID(kInputProperty, 0, kInput, kInputLongName), -1,
                          -1, -1, -1)),
                      "Rename");
  Attach();
  name->SetStringSilently(UString(u"Old"));
  name->AddListener(&fOne);
  name->SetString(UString(u"New"), &fOne);
  fUndo.EndGroupedAction();
  fLog.clear();
  fUndo.Undo();
  EXPECT_EQ(name->GetStoredText(), UString(u"Old"));
  const std::string id = std::to_string(name->GetParamID());
  EXPECT_EQ(fLog, (CallLog{"core:text " + id + " Old", "osc:a " + id + " v=0", "osc:b " + id,
                           "text:one Old"}));
  fUndo.Redo();
  EXPECT_EQ(name->GetStoredText(), UString(u"New"));
  // An undo item of another kind restores an empty text.
  Orvanta::NumberUndoItem number(3.0f);
  name->ApplyUndo(&number);
  EXPECT_EQ(name->GetStoredText(), UString());
}

TEST(ValueFormat, DefaultTextsAndFormatters) {
  TestDevice device(12, 2, 2, 2);
  Value value(&device, kPhase0, -1, -1, -1, -1);
  EXPECT_EQ(value.FormatValue(0.5f), UString(u"0.50"));
  EXPECT_EQ(value.TextOfValue(-3.0f), UString(u"-3.00"));
  // Huge numbers from the hardware or OSC give their whole text.
  EXPECT_EQ(value.TextOfValue(1e20f).Length(), 24u);
  struct Fixed : Value::StringDisplay {
    UString Format(Value*, float v) override { return v == 7.0f ? UString(u"seven") : UString(u"?"); }
  };
  value.SetFromHardware(7.0f);
  value.SetStringDisplay(new Fixed);
  EXPECT_EQ(value.FormatValue(0.1f), UString(u"seven"));  // the argument is not used
  EXPECT_EQ(value.TextOfValue(1.0f), UString(u"?"));
}

}  // namespace

// The undo service: actions per gesture, nesting, merging, the depth limit,
// unregistering and the Edit menu texts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "framework/app/UndoItem.h"
#include "framework/app/UndoService.h"
#include "framework/app/Undoable.h"
#include "framework/core/FileSpecification.h"
#include "framework/items/LocalizedString.h"
#include "framework/items/ResourceAccess.h"
#include "platform/win32/files.h"
#include "platform/win32/testing/TestSupport.h"

namespace Orvanta {
namespace {

int gLiveItems = 0;

class CountedItem : public NumberUndoItem {
 public:
  explicit CountedItem(float value) : NumberUndoItem(value) { ++gLiveItems; }
  ~CountedItem() override { --gLiveItems; }
};

class Knob : public Undoable {
 public:
  void ApplyUndo(const UndoItem* item) override {
    fValue = static_cast<const NumberUndoItem*>(item)->GetValue();
    ++fApplied;
  }
  // A change as a control makes it: the undo item holds the old value.
  void Change(float value) {
    float old = fValue;
    fValue = value;
    PostUndoItem(new CountedItem(old), new CountedItem(value));
  }
  float fValue = 0;
  int fApplied = 0;
};

class UndoServiceTest : public ::testing::Test {
 protected:
  UndoServiceTest() {
    for (Knob* knob : {&fA, &fB}) {
      knob->SetUndoService(&fService);
      fService.RegisterTarget(knob);
    }
  }
  void Gesture(Knob& knob, std::vector<float> values) {
    fService.BeginAction(UString(u"Knob"));
    for (float v : values) knob.Change(v);
    fService.EndAction();
  }
  Knob fA, fB;
  UndoService fService;
};

TEST_F(UndoServiceTest, AnActionKeepsTheFirstUndoAndTheLastRedo) {
  Gesture(fA, {2, 3, 4});
  ASSERT_EQ(fService.GetUndoStack().size(), 1u);
  EXPECT_EQ(fService.GetUndoStack().back()->GetEntryCount(), 1u);
  EXPECT_EQ(gLiveItems, 2);  // the merged-away items are gone
  fService.Undo();
  EXPECT_EQ(fA.fValue, 0);
  fService.Redo();
  EXPECT_EQ(fA.fValue, 4);
}

TEST_F(UndoServiceTest, NestedActionsJoinTheOutermost) {
  fService.BeginAction(UString(u"Outer"));
  fA.Change(1);
  fService.BeginAction(UString(u"Inner"));
  fB.Change(5);
  fService.EndAction();
  EXPECT_TRUE(fService.GetUndoStack().empty());  // still open
  fService.EndAction();
  ASSERT_EQ(fService.GetUndoStack().size(), 1u);
  EXPECT_EQ(fService.GetUndoStack().back()->GetName(), UString(u"Outer"));
  fService.Undo();
  EXPECT_EQ(fA.fValue, 0);
  EXPECT_EQ(fB.fValue, 0);
  fService.EndAction();  // unmatched: ignored
  EXPECT_EQ(fService.GetNestingDepth(), 0);
}

TEST_F(UndoServiceTest, ElevenGesturesLeaveTen) {
  for (int i = 1; i <= 11; ++i) Gesture(fA, {static_cast<float>(i)});
  ASSERT_EQ(fService.GetUndoStack().size(), UndoService::kDepthLimit);
  while (!fService.GetUndoStack().empty()) fService.Undo();
  EXPECT_EQ(fA.fValue, 1);  // the first gesture can no longer be undone
  EXPECT_EQ(fService.GetRedoStack().size(), 10u);
}

TEST_F(UndoServiceTest, AnEmptyGestureChangesNothingAndANewOneClearsRedo) {
  Gesture(fA, {1});
  fService.Undo();
  ASSERT_EQ(fService.GetRedoStack().size(), 1u);
  Gesture(fA, {});
  EXPECT_EQ(fService.GetRedoStack().size(), 1u);
  EXPECT_TRUE(fService.GetUndoStack().empty());
  Gesture(fB, {7});
  EXPECT_TRUE(fService.GetRedoStack().empty());
  EXPECT_EQ(fService.GetUndoStack().size(), 1u);
}

TEST_F(UndoServiceTest, ItemsWithoutActionOrRegistrationAreDropped) {
  fA.Change(3);  // no action open
  Knob stranger;
  stranger.SetUndoService(&fService);
  fService.BeginAction(UString(u"X"));
  stranger.Change(1);  // not registered
  fService.EndAction();
  EXPECT_TRUE(fService.GetUndoStack().empty());
  EXPECT_EQ(gLiveItems, 0);
  Knob loner;
  loner.Change(2);  // no service at all
  EXPECT_EQ(gLiveItems, 0);
}

TEST_F(UndoServiceTest, UnregisteringRemovesTheTargetEverywhere) {
  Gesture(fA, {1});
  Gesture(fB, {2});
  fService.Undo();  // fB's action is on the redo stack
  fService.UnregisterTarget(&fB);
  ASSERT_EQ(fService.GetRedoStack().size(), 1u);  // the empty action stays
  fService.Redo();
  EXPECT_EQ(fB.fApplied, 1);  // only the undo before it
  EXPECT_EQ(gLiveItems, 2);
}

// Targets and services may go in either order: a destroyed target leaves
// every action, a destroyed service leaves its targets without a service.
TEST_F(UndoServiceTest, TargetsAndServicesOutliveEachOtherSafely) {
  {
    Knob shortLived;
    shortLived.SetUndoService(&fService);
    fService.RegisterTarget(&shortLived);
    Gesture(shortLived, {5});
    Gesture(fA, {1});
  }
  EXPECT_FALSE(fService.IsRegistered(nullptr));
  ASSERT_EQ(fService.GetUndoStack().size(), 2u);
  EXPECT_EQ(fService.GetUndoStack().front()->GetEntryCount(), 0u);  // its entry went with it
  fService.Undo();
  fService.Undo();  // undoes nothing instead of reaching the destroyed knob
  EXPECT_EQ(fA.fValue, 0);
  EXPECT_EQ(gLiveItems, 2);

  Knob survivor;
  {
    UndoService service;
    survivor.SetUndoService(&service);
    service.RegisterTarget(&survivor);
  }
  EXPECT_EQ(survivor.GetUndoService(), nullptr);
  survivor.Change(3);  // posts to nobody
  EXPECT_EQ(gLiveItems, 2);
}

TEST(UndoItemTest, TextItemsGiveTheirText) {
  TextUndoItem text(UString(u"Vocal"));
  NumberUndoItem number(1.5f);
  EXPECT_EQ(GetUndoItemText(&text), UString(u"Vocal"));
  EXPECT_EQ(GetUndoItemText(&number), UString());
}

class UndoMenuTextTest : public ::testing::Test {
 protected:
  UndoMenuTextTest() {
    ForgetLocalizableStrings();
    ResourceAccess::Instance().Initialize(u"Audio\\Quorla FX");
    ResourceAccess::Instance().SetLanguage(LanguageCode());
    fResources = platform::HostPathUtf8(ResourceAccess::Instance().GetResourcesFolder().GetNarrowPath());
    std::filesystem::create_directories(fResources + "/en.lproj");
  }
  ~UndoMenuTextTest() override { ForgetLocalizableStrings(); }
  void InstallTable(const char* entries) {
    std::ofstream out(fResources + "/en.lproj/LocalizableStrings.xml", std::ios::binary);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<resource_list>\n<XSET name=\"Strings\">\n" << entries
        << "</XSET>\n</resource_list>";
    out.close();
    ResourceAccess::Instance().SetLanguage(LanguageCode("enUS"));
  }
  platform::testing::ScopedMachineRoot fRoot;
  std::string fResources;
};

TEST_F(UndoMenuTextTest, EmptyStacksGiveTheLocalisedCantTexts) {
  InstallTable("<TEXT name=\"Can't Undo\">Nothing to undo</TEXT>\n");
  UndoService service;
  UString undo, redo;
  service.GetMenuTexts(undo, redo);
  EXPECT_EQ(undo, UString(u"Nothing to undo"));
  EXPECT_EQ(redo, UString(u"Can't Redo"));  // no translation: the key itself

  Knob knob;
  knob.SetUndoService(&service);
  service.RegisterTarget(&knob);
  service.BeginAction(UString(u"Fader"));
  knob.Change(1);
  service.EndAction();
  service.GetMenuTexts(undo, redo);
  EXPECT_EQ(undo, UString(u"Fader"));
  service.Undo();
  service.GetMenuTexts(undo, redo);
  EXPECT_EQ(undo, UString(u"Nothing to undo"));
  EXPECT_EQ(redo, UString(u"Fader"));
  service.UnregisterTarget(&knob);
}

}  // namespace
}  // namespace Orvanta

// The tuner view on a device's bench, fed known tones through the real
// analysis controller on the manual clock: note, octave, cents and the
// readouts against numpy's values, silence, the refresh throttle, the
// reference frequency, the channel choice and a pitch that is not finite.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "framework/app/tests/AppTestSupport.h"
#include "framework/items/LocalizedString.h"
#include "framework/items/Preference.h"
#include "framework/ui/SubView.h"
#include "framework/ui/TextLayout.h"
#include "mixer/analysis/TunerKernel.h"
#include "mixer/analysis/live/VCEQAnalysisController.h"
#include "mixer/analysis/tuner/NoteDisplay.h"
#include "mixer/analysis/tuner/TunerResources.h"
#include "mixer/analysis/tuner/TunerView.h"
#include "mixer/analysis/tuner/TuningAssist.h"
#include "mixer/controls/panes/IconPanes.h"
#include "mixer/controls/testing/ConsoleBench.h"
#include "mixer/controls/views/TextViews.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/model/values/Value.h"
#include "platform/win32/clock.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

std::string TextOf(TextView& view) { return view.GetLayout() ? view.GetLayout()->GetText().ToUTF8() : std::string(); }
bool Visible(Orvanta::View& view) { return view.GetNode().IsVisible(); }
std::string Unit(const char* key) { return Orvanta::GetLocalizedString(key).ToUTF8(); }

class TunerViewTest : public Orvanta::testing::ManualClockTest {
 protected:
  void SetUp() override {
    Orvanta::Preference::ForgetTree();
    fBench = std::make_unique<ConsoleBench>(12, 490, 150, u"Tavrikmk3 - Tuner");
    fKernel = std::make_unique<analysis::StereoKernel>(48000.0f);
    fKernel->blockSize = 1024;
    fKernel->resetPending = true;
    fKernel->Prepare();
    fController = std::make_unique<VCEQAnalysisController>(nullptr);
    fController->SetSourceMode(VCEQAnalysisController::kStream);
    fController->SetTunerKernel(fKernel.get());
    fController->SetRunning(true);
  }
  void TearDown() override {
    if (fController) fController->SetTunerKernel(nullptr);
    fView = nullptr;
    fBench.reset();
    fController.reset();
    fKernel.reset();
  }
  TunerView& Open() {
    fView = &fBench->Add(std::make_unique<TunerView>(fKernel.get(), &fBench->GetDevice()), 0, 0);
    fBench->Show();
    return *fView;
  }
  // Seconds of a sine through the controller in stream deliveries of 256.
  void Feed(double frequency, double seconds, double level = 0.5, uint64_t* phase = nullptr) {
    uint64_t start = phase ? *phase : 0;
    const int total = static_cast<int>(seconds * 48000);
    std::vector<float> buffer(256);
    for (int done = 0; done < total; done += 256) {
      for (int i = 0; i < 256; ++i)
        buffer[i] = static_cast<float>(level * std::sin(2 * kPi * frequency * (start + done + i) / 48000.0));
      fController->ProcessSamples(buffer.data(), buffer.data(), 256);
    }
    if (phase) *phase = start + total;
  }

  platform::testing::ScopedMachineRoot fRoot;
  std::unique_ptr<ConsoleBench> fBench;
  std::unique_ptr<analysis::StereoKernel> fKernel;
  std::unique_ptr<VCEQAnalysisController> fController;
  TunerView* fView = nullptr;
};

// Reference values from numpy: 1200*log2(f/(ref*2**(-57/12))) split at the
// nearest semitone.
TEST_F(TunerViewTest, KnownTonesReadTheirNoteOctaveAndCents) {
  struct Case {
    double frequency, reference;
    int32_t letter;
    bool sharp;
    int32_t octave;
    double cents;
  };
  const Case cases[] = {
      {440.00, 440, 5, false, 4, 0.0},
      {446.00, 440, 5, false, 4, 23.448223674773544},
      {261.63, 440, 0, false, 4, 0.029345134998038702},
      {455.5165664902061, 440, 5, true, 4, -40.0},  // 60 cents above A4: A#4
      {432.00, 432, 5, false, 4, 0.0},
  };
  TunerView& view = Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frequency);
    fKernel->referenceFrequency = static_cast<float>(c.reference);
    fKernel->Reset();
    Feed(c.frequency, 0.6);
    ASSERT_TRUE(fKernel->HasPitch());
    view.UpdateDisplay();
    SegmentDisplay::Pane& note = *view.fNote;
    EXPECT_TRUE(note.showing);
    EXPECT_TRUE(Visible(*note.fLetter));
    EXPECT_EQ(note.fLetter->fIndex, c.letter);
    EXPECT_EQ(Visible(*note.fSharp), c.sharp);
    EXPECT_TRUE(Visible(*note.fOctave));
    EXPECT_EQ(note.fOctave->fIndex, c.octave);
    const double f = fKernel->sampleRate / fKernel->GetPeriod();
    EXPECT_NEAR(f, c.frequency, 0.15);
    EXPECT_NEAR(view.fMeter->fLastCents, c.cents, 0.5);
    EXPECT_EQ(view.fMeter->fValueState, 1);
    char expected[128];
    std::snprintf(expected, sizeof expected, "%.2lf %s", f, Unit("Hz").c_str());
    EXPECT_EQ(TextOf(*view.fFrequencyText), expected);
    std::snprintf(expected, sizeof expected, "%+5.1lf %s", view.fMeter->fLastCents, Unit("cents").c_str());
    EXPECT_EQ(TextOf(*view.fCentsText), expected);
  }
}

TEST_F(TunerViewTest, SilenceBlanksTheDisplay) {
  TunerView& view = Open();
  const std::string blankFreq = Unit("TunerFreqBlank") + " " + Unit("Hz");
  const std::string blankCents = Unit("TunerCentsBlank") + " " + Unit("cents");
  // Before any pitch: blank readouts, no lit letter.
  EXPECT_EQ(TextOf(*view.fFrequencyText), blankFreq);
  EXPECT_EQ(TextOf(*view.fCentsText), blankCents);
  EXPECT_FALSE(Visible(*view.fNote->fLetter));
  Feed(440, 0.6);
  view.UpdateDisplay();
  ASSERT_TRUE(view.fNote->showing);
  Feed(0, 1.0, 0.0);
  ASSERT_FALSE(fKernel->HasPitch());
  view.UpdateDisplay();
  EXPECT_EQ(TextOf(*view.fFrequencyText), blankFreq);
  EXPECT_EQ(TextOf(*view.fCentsText), blankCents);
  EXPECT_EQ(view.fMeter->fValueState, 0);
  EXPECT_EQ(view.fMeter->fCentreTick, -1);
  // No note letter stays lit (at most the searching symbol).
  EXPECT_TRUE(!Visible(*view.fNote->fLetter) || view.fNote->fLetter->fIndex == SegmentDisplay::kSearchingSymbol);
  EXPECT_FALSE(Visible(*view.fNote->fSharp));
  EXPECT_FALSE(Visible(*view.fNote->fOctave));
}

TEST_F(TunerViewTest, RefreshesAtMostThirtyTimesASecondAndAtOnceWhenTheClockStepsBack) {
  TunerView& view = Open();
  const int64_t base = platform::Clock::WallTime();
  auto at = [&](double seconds) {
    platform::Clock::SetWallTime(base + static_cast<int64_t>(seconds * 1e7));
    view.OnTimer();
    return view.fRefreshCount;
  };
  const uint32_t first = at(100.0);
  EXPECT_EQ(at(100.010), first);      // throttled
  EXPECT_EQ(at(100.030), first);      // still within 1/30 s
  EXPECT_EQ(at(100.034), first + 1);  // past 1/30 s
  EXPECT_EQ(at(90.0), first + 2);     // the clock went back: at once
  EXPECT_EQ(at(90.02), first + 2);    // and the throttle restarts from there
  EXPECT_EQ(at(90.04), first + 3);
  // A hidden view does not refresh but keeps the throttle going.
  view.SetVisible(false);
  EXPECT_EQ(at(91.0), first + 3);
}

TEST_F(TunerViewTest, ReferenceFrequencyFieldSliderKernelAndPreference) {
  TunerView& view = Open();
  EXPECT_FLOAT_EQ(view.fReferenceField->GetValue(), 440.0f);
  EXPECT_DOUBLE_EQ(view.fReferenceSlider->GetValue(), 440.0);
  // 399.9 stays in the field; the slider clamps to 400; the kernel keeps 440.
  ASSERT_TRUE(view.fReferenceField->SetValueFromUser(399.9f, 0));
  EXPECT_FLOAT_EQ(view.fReferenceField->GetValue(), 399.9f);
  EXPECT_DOUBLE_EQ(view.fReferenceSlider->GetValue(), 400.0);
  EXPECT_FLOAT_EQ(fKernel->referenceFrequency, 440.0f);
  struct Case {
    float typed;
    float kernel;
  };
  for (const Case& c : {Case{400.0f, 400.0f}, Case{480.0f, 480.0f}, Case{480.5f, 480.0f}, Case{432.0f, 432.0f}}) {
    ASSERT_TRUE(view.fReferenceField->SetValueFromUser(c.typed, 0));
    EXPECT_FLOAT_EQ(fKernel->referenceFrequency, c.kernel) << c.typed;
  }
  // The slider moved by the user writes the field and the kernel.
  view.ReferenceSliderMoved(view.fReferenceSlider.get(), 441.5f);
  EXPECT_FLOAT_EQ(view.fReferenceField->GetValue(), 441.5f);
  EXPECT_FLOAT_EQ(fKernel->referenceFrequency, 441.5f);
  // Kept per device on closing, read back by the next view.
  fBench.reset();
  fView = nullptr;
  float stored = 0;
  {
    ConsoleBench probe(12, 490, 150);
    Orvanta::Preference prefs(probe.GetDevice().GetUID());
    ASSERT_TRUE(prefs.GetFloat(UString(u"TunerWindowRefFreq"), stored));
  }
  EXPECT_FLOAT_EQ(stored, 441.5f);
  fBench = std::make_unique<ConsoleBench>(12, 490, 150);
  fKernel->referenceFrequency = 440;
  TunerView& again = Open();
  EXPECT_FLOAT_EQ(again.fReferenceField->GetValue(), 441.5f);
  EXPECT_FLOAT_EQ(fKernel->referenceFrequency, 441.5f);
  // A stored value out of range shows in the field only.
  again.fReferenceField->SetValue(390.0f);
  fBench.reset();
  fView = nullptr;
  fBench = std::make_unique<ConsoleBench>(12, 490, 150);
  fKernel->referenceFrequency = 440;
  TunerView& third = Open();
  EXPECT_FLOAT_EQ(third.fReferenceField->GetValue(), 390.0f);
  EXPECT_DOUBLE_EQ(third.fReferenceSlider->GetValue(), 400.0);
  EXPECT_FLOAT_EQ(fKernel->referenceFrequency, 440.0f);
}

TEST_F(TunerViewTest, ChannelChoiceFollowsTheStripAndTheCheckBoxes) {
  TunerView& view = Open();
  // An odd mono strip: the right channel only, the left button grey.
  view.UpdateChannelControls(false, 3);
  EXPECT_FALSE(fKernel->useLeft);
  EXPECT_TRUE(fKernel->useRight);
  EXPECT_EQ(view.fLeftCheck->GetState(), ButtonStateOff);
  EXPECT_EQ(view.fLeftButton->GetState(), ButtonStateOff);
  EXPECT_EQ(view.fRightCheck->GetState(), ButtonStateOn);
  // An even one: the left.
  view.UpdateChannelControls(false, 2);
  EXPECT_TRUE(fKernel->useLeft);
  EXPECT_FALSE(fKernel->useRight);
  // A stereo pair: both.
  view.UpdateChannelControls(true, 3);
  EXPECT_TRUE(fKernel->useLeft && fKernel->useRight);
  for (ButtonView* b : {static_cast<ButtonView*>(view.fLeftCheck.get()), static_cast<ButtonView*>(view.fRightCheck.get()),
                        static_cast<ButtonView*>(view.fLeftButton.get()), static_cast<ButtonView*>(view.fRightButton.get())})
    EXPECT_EQ(b->GetState(), ButtonStateOn);
  // Unchecking the left box turns its button off too.
  view.ChannelButtonPressed(view.fLeftCheck.get(), ButtonStateOff);
  EXPECT_FALSE(fKernel->useLeft);
  EXPECT_TRUE(fKernel->useRight);
  EXPECT_EQ(view.fLeftButton->GetState(), ButtonStateOff);
  // Pressing the right channel button off: nothing is analysed.
  view.ChannelButtonPressed(view.fRightButton.get(), ButtonStateOff);
  EXPECT_FALSE(fKernel->useRight);
  EXPECT_EQ(view.fRightCheck->GetState(), ButtonStateOff);
  fKernel->Reset();
  Feed(440, 0.6);
  EXPECT_FALSE(fKernel->HasPitch());
  view.UpdateDisplay();
  EXPECT_FALSE(view.fNote->fLetter->fIndex >= 0 && view.fNote->fLetter->fIndex <= 6 &&
               Visible(*view.fNote->fLetter));
  // Back on through the right button: the pitch returns.
  view.ChannelButtonPressed(view.fRightButton.get(), ButtonStateOn);
  EXPECT_TRUE(fKernel->useRight);
  Feed(440, 0.6);
  EXPECT_TRUE(fKernel->HasPitch());
  EXPECT_TRUE(IsOnState(view.fRightCheck->GetState()));
}

// The device's active strip decides: a mono odd strip the right channel
// (left greyed), a stereo pair both.
TEST_F(TunerViewTest, TheDevicesActiveStripChoosesTheChannels) {
  Device& device = fBench->GetDevice();
  if (!device.HasCapability(6)) GTEST_SKIP() << "no active-I/O selection on this model";
  Value* active = device.GetDeviceValue(kActiveIOID);
  ASSERT_NE(active, nullptr);
  fBench->Core().PairInputs(device, 1, false);  // strips 2 and 3 mono
  active->SetFromHardware(3.0f);
  TunerView& view = Open();
  view.BindChannelValues();
  ASSERT_FALSE(device.IsStereoInputStrip(3));
  EXPECT_FALSE(fKernel->useLeft);
  EXPECT_TRUE(fKernel->useRight);
  EXPECT_EQ(view.fLeftButton->GetState(), ButtonStateOff);
  // The active strip moves to a stereo pair: both channels again.
  fBench->Core().PairInputs(device, 0, true);
  active->SetFromHardware(0.0f);
  view.RebindChannelValues();
  ASSERT_TRUE(device.IsStereoInputStrip(0));
  EXPECT_TRUE(fKernel->useLeft && fKernel->useRight);
  EXPECT_EQ(view.fLeftButton->GetState(), ButtonStateOn);
}

// A kernel that reports a chosen period. A period of 0 (or a rate of 0)
// has no finite frequency: the display keeps what it showed.
class FixedPitchKernel : public analysis::StereoKernel {
 public:
  FixedPitchKernel() : StereoKernel(48000.0f) {}
  bool HasPitch() const override { return fPitch; }
  bool IsSearching() const override { return false; }
  double GetPeriod() const override { return fPeriod; }
  double GetSpread() const override { return 1.0; }
  bool fPitch = true;
  double fPeriod = 48000.0 / 440.0;
};

TEST_F(TunerViewTest, APitchThatIsNotFiniteLeavesTheDisplay) {
  FixedPitchKernel kernel;
  auto& view = fBench->Add(std::make_unique<TunerView>(&kernel, nullptr), 0, 0);
  fBench->Show();
  // An exact period 60 cents above A4: A#4 at -40.0 cents.
  kernel.fPeriod = 48000.0 / (440.0 * std::pow(2.0, 60.0 / 1200.0));
  view.UpdateDisplay();
  ASSERT_EQ(view.fNote->fLetter->fIndex, 5);
  EXPECT_TRUE(Visible(*view.fNote->fSharp));
  EXPECT_EQ(view.fNote->fOctave->fIndex, 4);
  EXPECT_EQ(TextOf(*view.fCentsText), "-40.0 " + Unit("cents"));
  EXPECT_EQ(TextOf(*view.fFrequencyText), "455.52 " + Unit("Hz"));
  const double cents = view.fMeter->fLastCents;
  const std::string shown = TextOf(*view.fCentsText);
  for (auto [period, rate] : {std::pair{0.0, 48000.0f}, std::pair{48000.0 / 440.0, 0.0f}}) {
    kernel.fPeriod = period;
    kernel.sampleRate = rate;
    view.UpdateDisplay();
    EXPECT_EQ(view.fNote->fLetter->fIndex, 5);
    EXPECT_TRUE(Visible(*view.fNote->fLetter));
    EXPECT_EQ(TextOf(*view.fCentsText), shown);
    EXPECT_EQ(view.fMeter->fLastCents, cents);
  }
  view.Stop();
}

}  // namespace

#include "mixer/analysis/tuner/TunerPlugin.h"

#include <algorithm>

#include "framework/app/CommandRecord.h"
#include "framework/items/LocalizedString.h"
#include "framework/items/Preference.h"
#include "mixer/analysis/TunerKernel.h"
#include "mixer/analysis/live/VCEQAnalysisController.h"
#include "mixer/analysis/tuner/TunerView.h"
#include "mixer/analysis/views/AnalysisTicks.h"
#include "mixer/analysis/views/ScopeStatusNotification.h"
#include "mixer/app/DeviceControllerClient.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/model/values/Value.h"
#include "platform/ui/qt/surfaces.h"
#include "platform/ui/window.h"

namespace {

constexpr unsigned kWindowStyle = 4;
const UString kTopKey(u"TunerWindowTop");
const UString kLeftKey(u"TunerWindowLeft");

}  // namespace

TunerPlugin::TunerPlugin(Orvanta::RequestHandler* parent, DeviceControllerClient* client,
                         Orvanta::Window::WindowEventClient* events, UString displayName, UString preferenceGroup)
    : fClient(client),
      fEvents(events),
      fDisplayName(std::move(displayName)),
      fPreferenceGroup(std::move(preferenceGroup)) {
  if (parent != this) SetNextHandler(parent);
  if (fClient) fDevice = fClient->GetDevice();
}

TunerPlugin::~TunerPlugin() {
  if (fClient)
    if (VCEQAnalysisController* controller = fClient->GetAnalysisController()) controller->SetTunerKernel(nullptr);
  if (fSampleRateValue) fSampleRateValue->RemoveListener(this);
  fView.reset();
  fWindow.reset();
  fKernel.reset();
}

Orvanta::View* TunerPlugin::GetContentView() { return fView ? static_cast<Orvanta::View*>(fView.get()) : nullptr; }

void TunerPlugin::Open() {
  float rate = 44100.0f;
  if (fDevice) {
    if (Value* value = fDevice->GetDeviceValue(kSampleRate)) {
      // Listeners are a set: opening again adds no second registration.
      value->RemoveListener(this);
      value->AddListener(this);
      fSampleRateValue = value;
      rate = static_cast<float>(ScopeSampleRate(value->GetValue()));
    }
  }
  if (!fKernel) fKernel = std::make_unique<analysis::StereoKernel>(rate);
  if (fWindow) return;
  const UString title = fDisplayName + UString(u" - ") + Orvanta::GetLocalizedString("Tuner");
  fWindow = std::make_unique<Orvanta::Window>(fEvents, title, kWidth, kHeight, kWindowStyle, nullptr);
  if (!fPreferenceGroup.IsEmpty()) {
    Orvanta::Preference prefs(fPreferenceGroup);
    int32_t top = 0, left = 0;
    if (prefs.GetSInt32(kTopKey, top) && prefs.GetSInt32(kLeftKey, left))
      fWindow->EnsureOnScreen(Orvanta::Point{static_cast<float>(left), static_cast<float>(top)});
  }
  fView = std::make_unique<TunerView>(fKernel.get(), fDevice);
  fWindow->GetRootView().AddSubView(*fView, 0, 0);
  fView->SetFrameSize(kWidth, kHeight);
  fView->SetVisible(true);
  fView->Invalidate();
  if (fDevice) {
    if (fView->fNotice) {
      fView->fNotice->fDevice = fDevice;
      fView->fNotice->AttachDevice();
    }
    fView->fDependencies.Attach(fView.get());
    fView->BindChannelValues();
  }
  fWindow->Show();
}

void TunerPlugin::Close() {
  if (fSampleRateValue) fSampleRateValue->RemoveListener(this);
  fSampleRateValue = nullptr;
  fView.reset();
  if (!fWindow) return;
  RECT r{0, 0, 0, 0};
  if (!fPreferenceGroup.IsEmpty() && GetWindowRect(fWindow->GetNativeWindow(), &r)) {
    Orvanta::Preference prefs(fPreferenceGroup);
    prefs.SetSInt32(kTopKey, static_cast<int32_t>(std::min(r.top, r.bottom)));
    prefs.SetSInt32(kLeftKey, static_cast<int32_t>(std::min(r.left, r.right)));
  }
  fWindow.reset();
}

void TunerPlugin::PositionChanged(Value* value, float position) {
  if (!value || value != fSampleRateValue || !fKernel) return;
  fKernel->Stop();
  fKernel->SetSampleRate(static_cast<float>(ScopeSampleRate(position)));
  fKernel->Restart();
  fKernel->Start();
}

bool TunerPlugin::CanHandle(const Orvanta::CommandRecord& command) {
  if (command.menuID == 2 && command.item == 2) return true;
  return Orvanta::RequestHandler::CanHandle(command);
}

bool TunerPlugin::HandleCommand(const Orvanta::CommandRecord& command) {
  if (command.menuID == 2 && command.item == 2) {
    if (fEvents && fWindow) fEvents->CloseRequested(fWindow.get());
    return true;
  }
  return false;
}

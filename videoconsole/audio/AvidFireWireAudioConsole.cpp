#include "videoconsole/audio/AvidFireWireAudioConsole.h"

#include "framework/items/LocalizedString.h"
#include "video/lib/firewire/FireWireVideoConfig.h"
#include "videoconsole/controls/ConsoleImages.h"
#include "videoconsole/controls/ConsoleText.h"

namespace Orvanta {

namespace {
FireWireVideoConfig* FireWireOf(const ConsoleVideoConfigPtr& config) {
  VideoConfig* library = config ? config->GetLibraryConfig() : nullptr;
  return library ? library->GetFireWireVideoConfig(false) : nullptr;
}

// Menu captions stand two spaces in.
UString Caption(const char* key) { return UString(u"  ") + GetLocalizedString(key); }
}  // namespace

AvidFireWireAudioConsole::AvidFireWireAudioConsole(View& root, ConsoleVideoConfigPtr config)
    : fConfig(std::move(config)), fFireWire(FireWireOf(fConfig)), fBanks(fFireWire) {
  BeginListening(fConfig ? fConfig->GetLibraryConfig() : nullptr);
  fAPI = Quiven4AudioAPIWin::Create();
  root.AddSubView(*this, 0, 0);
  PngImageWin* ground = GetFireWireAudioBackground();
  SetFrameSize(ImageWidth(ground), ImageHeight(ground));
  SetVisible(true);
  Quiven4AudioAPI* api = fAPI.get();
  Add(new avid::LabelView(*this, 30, 71, GetLocalizedString("Inputs")));
  Add(new BankMenu(*this, 100, 55, Caption("Bank 1"), fBanks, 1, true));
  Add(new BankMenu(*this, 240, 55, Caption("Bank 2"), fBanks, 2, true));
  Add(new avid::LabelView(*this, 30, 121, GetLocalizedString("Outputs")));
  Add(new BankMenu(*this, 100, 105, Caption("Bank 1"), fBanks, 1, false));
  Add(new BankMenu(*this, 240, 105, Caption("Bank 2"), fBanks, 2, false));
  Add(new PhonesMenu(*this, 50, 175, Caption("Phones Assign"), fBanks, api));
  Add(new OptionMenu(*this, 220, 175, Caption("Programmable Meters"), fFireWire, kOptionProgrammableMeters, api));
  Add(new OptionMenu(*this, 220, 220, Caption("Sample Rate Convert"), fFireWire, kOptionSampleRateConvert, api));
  Add(new OptionMenu(*this, 50, 220, Caption("Additional Audio Delay"), fFireWire, kOptionAdditionalAudioDelay, api));
  Add(new OptionMenu(*this, 50, 265, Caption("Word Out"), fFireWire, kOptionWordOut, api));
}

AvidFireWireAudioConsole::~AvidFireWireAudioConsole() {
  EndListening();
  // The phones and option menus leave the API as they go; the API then
  // lets go of the driver's object.
  DeleteAll();
  fAPI.reset();
}

void AvidFireWireAudioConsole::StatusChanged(unsigned long status) {
  if (status & kStatusDeviceGone) fDeviceGone = true;
  if ((status & FireWireVideoConfig::kStatusAvidChanged) && fFireWire) fWantsClose = !fFireWire->GetAvidMode();
}

void AvidFireWireAudioConsole::Draw(DrawingContext& context) {
  DrawConsoleImage(context, GetFireWireAudioBackground(), Point{0, 0});
}

}  // namespace Orvanta

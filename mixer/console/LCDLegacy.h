// The backlit LCD of the older interfaces' console, drawn in its right
// panel: a large title line (the channel or mix under the pointer), a line
// under it and up to four lines of help for the control under the pointer.
// New lines wait 0.5 s after the pointer last moved to another control (or
// left one) before they show, so sweeping across a strip shows only where
// the pointer stopped. The PCI card's LCD also shows how many of the
// card's mixing faders this console and the sequencer use.
//
// The LCD is fed by clients: every view with help (input and mix columns,
// the mix master, the talkback panel, the scope selector, the console for
// its mix-master area) owns an LCDClient, registers its controls'
// rectangles with four help indexes each, and drives the client from its
// hover callback (LCDClient::Hover). UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/app/Timer.h"
#include "framework/core/UString.h"
#include "framework/ui/View.h"
#include "mixer/model/values/UIControl.h"

namespace Orvanta {
class PngImage;
}
class Device;
class LCDClient;
class Value;

// Help indexes 1 to 45 name the texts of the help table; 0 is empty.
inline constexpr int kLCDHelpCount = 46;

class LCDLegacy : public Orvanta::Timer, public Orvanta::View {
 public:
  static constexpr float kWidth = 243;
  static constexpr float kHeight = 112;
  static constexpr double kDelay = 0.5;

  LCDLegacy();
  ~LCDLegacy() override;

  void TimerFired() override;
  virtual void SetDevice(Device*) {}
  virtual void DetachDevice() {}
  void Draw(Orvanta::DrawingContext& context) override;

  // Lines 0 and 1 at once.
  void SetTitleLines(const UString& title, const UString& subtitle);
  // Lines 2 and 3, shown when the timer fires.
  void SetPendingTitle(const UString& title, const UString& subtitle);
  // The help lines to show when the timer fires; indexes outside 0..45
  // change nothing.
  void ShowHelp(int32_t i0, int32_t i1, int32_t i2, int32_t i3);
  void ClearFlyover();

  LCDClient* CurrentClient() const { return fCurrent; }
  void SetCurrentClient(LCDClient* client) { fCurrent = client; }
  // The clients that show on this LCD: an LCD that goes before them (a
  // window's views go in any order) leaves each without an LCD instead of
  // with a pointer to the freed one.
  void AddClient(LCDClient* client);
  void RemoveClient(LCDClient* client);
  const UString& Line(int n) const { return fLines[n]; }
  void SetLine(int n, const UString& text) { fLines[n] = text; }
  const UString& HelpText(int index) const { return fHelp[index]; }
  // Whether anything is shown (else the idle picture is drawn).
  bool IsShowing() const;
  static Orvanta::Color TextColour() { return Orvanta::Color{0, 0.8f, 1.0f, 1}; }

 protected:
  void RestartTimer();
  void DrawLines(Orvanta::DrawingContext& context, float helpTop);

  LCDClient* fCurrent = nullptr;
  std::vector<LCDClient*> fClients;
  UString fLines[12];
  UString fHelp[kLCDHelpCount];
  Orvanta::PngImage* fIdle;
  Orvanta::PngImage* fGlare;
};

// The PCI card's LCD: 243 x 136 with three lines on the card's mixing
// faders (device parameters 13 sequencer, 14 this console, 15 available).
class LCDLegacyPCI : public LCDLegacy, public UIControl {
 public:
  static constexpr float kPCIHeight = 136;
  LCDLegacyPCI();
  ~LCDLegacyPCI() override;
  void SetDevice(Device* device) override;
  void DetachDevice() override;
  void PositionChanged(Value* value, float position) override;
  void Draw(Orvanta::DrawingContext& context) override;

  // The three fader lines as drawn, and whether they show the over-use colour.
  void FaderLines(UString* a, UString* b, UString* c, bool* overUse) const;
  static Orvanta::Color OverUseColour() { return Orvanta::Color{1.0f, 0.42f, 0.42f, 1}; }

  Device* fDevice = nullptr;
  Value* fValues[3] = {};
  uint32_t fCounts[3] = {};
};

class LCDClient {
  friend class LCDLegacy;

 public:
  struct FlyoverEntry {
    virtual ~FlyoverEntry() = default;
    Orvanta::Rect rect;
    int32_t help[4];
  };

  explicit LCDClient(LCDLegacy* lcd) : fLCD(lcd) {
    if (fLCD) fLCD->AddClient(this);
  }
  virtual ~LCDClient();
  LCDClient(const LCDClient&) = delete;
  LCDClient& operator=(const LCDClient&) = delete;

  // An entry with exactly this rectangle gets the new indexes; otherwise
  // one is appended.
  virtual void SetFlyoverEntry(float x, float y, float width, float height, int32_t i0, int32_t i1, int32_t i2,
                               int32_t i3);
  void SetFlyoverEntry(const Orvanta::Rect& r, int32_t i0, int32_t i1, int32_t i2, int32_t i3) {
    SetFlyoverEntry(r.x, r.y, r.width, r.height, i0, i1, i2, i3);
  }
  virtual void Show();
  void RemoveAllFlyoverEntries();
  void SetTitle(const UString& title, const UString& subtitle);
  // The first entry (in registration order) holding the point, edges included.
  FlyoverEntry* FindEntryAt(float x, float y);
  // The views' hover protocol: moved (left false) picks the entry under
  // the point and shows it when it changed; left clears the LCD.
  void Hover(bool left, const Orvanta::Point& point);

  bool IsCurrent() const { return fLCD && fLCD->CurrentClient() == this; }
  FlyoverEntry* CurrentEntry() const { return fCurrentEntry; }
  size_t EntryCount() const { return fEntries.size(); }
  const FlyoverEntry& Entry(size_t n) const { return *fEntries[n]; }
  const UString& Title() const { return fTitle; }
  const UString& Subtitle() const { return fSubtitle; }
  LCDLegacy* GetLCD() const { return fLCD; }

 protected:
  std::vector<std::unique_ptr<FlyoverEntry>> fEntries;
  FlyoverEntry* fCurrentEntry = nullptr;
  LCDLegacy* fLCD;
  UString fTitle;
  UString fSubtitle;
};

// A strip's client: the strip's names as the title lines.
class LCDChannelClient : public LCDClient, public UIControl {
 public:
  explicit LCDChannelClient(LCDLegacy* lcd) : LCDClient(lcd) {}
  ~LCDChannelClient() override;
  void SetStrip(Device* device, uint32_t strip);
  // Leaves the two name Values.
  void DetachNames();
  void TextChanged(Value* value, const UString& text) override;
  void PositionChanged(Value* value, float position) override;

  Device* fDevice = nullptr;
  uint32_t fStrip = 0;
  bool fStereo = false;
  Value* fLeftName = nullptr;
  Value* fRightName = nullptr;

 private:
  void RefreshTitle();
};

// The mix master's client: the active mix's name and output name.
class LCDMixMasterClient : public LCDClient, public UIControl {
 public:
  explicit LCDMixMasterClient(LCDLegacy* lcd) : LCDClient(lcd) {}
  ~LCDMixMasterClient() override;
  void SetDevice(Device* device);
  // Leaves kActiveBus and the two name Values.
  void DetachValues();
  void TextChanged(Value* value, const UString& text) override;
  void PositionChanged(Value* value, float position) override;

  Device* fDevice = nullptr;
  uint32_t fMix = 0;
  Value* fActiveBus = nullptr;
  Value* fBusName = nullptr;
  Value* fBusOutputName = nullptr;

 private:
  void BindMixNames();
  void LeaveNames();
};

// The console contents: what the console window of one device shows, one
// class per device family, behind one interface. The window manager builds
// them, binds them to the device and drives them in this order:
//
//   contents = new ConsoleUITavrikmk3(next, device, rootView, manager, controller, strips);
//   contents->BuildContents();      // the child views (effects-mixer and USB families)
//   contents->DeviceChanged();      // bind to the device's current state
//   window->Show();
//   ...
//   delete contents;                // saves the contents' preferences, unbinds
//
// DeviceChanged may come any number of times while the window is open
// (after every change of the device). Every operation that needs the
// device does nothing without one. UI thread only.
#pragma once

#include <cstdint>

#include "mixer/model/params/ParamID.h"

namespace Orvanta {
class RequestHandler;
class View;
}  // namespace Orvanta

// The console's common geometry.
inline constexpr int kConsoleStripWidth = 82;
inline constexpr int kConsoleFXExtraWidth = 394;   // effects-mixer and USB families
inline constexpr int kConsoleFXHeight = 499;
inline constexpr int kConsoleLegacyExtraWidth = 278;
inline constexpr int kConsoleLegacyHeight = 473;
inline constexpr int kConsoleMinStrips = 3;        // 2 on the legacy family
inline constexpr int kConsoleMinStripsLegacy = 2;
inline constexpr int kConsoleMaxStrips = 32;
inline constexpr int kConsoleDefaultStrips = 6;

// Popup kinds of ShowPopup.
enum ConsolePopupKind : int {
  kPopupCreateNew = 0,
  kPopupSaveTo = 1,
  kPopupDelete = 2,
  kPopupLoadHardwarePreset = 3,
  kPopupSaveHardwarePreset = 4,
  kPopupLoadDefaults = 6,       // USB family only
  kPopupCommunicationError = 7, // USB family only
};

// Areas and pages of ShowArea and ShowPage.
enum ConsoleArea : int { kAreaInputs = 0, kAreaMixes = 1, kAreaOutputs = 2 };
enum ConsolePage : int { kPageChannel = 0, kPageEQ = 1, kPageDynamics = 2, kPageMeters = 3, kPageReverb = 4 };

class ConsoleUI {
 public:
  // Saves the contents' preferences, unbinds every Value, deletes the views.
  virtual ~ConsoleUI() = default;

  // Builds the child views (effects-mixer and USB families; the legacy
  // contents build theirs in the constructor and do nothing here).
  virtual void BuildContents() {}
  // Rebinds everything to the device's current state.
  virtual void DeviceChanged() = 0;
  // The grow box was dragged to a content width: snap to whole strips.
  virtual void WindowResized(int width) = 0;
  // Shows that many strips, resizing the contents and asking the window
  // manager to resize the window.
  virtual void SetStripCount(int count) = 0;
  virtual bool IsModalActive() = 0;
  // 0 inputs, 1 mixes, 2 outputs; anything else is ignored.
  virtual void ShowArea(int area) = 0;
  // 0 channel, 1 EQ, 2 dynamics, 3 meters, 4 reverb (signal generator on
  // the USB family); anything else is ignored.
  virtual void ShowPage(int page) = 0;
  // Brings the strip that holds the parameter into view and shows its area.
  virtual void RevealParameter(ParamID id) = 0;
  // An EQ or dynamics enable was switched on: that channel becomes active
  // and its page is shown.
  virtual void EffectSwitchedOn(ParamID id) = 0;
  virtual Orvanta::RequestHandler* GetRequestHandler() = 0;
  virtual Orvanta::View* GetView() = 0;
  // Opens the popup of a kind (ConsolePopupKind); other kinds do nothing.
  virtual void ShowPopup(int kind, void* data) = 0;
};

// What the EQ page and its graph ask of the contents is EQPageConsoleClient
// (mixer/controls/eqgraph/EQPageConsoleClient.h).

// Strip count of a stored "ConsoleWindowWidth": clamped to min..32; without
// the preference the default 6.
inline int ConsoleStripCount(bool present, int32_t stored, int minimum = kConsoleMinStrips) {
  if (!present) return kConsoleDefaultStrips;
  if (stored < minimum) return minimum;
  if (stored > kConsoleMaxStrips) return kConsoleMaxStrips;
  return stored;
}
inline int ConsoleContentWidth(int strips, bool legacy = false) {
  return strips * kConsoleStripWidth + (legacy ? kConsoleLegacyExtraWidth : kConsoleFXExtraWidth);
}

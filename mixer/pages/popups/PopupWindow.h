// The console's modal dialogs are popups: views drawn inside the console
// window over the dimmed contents. PopupWindowFader centres a popup in its
// parent and fades it in and out in ten 0.03-s steps; the owner (the
// console contents) opens it with Show, hears PopupClosed, and ends it with
// ClosePopup. UI thread only.
#pragma once

#include <cstdint>

#include "framework/app/Timer.h"
#include "framework/ui/View.h"

class DeviceControllerClient;
class UString;

// Listed first among every popup's bases, so a PopupWindow* names a popup.
class PopupWindow {
 public:
  virtual ~PopupWindow() = default;
};

class PopupWindowClient {
 public:
  virtual ~PopupWindowClient() = default;
  virtual void PopupClosed(PopupWindow* popup, bool cancelled) = 0;
};

enum PopupFadeState : int32_t {
  kPopupHidden = 0,
  kPopupFadingIn = 1,
  kPopupShown = 2,
  kPopupFadingOut = 3,
};

class PopupWindowFader : public Orvanta::Timer, public Orvanta::View {
 public:
  // The parent is not owned; the view starts transparent and detached.
  PopupWindowFader(Orvanta::View* parent, float width, float height);
  ~PopupWindowFader() override;

  void TimerFired() override;

  // Adds the view centred in the parent and fades it in from the current
  // opacity (a popup reopened while fading out comes back from there).
  void Show();
  void StartFadeOut();
  // Back to the centre of the parent after the parent was resized.
  void Recentre();
  // Features 0 (mouse), 1 (focus) and 4 (new buffer): the popup takes the
  // clicks and keys meant for the dimmed console behind it.
  bool SupportsFeature(int feature) override;

  float GetFadeOpacity() const { return fOpacity; }
  int32_t GetFadeState() const { return fFadeState; }
  Orvanta::View* GetParentView() const { return fParent; }

 protected:
  // The title and prompt of the shared layout: the background picture of
  // the given UI image number, the title key and the prompt key.
  void DrawCommon(Orvanta::DrawingContext& context, int imageNumber, const char* titleKey,
                  const char* promptKey);

 private:
  Orvanta::Point Centre();

  float fOpacity = 0;
  float fWidth;
  float fHeight;
  int32_t fFadeState = kPopupHidden;
  Orvanta::View* fParent;
};

// Ends a popup whose PopupClosed its owner heard: fades it out and gives
// the keyboard back to the window that holds it.
void ClosePopup(PopupWindowFader& popup);

// Text styles of the shared layout.
void SetPopupTitleStyle(Orvanta::DrawingContext& context);
void SetPopupPromptStyle(Orvanta::DrawingContext& context, int points = 12);

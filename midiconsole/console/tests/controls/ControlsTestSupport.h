// What the tests of the console's controls share: the skin installed in
// the test's machine, an application (for the warning box), a framework
// window on Qt's window system with the page panel as its content, input
// through real Qt events, screenshots, a listener that records messages,
// and a text layout whose measures are known (one pixel per character)
// and which records what is drawn with it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/app/Application.h"
#include "framework/app/PopUpOwner.h"
#include "framework/app/UsesGdiPlus.h"
#include "framework/text/TextLayoutWin.h"
#include "framework/ui/DrawingContext.h"
#include "framework/ui/PngImage.h"
#include "framework/ui/TextLayout.h"
#include "framework/ui/View.h"
#include "framework/ui/Window.h"
#include "midiconsole/console/SimpleMessageProvider.h"
#include "midiconsole/console/SkinImageNames.h"
#include "midiconsole/console/SkinResources.h"
#include "platform/ui/qt/surfaces.h"
#include "platform/ui/testing/WindowInput.h"
#include "platform/ui/testing/WindowPixels.h"
#include "platform/ui/window_system.h"

namespace controls_test {

struct Drawn {
  std::u16string text;
  int fontNumber;
  int fontSize;
  Orvanta::Color colour;
  int alignment;
  Orvanta::Rect rect;
};

// Measures one pixel per character and records every string drawn.
class MeasuredLayout : public Orvanta::TextLayout {
 public:
  static std::vector<Drawn>& Log() {
    static std::vector<Drawn> log;
    return log;
  }
  static Orvanta::TextLayout* Make() { return new MeasuredLayout; }

  void SetText(const UString& text) override { fText = text; }
  UString GetText() override { return fText; }
  void SetFont(int number, int size) override {
    fFontNumber = number;
    fFontSize = size;
  }
  void SetColor(const Orvanta::Color& colour) override { fColour = colour; }
  void SetWidth(float) override {}
  void SetTruncation(int) override {}
  void SetAlignment(int mode) override { fAlignment = mode; }
  void SetWraps(bool) override {}
  float GetAscent() override { return 8; }
  float GetDescent() override { return 2; }
  float MeasureWidth() override { return static_cast<float>(fText.Length()); }
  float MeasureHeight() override { return 10; }
  float GetLineHeight() override { return 10; }
  Orvanta::Color GetColor() override { return fColour; }
  void DrawAt(Orvanta::GdiPlusGraphics&, const Orvanta::Point&) override {}
  void DrawInRect(Orvanta::GdiPlusGraphics&, const Orvanta::Rect& rect) override {
    Log().push_back(Drawn{std::u16string(fText.CStr(), fText.Length()), fFontNumber, fFontSize, fColour, fAlignment,
                          rect});
  }

 private:
  UString fText;
  int fFontNumber = -1;
  int fFontSize = -1;
  Orvanta::Color fColour;
  int fAlignment = 0;
};

class Messages : public Orvanta::SimpleMessageListener {
 public:
  struct Message {
    const void* sender;
    uint32_t word;
  };
  void MessageReceived(const void* sender, uint32_t message) override { fLog.push_back(Message{sender, message}); }
  std::vector<Message> fLog;
};

class TestApp : public Orvanta::Application {
 public:
  TestApp() : Application(StartRecord{}) {}
};

// The page panel the controls stand on.
class PanelView : public Orvanta::View {
 public:
  void Draw(Orvanta::DrawingContext& context) override {
    if (auto* image = Orvanta::PngImage::Get(Orvanta::skin::kPageGround); image && image->GetHandle())
      for (float y = 0; y < GetBounds().height; y += image->GetHeight())
        context.DrawTiledImage(*image, Orvanta::Rect{0, y, GetBounds().width, image->GetHeight()});
  }
};

class WindowClient : public Orvanta::Window::WindowEventClient {
 public:
  void CloseRequested(Orvanta::Window*) override {}
};

// `measured` installs MeasuredLayout before the window is made, so every
// view made afterwards measures and records through it; otherwise the
// framework's own text layout draws real text.
class ControlsTest : public ::testing::Test {
 protected:
  void OpenWindow(bool measured, unsigned width = 480, unsigned height = 360) {
    platform::ui::EnsureQtWindowSystem();
    std::string error;
    ASSERT_TRUE(brennaford_skin::Install(&error)) << error;
    if (measured) {
      MeasuredLayout::Log().clear();
      Orvanta::SetTextLayoutFactory(&MeasuredLayout::Make);
    } else {
      Orvanta::InstallTextLayouts();
    }
    fApp = std::make_unique<TestApp>();
    fWindow = std::make_unique<Orvanta::Window>(&fClient, UString(u"Controls"), width, height, 0, nullptr);
    fPanel = std::make_unique<PanelView>();
    fWindow->GetRootView().AddSubView(*fPanel, 0, 0);
    fPanel->SetFrameSize(static_cast<float>(width), static_cast<float>(height));
    fPanel->SetVisible(true);
    Orvanta::SetPopUpOwnerWindow(fWindow->GetNativeWindow());
    fWindow->Show();
    fInput = std::make_unique<platform::ui::testing::WindowInput>(fWindow->GetNativeWindow());
    Pump();
  }
  void TearDown() override {
    platform::ui::SetPopupMenuHandler(nullptr);
    Orvanta::SetPopUpOwnerWindow(nullptr);
    fInput.reset();
    fPanel.reset();
    fWindow.reset();
    fApp.reset();
    Orvanta::InstallTextLayouts();
  }
  static void Pump() { platform::ui::testing::WindowInput::Pump(); }
  Orvanta::View& Page() { return *fPanel; }
  platform::ui::testing::WindowInput& Input() { return *fInput; }
  platform::ui::testing::WindowPixels Capture(const std::string& name) {
    return platform::ui::testing::WindowPixels::Capture(fWindow->GetNativeWindow(), name);
  }
  // A view's top-left corner in content coordinates.
  static Orvanta::Point At(Orvanta::View& view) { return view.ConvertToWindow(Orvanta::Point{0, 0}); }
  // Clicks at a point of a view.
  void ClickIn(Orvanta::View& view, float x, float y) {
    const Orvanta::Point o = At(view);
    Input().Click(static_cast<int>(o.x + x), static_cast<int>(o.y + y));
  }
  // The pixels of an installed skin picture.
  static bool LoadSkin(const char* name, std::vector<uint32_t>* pixels, int* width) {
    int height = 0;
    return platform::ui::testing::WindowPixels::LoadPng(brennaford_skin::InstalledFolder() + "/" + name + ".png",
                                                         pixels, width, &height);
  }

  Orvanta::UsesGdiPlus fGdiPlus;
  WindowClient fClient;
  std::unique_ptr<TestApp> fApp;
  std::unique_ptr<Orvanta::Window> fWindow;
  std::unique_ptr<PanelView> fPanel;
  std::unique_ptr<platform::ui::testing::WindowInput> fInput;
};

}  // namespace controls_test

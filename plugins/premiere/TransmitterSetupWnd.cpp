#include "plugins/premiere/TransmitterSetupWnd.h"

#include "framework/app/Application.h"
#include "framework/items/LocalizedString.h"
#include "framework/ui/DrawingContext.h"
#include "framework/ui/PngImage.h"
#include "plugins/premiere/CaptureDevice.h"
#include "plugins/premiere/OkCancelBtn.h"
#include "plugins/premiere/SettingsWindowPlace.h"
#include "videoconsole/controls/FireWirePopupMenuSkin.h"
#include "videoconsole/controls/PCIPopupMenuSkin.h"

namespace Orvanta {

namespace {

constexpr float kTitleBarAllowance = 18;
constexpr float kMenuSkinWidth = 160;
const char16_t* const kPositionGroup = u"TransmitterSetup";
const char* const kBackground = "TransmitSetupBackground";
constexpr uint32_t kFormat2vuy = 0x32767579;  // '2vuy'
constexpr uint32_t kFormatV210 = 0x76323130;  // 'v210'

std::unique_ptr<PopupMenuSkin> FormatSkin(bool pci) {
  const UString label = GetLocalizedString("Video Format");
  if (pci) return std::make_unique<PCIPopupMenuSkin>(label, kMenuSkinWidth);
  return std::make_unique<FireWirePopupMenuSkin>(label, kMenuSkinWidth);
}

}  // namespace

TransmitterSetupWnd::ConfigView::FormatMenu::FormatMenu(View& parent, float x, float y, bool pci)
    : PagePopupMenuView(parent, x, y, FormatSkin(pci)) {
  AppendItem(GetLocalizedString("8-bit"), static_cast<ULONG_PTR>(kFormat2vuy));
  AppendItem(GetLocalizedString("10-bit"), static_cast<ULONG_PTR>(kFormatV210));
}

// ---- ConfigView ----

TransmitterSetupWnd::ConfigView::~ConfigView() { DeleteAll(); }

void TransmitterSetupWnd::ConfigView::Build(View& parent) {
  parent.AddSubView(*this, 0, 0);
  SetFrameSize(Size{kWidth, Height()});
  if (fPCI) {
    fFormatMenu = new FormatMenu(*this, 30, 30, true);
    fOK = new PCIOkCancelBtn(*this, 150, 110, OkCancelBtn::kOK, &fResult);
    fCancel = new PCIOkCancelBtn(*this, 75, 110, OkCancelBtn::kCancel, &fResult);
  } else {
    fFormatMenu = new FormatMenu(*this, 30, 60, false);
    fOK = new FireWireOkCancelBtn(*this, 125, 135, OkCancelBtn::kOK, &fResult);
    fCancel = new FireWireOkCancelBtn(*this, 25, 135, OkCancelBtn::kCancel, &fResult);
  }
  Add(fFormatMenu);
  Add(fOK);
  Add(fCancel);
  for (int i = 0; i < Count(); ++i)
    if (View* view = Get(i)) view->SetVisible(true);
  SetVisible(true);
  SetFocus(true);
}

bool TransmitterSetupWnd::ConfigView::SupportsFeature(int) { return true; }

void TransmitterSetupWnd::ConfigView::Draw(DrawingContext& context) {
  if (fPCI) {
    context.FillRect(GetBounds(), Color{0.247f, 0.247f, 0.255f, 1});
    return;
  }
  if (PngImageWin* image = PngImageCache::Instance().GetImage(kBackground))
    context.DrawImage(*image, Point{kWidth - static_cast<float>(image->GetWidth()), 0});
}

bool TransmitterSetupWnd::ConfigView::KeyDown(const UString&, int, char keyCode) {
  const auto low = static_cast<unsigned char>(keyCode);
  if (low == 13) fResult = 1;
  if (low == 27) fResult = 2;
  return true;
}

void TransmitterSetupWnd::ConfigView::FocusChanged(bool focused) {
  // Only within its own window: taking the focus back from another window
  // would activate this one again.
  if (!focused && IsInActiveWindow()) SetFocus(true);
}

// ---- the window ----

std::unique_ptr<TransmitterSetupWnd> TransmitterSetupWnd::Create(const UString& title, HWND parent,
                                                                 const VideoConfigPtr& config) {
  return std::unique_ptr<TransmitterSetupWnd>(new TransmitterSetupWnd(title, parent, config));
}

TransmitterSetupWnd::TransmitterSetupWnd(const UString& title, HWND parent, const VideoConfigPtr& config)
    : fTitle(title), fConfig(config) {
  fView = std::make_unique<ConfigView>(zarn_premiere::IsPCIConfig(fConfig));
  fWindow.reset(Window::Create(this, fTitle, static_cast<unsigned>(ConfigView::kWidth),
                               static_cast<unsigned>(fView->Height() + kTitleBarAllowance), 0, parent));
  RestoreWindowPlace(*fWindow, kPositionGroup);
  fWindow->Show();
  fWindow->BringToFront();
  fView->Build(fWindow->GetRootView());
}

TransmitterSetupWnd::~TransmitterSetupWnd() { Close(); }

void TransmitterSetupWnd::Close() {
  if (fWindow) {
    StoreWindowPlace(*fWindow, kPositionGroup);
    if (fView) fView->RemoveFromSuperView();
    fWindow.reset();
  }
  fView.reset();
}

void TransmitterSetupWnd::CloseRequested(Window* window) {
  if (window == fWindow.get()) Close();
}

bool TransmitterSetupWnd::Run() {
  return RunWindowModal([this] { return fView ? fView->GetResult() : -1; }) == 1;
}

uint32_t TransmitterSetupWnd::GetFormat() const {
  if (!fView || !fView->fFormatMenu) return 0;
  const int index = fView->fFormatMenu->GetCheckedItem();
  return index ? static_cast<uint32_t>(fView->fFormatMenu->GetHandle().GetItemUserData(index)) : 0;
}

void TransmitterSetupWnd::SetFormat(uint32_t format) {
  if (!fView || !fView->fFormatMenu) return;
  const int index = fView->fFormatMenu->FindItemByUserData(static_cast<ULONG_PTR>(format));
  if (!index) return;
  fView->fFormatMenu->SetCheckedItem(index);
  fView->fFormatMenu->Invalidate();
}

}  // namespace Orvanta

namespace zarn {

void EnsureModuleApplication() {
  if (Orvanta::Application::GetApplication()) return;
  Orvanta::Application::StartRecord start;
  start.name = UString(u"Video\\Adobe Support");
  // It lives until the process ends.
  static Orvanta::Application* application = new Orvanta::Application(start);
  (void)application;
}

bool RunTransmitterSetup(HWND parent, const VideoConfigPtr& config, uint32_t stored, uint32_t& chosen) {
  EnsureModuleApplication();
  auto window = Orvanta::TransmitterSetupWnd::Create(UString(u"ZARN Transmit Settings"), parent, config);
  window->SetFormat(stored);
  const bool confirmed = window->Run();
  if (confirmed) chosen = window->GetFormat();
  return confirmed && chosen != 0;
}

}  // namespace zarn

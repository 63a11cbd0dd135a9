#include "plugins/premiere/ConfigurePlaybackWnd.h"

#include "framework/items/LocalizedString.h"
#include "framework/ui/DrawingContext.h"
#include "plugins/premiere/OkCancelBtn.h"
#include "plugins/premiere/SettingsWindowPlace.h"
#include "videoconsole/controls/PCIPopupMenuSkin.h"

namespace Orvanta {

namespace {

constexpr float kTitleBarAllowance = 18;
const char16_t* const kPositionGroup = u"PlaybackCfg";

}  // namespace

PCIPopupMenuView::PCIPopupMenuView(View& parent, float x, float y, const UString& title, float width)
    : PagePopupMenuView(parent, x, y, std::make_unique<PCIPopupMenuSkin>(title, width)) {}

ScanningModeMenu::ScanningModeMenu(View& parent, float x, float y, float width)
    : PCIPopupMenuView(parent, x, y, GetLocalizedString("1080p Playback Format"), width) {
  AppendItem(UString(u"1080p"), static_cast<ULONG_PTR>(k1080p));
  AppendItem(UString(u"1080PsF"), static_cast<ULONG_PTR>(k1080PsF));
}

void ScanningModeMenu::CheckValue(int32_t value) {
  const int index = FindItemByUserData(static_cast<ULONG_PTR>(static_cast<uint32_t>(value)));
  if (!index) return;
  SetCheckedItem(index);
  Invalidate();
}

int32_t ScanningModeMenu::GetCheckedValue() const {
  const int index = GetCheckedItem();
  return index ? static_cast<int32_t>(GetHandle().GetItemUserData(index)) : 0;
}

// ---- ConfigView ----

ConfigurePlaybackWnd::ConfigView::~ConfigView() { DeleteAll(); }

void ConfigurePlaybackWnd::ConfigView::Build(View& parent) {
  parent.AddSubView(*this, 0, 0);
  SetFrameSize(Size{kWidth, kHeight});
  fOK = new PCIOkCancelBtn(*this, kWidth - 90, kHeight - 50, OkCancelBtn::kOK, &fResult);
  Add(fOK);
  fCancel = new PCIOkCancelBtn(*this, 85, kHeight - 50, OkCancelBtn::kCancel, &fResult);
  Add(fCancel);
  fMenu = new ScanningModeMenu(*this, 20, 30, 160);
  Add(fMenu);
  for (int i = 0; i < Count(); ++i)
    if (View* view = Get(i)) view->SetVisible(true);
  SetVisible(true);
  SetFocus(true);
}

bool ConfigurePlaybackWnd::ConfigView::SupportsFeature(int) { return true; }

void ConfigurePlaybackWnd::ConfigView::Draw(DrawingContext& context) {
  context.FillRect(GetBounds(), Color{63 / 255.0f, 63 / 255.0f, 65 / 255.0f, 1});
}

bool ConfigurePlaybackWnd::ConfigView::KeyDown(const UString&, int, char keyCode) {
  const auto low = static_cast<unsigned char>(keyCode);
  if (low == 13) fResult = 1;
  if (low == 27) fResult = 2;
  return true;
}

// ---- ConfigurePlaybackWnd ----

std::unique_ptr<ConfigurePlaybackWnd> ConfigurePlaybackWnd::Create(const UString& title, HWND parent) {
  return std::unique_ptr<ConfigurePlaybackWnd>(new ConfigurePlaybackWnd(title, parent));
}

ConfigurePlaybackWnd::ConfigurePlaybackWnd(const UString& title, HWND parent) : fTitle(title) { Open(parent); }

ConfigurePlaybackWnd::~ConfigurePlaybackWnd() { Close(); }

void ConfigurePlaybackWnd::Open(HWND parent) {
  if (fWindow) return;
  fWindow.reset(Window::Create(this, fTitle, static_cast<unsigned>(ConfigView::kWidth),
                               static_cast<unsigned>(ConfigView::kHeight + kTitleBarAllowance), 0, parent));
  RestoreWindowPlace(*fWindow, kPositionGroup);
  fWindow->Show();
  fWindow->BringToFront();
  fView = std::make_unique<ConfigView>();
  fView->Build(fWindow->GetRootView());
}

void ConfigurePlaybackWnd::Close() {
  if (fWindow) {
    StoreWindowPlace(*fWindow, kPositionGroup);
    if (fView) fView->RemoveFromSuperView();
    fWindow.reset();
  }
  fView.reset();
}

void ConfigurePlaybackWnd::CloseRequested(Window* window) {
  if (window == fWindow.get()) Close();
}

void ConfigurePlaybackWnd::SetScanningMode(int32_t value) {
  if (fView && fView->fMenu) fView->fMenu->CheckValue(value);
}

int32_t ConfigurePlaybackWnd::GetScanningMode() const {
  return fView && fView->fMenu ? fView->fMenu->GetCheckedValue() : 0;
}

bool ConfigurePlaybackWnd::RunModal() {
  return RunWindowModal([this] { return fView ? fView->GetResult() : -1; }) == 1;
}

}  // namespace Orvanta

#include "plugins/premiere/ExportToTapeWnd.h"

#include <cmath>
#include <cstdio>

#include "framework/items/LocalizedString.h"
#include "framework/ui/DrawingContext.h"
#include "framework/ui/PngImage.h"
#include "platform/ui/window.h"
#include "plugins/premiere/CaptureDevice.h"
#include "plugins/premiere/SettingsWindowPlace.h"
#include "video/lib/TimeCode.h"
#include "videoconsole/controls/ConsoleImages.h"
#include "videoconsole/controls/ConsoleText.h"
#include "videoconsole/controls/FireWirePopupMenuSkin.h"
#include "videoconsole/controls/PCIPopupMenuSkin.h"

namespace Orvanta {

namespace {

constexpr float kTitleBarAllowance = 18;
constexpr float kMenuSkinWidth = 160;
constexpr float kStatusHeight = 30;
constexpr int kCentred = 2;
constexpr int kLeft = 0;
const char16_t* const kPositionGroup = u"ExportCfg";
const char* const kBackground = "DeviceControlBackground";
constexpr float kDisabledOpacity = 0.6f;
// The label's height above the timecode digits.
constexpr float kLabelHeight = 20;

bool Near(double rate, double target) { return std::fabs(rate - target) < 0.02; }

std::unique_ptr<PopupMenuSkin> ModeSkin(bool pci) {
  const UString label = GetLocalizedString("Export Mode");
  if (pci) return std::make_unique<PCIPopupMenuSkin>(label, kMenuSkinWidth);
  return std::make_unique<FireWirePopupMenuSkin>(label, kMenuSkinWidth);
}

}  // namespace

// ---- the timecode edit view ----

EditTimecodeView::EditTimecodeView(View& owner, float x, float y, double rate, bool dropFrame,
                                   const VideoConfigPtr& config)
    : fOwner(owner), fRate(rate), fDropFrame(dropFrame && Near(rate, 29.97)) {
  owner.AddSubView(*this, x, y);
  fDigits = CreateTimecodeViewFor(config, *this);
  float digitsHeight = 0;
  if (fDigits) {
    AddSubView(*fDigits, 0, kLabelHeight);
    fDigits->SetVisible(true);
    fDigits->Refresh();
    digitsHeight = fDigits->GetFrameSize().height;
  }
  SetFrameSize(300, digitsHeight + kLabelHeight);
}

EditTimecodeView::~EditTimecodeView() {
  if (fDigits) fDigits->RemoveFromSuperView();
}

void EditTimecodeView::SetInPoint(uint32_t frame) {
  fInPoint = frame;
  if (fDigits) fDigits->Refresh();
}

void EditTimecodeView::SetTimecode(const TCOffset& offset) { fInPoint = TimeCodeToFrames(fRate, fDropFrame, offset.time); }

void EditTimecodeView::GetTimecode(TCOffset& offset) {
  offset.rate = static_cast<TCOffsetRate>(RateCode(fRate, fDropFrame));
  FramesToTimeCode(fInPoint, fRate, fDropFrame, offset.time);
}

void EditTimecodeView::EditingEnded() { fOwner.SetFocus(true); }

int EditTimecodeView::RateCode(double rate, bool dropFrame) {
  if (Near(rate, 23.976)) return 0;
  if (Near(rate, 24)) return 1;
  if (Near(rate, 25)) return 2;
  if (Near(rate, 30)) return 5;
  return dropFrame ? 4 : 3;
}

UString EditTimecodeView::GetLabel() const {
  TimeCodeTime time{};
  FramesToTimeCode(fCurrentFrame, fRate, fDropFrame, time);
  char text[64];
  std::snprintf(text, sizeof(text), "%02u:%02u:%02u%c%02u)", time.hours, time.minutes, time.seconds,
                fDropFrame ? ';' : ':', time.frames);
  return GetLocalizedString("Tape Start In Point (Current: ") + UString(text, UString::kUTF8);
}

void EditTimecodeView::SetCurrentFrame(uint32_t frame) {
  if (frame == fCurrentFrame) return;
  fCurrentFrame = frame;
  Invalidate();
}

void EditTimecodeView::Draw(DrawingContext& context) {
  context.SetAlpha(IsEnabled() ? 1.0f : kDisabledOpacity);
  context.SetFont(0, 11, Color{1, 1, 1, 1});
  const float indent = fDigits ? fDigits->LabelIndent() : 0;
  context.DrawText(GetLabel(), kLeft, Rect{indent, 0, 400 - indent, kLabelHeight});
  context.SetAlpha(1.0f);
}

// ---- the mode menu ----

ExportModeMenu::ExportModeMenu(View& parent, float x, float y, bool pci) : PagePopupMenuView(parent, x, y, ModeSkin(pci)) {
  AppendItem(GetLocalizedString("Insert"), 1);
  AppendItem(GetLocalizedString("Assemble"), 0);
  AppendItem(GetLocalizedString("Preview"), 2);
  CheckValue(1);
}

int32_t ExportModeMenu::GetCheckedValue() const {
  const int index = GetCheckedItem();
  return index ? static_cast<int32_t>(GetHandle().GetItemUserData(index)) : 0;
}

void ExportModeMenu::CheckValue(int32_t value) {
  const int index = FindItemByUserData(static_cast<ULONG_PTR>(static_cast<uint32_t>(value)));
  if (!index) return;
  SetCheckedItem(index);
  Invalidate();
}

// ---- the status line ----

ExportStatusStr::ExportStatusStr(View& parent, float y, float width, const Color& colour) : fColour(colour) {
  parent.AddSubView(*this, 0, y);
  SetFrameSize(width, kStatusHeight);
}

ExportStatusStr::~ExportStatusStr() = default;

void ExportStatusStr::SetText(const UString& text) {
  fText = text;
  Invalidate();
}

void ExportStatusStr::Draw(DrawingContext& context) {
  const Size size = GetFrameSize();
  if (size.width <= 0 || size.height <= 0) return;
  context.SetFont(0, 12, fColour);
  context.DrawText(fText, kCentred, Rect{0, 0, size.width, size.height});
}

// ---- the buttons ----

ExportCancelBtn::ExportCancelBtn(ExportToTapeWnd::ExportView& owner, float x, float y, bool isExport)
    : fOwner(owner), fText(GetLocalizedString(isExport ? "Export" : "Cancel")), fIsExport(isExport) {
  owner.AddSubView(*this, x, y);
}

ExportCancelBtn::~ExportCancelBtn() = default;

void ExportCancelBtn::SetText(const UString& text) {
  fText = text;
  Invalidate();
}

void ExportCancelBtn::SetPressed(bool pressed) {
  if (fPressed == pressed) return;
  fPressed = pressed;
  Invalidate();
}

void ExportCancelBtn::MouseDown(const Point&, int, bool) { SetPressed(true); }
void ExportCancelBtn::MouseDragged(const Point& point, int) { SetPressed(GetBounds().Contains(point)); }

void ExportCancelBtn::MouseUp(int) {
  if (!fPressed) return;
  fOwner.SetState(fIsExport ? ExportToTapeWnd::kExport : ExportToTapeWnd::kCancelled);
  SetPressed(false);
}

FireWireExportCancelBtn::FireWireExportCancelBtn(ExportToTapeWnd::ExportView& owner, float x, float y,
                                                 bool isExport)
    : ExportCancelBtn(owner, x, y, isExport) {
  PngImageWin* image = GetConsoleImage(kButtonOn);
  SetFrameSize(ImageWidth(image), ImageHeight(image));
}

void FireWireExportCancelBtn::Draw(DrawingContext& context) {
  context.SetAlpha(IsEnabled() ? 1.0f : kDisabledOpacity);
  DrawConsoleImage(context, GetConsoleImage(IsPressed() ? kButtonOn : kButtonOff), Point{0, 0});
  const Size size = GetFrameSize();
  context.SetFont(1, 11, Color{0, 0, 0, 0.85f});
  context.DrawText(GetText(), kCentred, Rect{0, 0, size.width, size.height});
  context.SetAlpha(1.0f);
}

PCIExportCancelBtn::PCIExportCancelBtn(ExportToTapeWnd::ExportView& owner, float x, float y, bool isExport)
    : ExportCancelBtn(owner, x, y, isExport) {
  PngImageWin* image = GetConsoleImage(kPCIButtonUp);
  SetFrameSize(ImageWidth(image), ImageHeight(image));
}

void PCIExportCancelBtn::Draw(DrawingContext& context) {
  context.SetAlpha(IsEnabled() ? 1.0f : kDisabledOpacity);
  DrawConsoleImage(context, GetConsoleImage(IsPressed() ? kPCIButtonDown : kPCIButtonUp), Point{0, 0});
  const Size size = GetFrameSize();
  context.SetFont(0, 12, IsPressed() ? Color{1.0f, 0.75f, 0.0f, 0.9f} : Color{1, 1, 1, 1});
  context.DrawText(GetText(), kCentred, Rect{0, 0, size.width, size.height});
  context.SetAlpha(1.0f);
}

// ---- the export view ----

ExportToTapeWnd::ExportView::ExportView(double rate, bool dropFrame, const VideoConfigPtr& config)
    : fRate(rate), fDropFrame(dropFrame), fConfig(config), fPCI(zarn_premiere::IsPCIConfig(config)) {}

ExportToTapeWnd::ExportView::~ExportView() { DeleteAll(); }

void ExportToTapeWnd::ExportView::Build(View& parent) {
  parent.AddSubView(*this, 0, 0);
  SetFrameSize(Size{kWidth, kHeight});
  fTimecode = new EditTimecodeView(*this, 20, fPCI ? 80 : 100, fRate, fDropFrame, fConfig);
  fModeMenu = new ExportModeMenu(*this, 20, fPCI ? 30 : 50, fPCI);
  fStatus = new ExportStatusStr(*this, fPCI ? 145 : 165, kWidth, fPCI ? Color{1, 1, 1, 1} : Color{0, 0, 0, 0.85f});
  if (fPCI) {
    fExportButton = new PCIExportCancelBtn(*this, 181, 201, true);
    fCancelButton = new PCIExportCancelBtn(*this, 106, 201, false);
  } else {
    fExportButton = new FireWireExportCancelBtn(*this, 156, 201, true);
    fCancelButton = new FireWireExportCancelBtn(*this, 56, 201, false);
  }
  for (View* view : {static_cast<View*>(fTimecode), static_cast<View*>(fModeMenu), static_cast<View*>(fStatus),
                     static_cast<View*>(fExportButton), static_cast<View*>(fCancelButton)}) {
    Add(view);
    view->SetVisible(true);
  }
  SetVisible(true);
  Invalidate();
}

bool ExportToTapeWnd::ExportView::SupportsFeature(int feature) { return feature == 0 || feature == 1 || feature == 4; }

void ExportToTapeWnd::ExportView::Draw(DrawingContext& context) {
  if (fPCI) {
    context.FillRect(GetBounds(), Color{0.247f, 0.247f, 0.255f, 1});
    return;
  }
  if (PngImageWin* image = PngImageCache::Instance().GetImage(kBackground)) context.DrawImage(*image, Point{0, 0});
}

bool ExportToTapeWnd::ExportView::KeyDown(const UString&, int, char keyCode) {
  if (fState != kWaiting) return true;
  const auto low = static_cast<unsigned char>(keyCode);
  if (low == 27) SetState(kCancelled);
  if (low == 13) SetState(kExport);
  return true;
}

void ExportToTapeWnd::ExportView::SetState(int state) {
  fState = state;
  SetFocus(true);
  const bool waiting = state == kWaiting;
  if (fTimecode) fTimecode->SetEnabled(waiting);
  if (fModeMenu) fModeMenu->SetEnabled(waiting);
  if (fExportButton) fExportButton->SetEnabled(waiting && (!fStatus || fStatus->GetText().empty()));
  if (fStatus) fStatus->SetEnabled(true);
  if (fCancelButton) {
    fCancelButton->SetEnabled(true);
    fCancelButton->SetText(GetLocalizedString(state == kExport || state == kCancelled ? "Cancel" : "Close"));
  }
}

// ---- the window ----

std::unique_ptr<ExportToTapeWnd> ExportToTapeWnd::Create(const UString& title, double rate, bool dropFrame,
                                                         const VideoConfigPtr& config, HWND parent) {
  return std::unique_ptr<ExportToTapeWnd>(new ExportToTapeWnd(title, rate, dropFrame, config, parent));
}

ExportToTapeWnd::ExportToTapeWnd(const UString& title, double rate, bool dropFrame, const VideoConfigPtr& config,
                                 HWND parent)
    : fTitle(title), fParent(parent) {
  fView = std::make_unique<ExportView>(rate, dropFrame, config);
  fWindow.reset(Window::Create(this, fTitle, static_cast<unsigned>(ExportView::kWidth),
                               static_cast<unsigned>(ExportView::kHeight + kTitleBarAllowance), 0, parent));
  fView->Build(fWindow->GetRootView());
  // The modal state: the window where it was closed last, the host's
  // window disabled until the end.
  RestoreWindowPlace(*fWindow, kPositionGroup);
  fWindow->Show();
  fWindow->BringToFront();
  if (fParent) EnableWindow(fParent, FALSE);
}

ExportToTapeWnd::~ExportToTapeWnd() { EndModal(); }

void ExportToTapeWnd::EndModal() {
  if (fParent) EnableWindow(fParent, TRUE);
  if (fWindow) {
    StoreWindowPlace(*fWindow, kPositionGroup);
    if (fView) fView->RemoveFromSuperView();
    fWindow.reset();
  }
  fView.reset();
}

void ExportToTapeWnd::CloseRequested(Window* window) {
  if (window == fWindow.get()) EndModal();
}

void ExportToTapeWnd::SetStatusText(const UString& text) {
  if (!fView || !fView->fStatus) return;
  const UString shown = text.empty() ? UString() : GetLocalizedString(text.ToUTF8().c_str());
  if (shown == fView->fStatus->GetText()) return;
  fView->fStatus->SetText(shown);
  if (fView->fExportButton) fView->fExportButton->SetEnabled(text.empty() && fView->GetState() == kWaiting);
}

int ExportToTapeWnd::GetState() const { return fView ? fView->GetState() : kCancelled; }
void ExportToTapeWnd::SetState(int state) {
  if (fView) fView->SetState(state);
}
uint32_t ExportToTapeWnd::GetInPoint() const { return fView && fView->fTimecode ? fView->fTimecode->GetInPoint() : 0; }
void ExportToTapeWnd::SetInPoint(uint32_t frame) {
  if (fView && fView->fTimecode) fView->fTimecode->SetInPoint(frame);
}
void ExportToTapeWnd::SetCurrentFrame(uint32_t frame) {
  if (fView && fView->fTimecode) fView->fTimecode->SetCurrentFrame(frame);
}
int32_t ExportToTapeWnd::GetExportMode() const {
  return fView && fView->fModeMenu ? fView->fModeMenu->GetCheckedValue() : 0;
}
void ExportToTapeWnd::SetExportMode(int32_t mode) {
  if (fView && fView->fModeMenu) fView->fModeMenu->CheckValue(mode);
}

}  // namespace Orvanta

#include "videoconsole/controls/FactoryResetButton.h"

#include <algorithm>

#include "framework/items/LocalizedString.h"
#include "framework/items/WarningMessage.h"
#include "framework/ui/DrawingContext.h"
#include "framework/ui/TextLayout.h"
#include "video/lib/VideoDeviceObjects.h"
#include "video/lib/VideoService.h"
#include "video/lib/pci/PCIVideoConfig.h"
#include "videoconsole/controls/ConsoleImages.h"
#include "videoconsole/controls/ConsoleText.h"

namespace Orvanta::PCIConsole {

namespace {
const Color kOutline{105 / 255.0f, 107 / 255.0f, 109 / 255.0f, 1};
const Color kFill{33 / 255.0f, 36 / 255.0f, 39 / 255.0f, 1};
const Color kWhite{1, 1, 1, 1};
const Color kGrey{0.8f, 0.8f, 0.8f, 1.0f};
const Color kRed{1.0f, 0.0f, 0.1f, 1.0f};
constexpr float kTextWidth = 118;
}  // namespace

// ------------------------------------------------------------ FactoryResetButton

FactoryResetButton::FactoryResetButton(View& page, float x, float y, PCIVideoConfig& config)
    : ConsoleSection(page, x, y, 0, 0, kOutline, kFill), fConfig(config), fText(TextLayout::Create()) {
  PngImageWin* image = GetConsoleImage(kRadioButtonOff);
  const float w = ImageWidth(image), h = ImageHeight(image);
  fButton = Rect{12, 9, w, h};
  if (fText) {
    fText->SetFont(0, 12);
    fText->SetColor(kWhite);
    fText->SetWidth(kTextWidth);
    fText->SetWraps(true);
    fText->SetAlignment(1);
    fText->SetText(GetLocalizedString("Reset to Defaults"));
  }
  SetToolTip(GetLocalizedString("HELP-FactoryReset"));
  SetFont(0, 12, kWhite);
  // 12 + image + 10 + text + 12 across.
  SetFrameSize(w + 152, h + 18);
}

FactoryResetButton::~FactoryResetButton() = default;

void FactoryResetButton::Draw(DrawingContext& context) {
  ConsoleSection::Draw(context);
  PngImageWin* image = GetConsoleImage(fPressed ? kRadioButtonOn : kRadioButtonOff);
  DrawConsoleImage(context, image, Point{12, 9});
  if (!fText) return;
  int y = (static_cast<int>(GetFrameSize().height) - static_cast<int>(fText->MeasureHeight())) / 2;
  if (y < 1) y = 0;
  context.DrawTextLayout(fText.get(), Point{ImageWidth(image) + 22, static_cast<float>(y)});
}

void FactoryResetButton::MouseDown(const Point& local, int, bool) {
  fPressed = fButton.Contains(local);
  Invalidate();
}

void FactoryResetButton::MouseDragged(const Point& local, int) {
  const bool pressed = fButton.Contains(local);
  if (pressed == fPressed) return;
  fPressed = pressed;
  Invalidate();
}

void FactoryResetButton::MouseUp(int) {
  const bool pressed = fPressed;
  fPressed = false;
  Invalidate();
  if (!pressed) return;
  const UString text = ReplaceFirst(GetLocalizedString("FactoryReset-Confirm"), UString(u"*"), fConfig.GetName());
  // Cancel is the default: only a deliberate OK resets the card.
  if (ShowWarningMessage(text, GetLocalizedString("Factory Reset"), kConfirmStyle) == kButtonOK)
    fConfig.FactoryReset();
}

// ------------------------------------------------------------ VersionInfoView

VersionInfoView::VersionInfoView(View& page, bool, PCIVideoConfig& config, float right, float y) {
  const VideoService& service = config.GetVideoService();
  bool newer = false;
  uint32_t fileVersion = 0;
  std::unique_ptr<FirmwareUpdater> updater = service.CreateFirmwareUpdater();
  if (updater) {
    int version = 0, year = 0, month = 0, day = 0;
    newer = updater->GetImageVersion(version, year, month, day);
    fileVersion = static_cast<uint32_t>(version);
    newer = newer && config.GetFirmwareVersion() < fileVersion;
  }
  fLines = LinesOf(config.GetDriverVersionString(), static_cast<uint32_t>(config.GetFirmwareVersion()),
                   newer ? &fileVersion : nullptr, static_cast<uint32_t>(config.GetBootloaderVersion()));
  if (newer) {
    fNewFirmware = ReplaceFirst(GetLocalizedString(service.IsHotSwappable() ? "HELP-VersionInfoNewFirmwareEjectable"
                                                                            : "HELP-VersionInfoNewFirmware"),
                                UString(u"*"), service.GetShortName());
    SetToolTip(fNewFirmware);
  }
  SetFont(1, 11, kGrey);
  float x = 0;
  for (Line& line : fLines) {
    const float l = MeasureConsoleText(line.label, 1, 11), v = MeasureConsoleText(line.value, 1, 11);
    line.labelRect = Rect{x, 0, l, 10};
    line.valueRect = Rect{x + l, 0, v, 10};
    x += l + v + 5;
  }
  const float width = std::max(x - 5, 0.0f);
  SetFrameSize(width, 10);
  page.AddSubView(*this, right - width, y);
  SetVisible(true);
}

VersionInfoView::~VersionInfoView() = default;

std::vector<VersionInfoView::Line> VersionInfoView::LinesOf(const UString& driver, uint32_t firmware,
                                                            const uint32_t* newFirmware, uint32_t bootloader) {
  std::vector<Line> lines;
  auto add = [&lines](const char* key, const UString& value, const Color& colour) {
    UString label = GetLocalizedString(key);
    label += UString(u": ");
    lines.push_back(Line{label, value, colour, Rect{}, Rect{}});
  };
  if (!driver.IsEmpty()) add("Driver", driver, kGrey);
  add("Firmware", FormatVersion(firmware), kGrey);
  if (newFirmware) add("New Firmware", FormatVersion(*newFirmware), kRed);
  add("Bootloader", FormatVersion(bootloader), kGrey);
  return lines;
}

void VersionInfoView::Draw(DrawingContext& context) {
  const float alpha = context.GetAlpha();
  for (const Line& line : fLines) {
    const Color colour{line.colour.r, line.colour.g, line.colour.b, line.colour.a * alpha};
    context.SetFont(1, 11, colour);
    if (line.labelRect.width > 0 && line.labelRect.height > 0) context.DrawText(line.label, 3, line.labelRect);
    if (line.valueRect.width > 0 && line.valueRect.height > 0) context.DrawText(line.value, 1, line.valueRect);
  }
}

void VersionInfoView::MouseUp(int) {
  if (fNewFirmware.IsEmpty()) return;
  ShowWarningMessage(fNewFirmware, GetLocalizedString("New Firmware Available"), 0);
}

}  // namespace Orvanta::PCIConsole

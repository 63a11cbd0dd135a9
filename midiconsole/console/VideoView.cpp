#include "midiconsole/console/VideoView.h"

#include "framework/items/LocalizedString.h"
#include "midiconsole/console/ModelReference.h"
#include "midiconsole/console/SkinDrawing.h"
#include "midiconsole/console/SkinImageNames.h"
#include "midiconsole/model/MidiInterfaceProvider.h"

namespace Orvanta {

namespace {

constexpr char kMonitor[] = "Monitor";

struct MenuEntry {
  const char* text;
  unsigned long value;
};
constexpr MenuEntry kSources[] = {{"Internal", 0}, {"External", 1}, {"Auto", 255}};
constexpr MenuEntry kFormats[] = {{"NTSC", 0}, {"PAL", 1}, {"Auto", 255}};
constexpr MenuEntry kAttributes[] = {{"Normal", 0}, {"Outline", 1}, {"Block outline", 2}, {"Full screen", 3}};

template <size_t N>
void PlaceMenu(View& page, ComboMenu<unsigned long>& menu, float x, float y, const MenuEntry (&items)[N]) {
  page.AddSubView(menu, x, y);
  menu.SetFrameSize(100, 19);
  for (const MenuEntry& item : items) menu.AddItem(GetLocalizedString(item.text), item.value);
  menu.SetVisible(true);
}

}  // namespace

VideoView::~VideoView() {
  if (fVideo) {
    fVideo->RemoveDependent(this);
    RemoveProvider(fVideo);
    ReleaseModel(fVideo);
    fVideo = nullptr;
  }
}

void VideoView::SetInterface(MidiInterfaceProvider* interface) {
  fVideo = interface->GetVideoProvider();
  if (!fVideo) return;
  fVideo->AddReference();

  fSourceLabel.Setup(*this, GetLocalizedString("Video source"), 0, Rect{275, 34, 80, 10});
  PlaceMenu(*this, fSource, 355, 30, kSources);
  fFormatLabel.Setup(*this, GetLocalizedString("Video format"), 0, Rect{275, 64, 80, 10});
  PlaceMenu(*this, fFormat, 355, 60, kFormats);
  fOverlay.Setup(*this, Point{275, 100}, skin::kCheckOn, skin::kCheckOff, skin::kCheckOn,
                 GetLocalizedString("Enable video overlay"));
  fAttributesLabel.Setup(*this, GetLocalizedString("Text attributes"), 0, Rect{275, 134, 80, 10});
  PlaceMenu(*this, fAttributes, 355, 130, kAttributes);
  fHorizontal.Setup(180, *this, Point{275, 170}, GetLocalizedString("Text horizontal offset"), 31);
  fVertical.Setup(180, *this, Point{275, 210}, GetLocalizedString("Text vertical offset"), 31);

  fList.SetProvider(fVideo);
  AddSubView(fList, 25, 50);

  fVideo->AddDependent(this);
  Refresh();
  fSource.AddDependent(this);
  fFormat.AddDependent(this);
  fAttributes.AddDependent(this);
  fOverlay.AddDependent(this);
  fHorizontal.AddDependent(this);
  fVertical.AddDependent(this);
}

void VideoView::PlaceList() {
  fList.SetFrameOrigin(static_cast<float>(fHorizontal.GetValue() + 25), static_cast<float>(fVertical.GetValue() + 48));
  Invalidate();
}

void VideoView::Refresh() {
  if (!fVideo) return;
  fOverlay.SetOn((fVideo->GetOverlayFlags() & 1) != 0);
  const int horizontal = fVideo->GetTextHorizontalOffset(), vertical = fVideo->GetTextVerticalOffset();
  if (horizontal >= fHorizontal.GetMinimum() && horizontal <= fHorizontal.GetMaximum() &&
      horizontal != fHorizontal.GetValue())
    fHorizontal.SetValue(horizontal);
  if (vertical >= fVertical.GetMinimum() && vertical <= fVertical.GetMaximum() && vertical != fVertical.GetValue())
    fVertical.SetValue(vertical);
  PlaceList();
  fSource.SelectValue(fVideo->GetVideoSource());
  fFormat.SelectValue(fVideo->GetVideoFormat());
  fAttributes.SelectValue(fVideo->GetTextAttributes());
  fList.RefreshItems();
}

void VideoView::VideoChanged() { Refresh(); }

void VideoView::MessageReceived(const void* sender, uint32_t) {
  if (!fVideo) return;
  if (sender == static_cast<const View*>(&fOverlay)) {
    fOverlay.SetOn(!fOverlay.IsOn());
    fVideo->SetOverlayEnabled(fOverlay.IsOn() ? 1 : 0);
    fList.SetVisible(fOverlay.IsOn());
  } else if (sender == static_cast<const View*>(&fSource)) {
    fVideo->SetVideoSource(static_cast<uint8_t>(fSource.GetSelectedValue()));
  } else if (sender == static_cast<const View*>(&fFormat)) {
    fVideo->SetVideoFormat(static_cast<uint8_t>(fFormat.GetSelectedValue()));
  } else if (sender == static_cast<const View*>(&fAttributes)) {
    fVideo->SetTextAttributes(static_cast<uint8_t>(fAttributes.GetSelectedValue()));
  } else if (sender == static_cast<const View*>(&fHorizontal) || sender == static_cast<const View*>(&fVertical)) {
    fVideo->SetTextOffsets(static_cast<uint8_t>(fHorizontal.GetValue()), static_cast<uint8_t>(fVertical.GetValue()));
    PlaceList();
  }
}

void VideoView::Draw(DrawingContext& context) { DrawSkin(context, kMonitor, Point{10, 25}); }

}  // namespace Orvanta

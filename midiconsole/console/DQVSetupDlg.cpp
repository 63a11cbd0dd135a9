#include "midiconsole/console/DQVSetupDlg.h"

#include <string>

#include "framework/app/ChainOfCommand.h"
#include "framework/items/ApplicationName.h"
#include "framework/items/ContainerItem.h"
#include "framework/items/ItemFile.h"
#include "framework/items/Preference.h"
#include "framework/items/UStringItem.h"
#include "framework/ui/DrawingContext.h"
#include "midiconsole/console/BrennafordError.h"
#include "midiconsole/console/SkinDrawing.h"
#include "midiconsole/model/MidiInterfaceList.h"
#include "midiconsole/model/SynchroniserList.h"
#include "platform/ui/qt/surfaces.h"
#include "platform/ui/window.h"

namespace Orvanta {

namespace {

constexpr const char* kSource = "..\\Source\\DQVSetupDlg";
constexpr char16_t kGroup[] = u"DQV Config";
// The stored vertical position is the content origin less the menu bar
// above it, the point SetPosition places the window by.
constexpr float kTitleBarCorrection = 20;

UString EntryName(size_t index) {
  UString name(u"DQV ");
  const std::string number = std::to_string(index + 1);
  name += UString(number.c_str(), UString::kUTF8);
  return name;
}

void PlaceMenu(View& parent, ComboMenu<unsigned long>& menu, float x, float y) {
  parent.AddSubView(menu, x, y);
  menu.SetFrameSize(200, 19);
  menu.SetVisible(true);
}

std::shared_ptr<ContainerItem> EntryAt(const std::shared_ptr<ContainerItem>& tree, int32_t index) {
  if (!tree || index < 0 || static_cast<size_t>(index) >= tree->GetItemCount()) return nullptr;
  return std::dynamic_pointer_cast<ContainerItem>(tree->GetItem(static_cast<size_t>(index)));
}

}  // namespace

DQVSetupDlg::DQVSetupDlg(MidiMgr* owner) : fOwner(owner) {}

DQVSetupDlg::~DQVSetupDlg() {
  RemoveFromSuperView();
  if (fWindow) {
    try {
      const Point origin = fWindow->GetRootView().ConvertToScreen(Point{0, 0});
      Preference preferences(kGroup);
      preferences.SetSInt32(u"X", static_cast<int32_t>(origin.x));
      preferences.SetSInt32(u"Y", static_cast<int32_t>(origin.y - kTitleBarCorrection));
    } catch (...) {
      // The position is not worth a failure at the end.
    }
    fWindow.reset();
  }
  fTree.reset();
}

void DQVSetupDlg::Create() {
  try {
    auto window = std::make_unique<Window>(this, UString(), kWidth, kHeight, 0, nullptr);
    if (!window->GetNativeWindow()) throw BrennafordError{kSource, 98, 3};
    fWindow = std::move(window);
    fWindow->SetTitle(UString(u"Digital Chronvale Configuration"));
    fWindow->GetRootView().AddSubView(*this, 0, 0);
    SetFrameSize(kWidth, kHeight);
    SetVisible(true);
    PlaceMenu(*this, fDevices, 100, 20);
    PlaceMenu(*this, fInputs, 100, 50);
    PlaceMenu(*this, fOutputs, 100, 80);
    fAdd.Setup(50, *this, Point{250, 120}, UString(u"Add"));
    fRemove.Setup(50, *this, Point{190, 120}, UString(u"Remove"));
    fApply.Setup(50, *this, Point{10, 120}, UString(u"Apply"));
    // An unreadable list is kept aside by the read; Apply then writes the
    // new one.
    fTree = ReadSynchroniserList();
    if (!fTree) fTree = ContainerItem::Create(GetApplicationName());
    fSelected = -1;
    RebuildMenus();
    for (SimpleMessageProvider* sender : std::initializer_list<SimpleMessageProvider*>{
             &fDevices, &fInputs, &fOutputs, &fAdd, &fRemove, &fApply})
      sender->AddDependent(this);
    {
      Preference preferences(kGroup);
      int32_t x = 0, y = 0;
      if (preferences.GetSInt32(u"X", x) && preferences.GetSInt32(u"Y", y))
        fWindow->SetPosition(Point{static_cast<float>(x), static_cast<float>(y)});
    }
    Invalidate();
  } catch (const BrennafordError& error) {
    error.Show();
  } catch (...) {
    BrennafordError{kSource, 149, 3}.Show();
  }
}

bool DQVSetupDlg::IsWindowShown() const { return fWindow && IsWindowVisible(fWindow->GetNativeWindow()); }

void DQVSetupDlg::Show() {
  if (!fWindow) return;
  // Hiding took the contents out of the drawing; they come back with it.
  fWindow->GetRootView().SetVisible(true);
  fWindow->Show();
  fWindow->BringToFront();
}

void DQVSetupDlg::Hide() {
  if (!fWindow) return;
  ShowWindow(fWindow->GetNativeWindow(), SW_HIDE);
  fWindow->GetRootView().SetVisible(false);
}

void DQVSetupDlg::RebuildMenus() {
  fDevices.RemoveAllItems();
  fInputs.RemoveAllItems();
  fOutputs.RemoveAllItems();
  UString in, out;
  const size_t entries = fTree ? fTree->GetItemCount() : 0;
  if (entries > 0) {
    if (fSelected == -1) fSelected = 0;
    for (size_t i = 0; i < entries; ++i) {
      auto entry = std::dynamic_pointer_cast<ContainerItem>(fTree->GetItem(i));
      if (!entry) continue;
      fDevices.AddItem(EntryName(i), static_cast<unsigned long>(i));
      if (static_cast<int32_t>(i) == fSelected) {
        in = entry->GetUStringValue(u"in");
        out = entry->GetUStringValue(u"out");
      }
    }
  } else {
    fDevices.AddItem(UString(u"None"), kNone);
    fSelected = -1;
  }
  fDevices.SelectValue(static_cast<unsigned long>(fSelected));

  UString name;
  unsigned long chosen = 0;
  if (GetMidiInName(0, name)) {
    for (UINT device = 0; GetMidiInName(device, name); ++device) {
      fInputs.AddItem(name, device);
      if (name == in) chosen = device;
    }
    fInputs.SelectValue(chosen);
  } else {
    fInputs.AddItem(UString(u"No inputs available"), kNone);
    fInputs.SelectValue(kNone);
  }
  chosen = 0;
  if (GetMidiOutName(0, name)) {
    for (UINT device = 0; GetMidiOutName(device, name); ++device) {
      fOutputs.AddItem(name, device);
      if (name == out) chosen = device;
    }
    fOutputs.SelectValue(chosen);
  } else {
    fOutputs.AddItem(UString(u"No outputs available"), kNone);
    fOutputs.SelectValue(kNone);
  }
  Invalidate();
}

void DQVSetupDlg::MessageReceived(const void* sender, uint32_t) {
  UString name, outName;
  if (sender == &fDevices) {
    fSelected = static_cast<int32_t>(fDevices.GetSelectedValue());
  } else if (sender == &fInputs || sender == &fOutputs) {
    const bool input = sender == &fInputs;
    auto entry = EntryAt(fTree, fSelected);
    auto text = entry ? entry->FindUString(input ? u"in" : u"out") : nullptr;
    const UINT device = static_cast<UINT>((input ? fInputs : fOutputs).GetSelectedValue());
    if (text && (input ? GetMidiInName(device, name) : GetMidiOutName(device, name))) text->SetString(name);
  } else if (sender == &fAdd) {
    if (fTree && GetMidiInName(static_cast<UINT>(fInputs.GetSelectedValue()), name) &&
        GetMidiOutName(static_cast<UINT>(fOutputs.GetSelectedValue()), outName)) {
      auto entry = fTree->AddContainer(u"DQV");
      entry->AddUString(u"in", name);
      entry->AddUString(u"out", outName);
      fSelected = static_cast<int32_t>(fTree->GetItemCount()) - 1;
    }
  } else if (sender == &fRemove) {
    if (auto entry = EntryAt(fTree, fSelected)) fTree->RemoveItem(entry);
  } else if (sender == &fApply) {
    Apply();
  }
  RebuildMenus();
}

void DQVSetupDlg::Apply() {
  if (!fTree) return;
  const FileSpecification path = GetSynchroniserFilePath();
  if (!path.IsEmpty()) {
    try {
      WriteItemFile(path, fTree);
    } catch (...) {
      // The list stays as edited, so Apply can be tried again; the old
      // file is kept whole by the writer.
      BrennafordError{kSource, 0, 9}.Show();
      return;
    }
  }
  if (fOwner && fOwner->GetInterfaceList()) fOwner->GetInterfaceList()->Scan();
}

void DQVSetupDlg::Draw(DrawingContext& context) {
  context.FillRect(GetBounds(), Color{0.66f, 0.66f, 0.66f, 1});
  context.SetFont(kSkinFont, 12, kSkinBlack);
  context.DrawText(UString(u"Device"), 3, Rect{0, 24, 98, 14});
  context.DrawText(UString(u"MIDI Input"), 3, Rect{0, 54, 98, 14});
  context.DrawText(UString(u"MIDI Output"), 3, Rect{0, 84, 98, 14});
}

void DQVSetupDlg::CloseRequested(Window* window) {
  if (window == fWindow.get()) Hide();
}

void DQVSetupDlg::Activated(Window* window, bool active) {
  if (window == fWindow.get() && active) ChainOfCommand::Instance().SetTarget(this);
}

bool DQVSetupDlg::CanHandle(const CommandRecord& command) {
  return fWindow && command.menuID == 2 && command.item == 2;
}

bool DQVSetupDlg::HandleCommand(const CommandRecord& command) {
  if (command.menuID == 2 && command.item == 2) {
    Hide();
    return true;
  }
  return false;
}

}  // namespace Orvanta

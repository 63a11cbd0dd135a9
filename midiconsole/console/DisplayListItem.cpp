#include "midiconsole/console/DisplayListItem.h"

#include <string>

#include "framework/items/LocalizedString.h"
#include "framework/text/OSTextEdit.h"
#include "framework/ui/DrawingContext.h"
#include "midiconsole/console/ModelReference.h"
#include "midiconsole/console/SkinDrawing.h"
#include "midiconsole/model/VideoProvider.h"

namespace Orvanta {

namespace {

constexpr char kWell[] = "videomsgwell";
constexpr size_t kTextBuffer = 254;

struct Entry {
  uint8_t code;
  const char* name;
};

// The items a line can show, in menu order.
constexpr Entry kItems[] = {
    {0xFF, ""},
    {0x00, "MMC status"},
    {0x01, "Timebase / Address"},
    {0x02, "Word clock status"},
    {0x03, "Frame rate"},
    {0x04, "Small SMPTE time"},
    {0x05, "Large SMPTE time"},
    {0x06, "Detected devices"},
    {0x07, "Current sample"},
    {0x08, "LRC status"},
    {0x09, "Debug status"},
    {0x40, "<User text 1>"},
    {0x41, "<User text 2>"},
    {0x42, "<User text 3>"},
    {0x43, "<User text 4>"},
    {0x44, "<User text 5>"},
    {0x45, "<User text 6>"},
    {0x46, "<User text 7>"},
    {0x47, "<User text 8>"},
    {0x48, "<User text 9>"},
    {0x49, "<User text 10>"},
    {0x4A, "<User text 11>"},
    {0x4B, "<User text 12>"},
};
constexpr size_t kItemCount = sizeof kItems / sizeof kItems[0];

}  // namespace

DisplayListItem::DisplayListItem() { fMenu.AddListener(this); }

DisplayListItem::~DisplayListItem() {
  fClosing = true;
  if (fEdit) fEdit->RemoveFromSuperView();
  fEdit.reset();
  if (fVideo) ReleaseModel(fVideo);
}

UString DisplayListItem::NameOf(uint8_t code) {
  if (code == kEmpty || (code & kUserText)) return UString();
  // A code without bit 6 reads the entry after it; codes beyond the table
  // (the synchroniser may report them) show their number.
  if (static_cast<size_t>(code) + 1 < kItemCount) return UString(kItems[code + 1].name, UString::kUTF8);
  const std::string text = "Item " + std::to_string(code);
  return UString(text.c_str(), UString::kUTF8);
}

void DisplayListItem::Place(View& list, const Point& origin, VideoProvider* video, uint8_t line) {
  fLine = line;
  if (video) video->AddReference();
  if (fVideo) ReleaseModel(fVideo);
  fVideo = video;
  list.AddSubView(*this, origin);
  const float width = SkinWidth(kWell) - 2;
  SetFrameSize(width, kHeight);
  if (fEdit) fEdit->RemoveFromSuperView();
  fEdit = OSTextEdit::Create(this);
  AddSubView(*fEdit, 1, 1);
  fEdit->SetFrameSize(width - kMenuWidth, kHeight);
  fEdit->SetFont(kSkinFont, 10);
  fEdit->SetBackgroundColor(Color{0, 0, 0, 0});
  fEdit->SetTextColor(kDisplayGreen);
  fEdit->SetVisible(false);
  fMenu.RemoveAllItems();
  fMenu.AppendItem(GetLocalizedString("Empty"), 0);
  for (size_t i = 1; i < kItemCount; ++i) fMenu.AppendItem(UString(kItems[i].name, UString::kUTF8), i);
  SetVisible(true);
  Invalidate();
}

void DisplayListItem::SetItemCode(uint8_t code) {
  if (fVideo) fVideo->SetDisplayItem(fLine, code);
  Send(static_cast<View*>(this), 0);
}

void DisplayListItem::Show(uint8_t code, const UString& label) {
  fCode = code;
  fLabel = label;
  Invalidate();
}

void DisplayListItem::Draw(DrawingContext& context) {
  if (fEditing) return;
  context.SetFont(kSkinFont, 10, kDisplayGreen);
  context.DrawText(fLabel, 2, GetBounds());
}

void DisplayListItem::MouseDown(const Point& local, int, bool) {
  const Rect bounds = GetBounds();
  bool edit = true;
  if (local.x >= bounds.width - kMenuWidth) {
    const ULONG_PTR data = IsUserText(fCode) || fCode == kEmpty ? 0 : static_cast<ULONG_PTR>(fCode) + 1;
    const int item = fMenu.FindItemByUserData(data);
    if (item > 0) fMenu.SetCheckedItem(item);
    fChosen = false;
    const Point corner = ConvertToScreen(Point{0, 0});
    fMenu.PopUp(corner.x, corner.y);
    // A menu dismissed without a choice leaves the line as it was.
    edit = fChosen;
  }
  if (edit && IsUserText(fCode)) BeginEditing();
}

void DisplayListItem::MenuItemSelected(DynamicMenu* menu, int, ULONG_PTR userData) {
  if (menu != &fMenu || userData >= kItemCount) return;
  fChosen = true;
  SetItemCode(kItems[userData].code);
}

void DisplayListItem::BeginEditing() {
  if (!fEdit) return;
  fEdit->SetText(fLabel);
  fEdit->SetVisible(true);
  fEditing = true;
  fEdit->BeginEditing();
  fEdit->SetAlignment(2);
  Invalidate();
}

bool DisplayListItem::AcceptInput(OSTextEdit*, const UString&, int, char) { return true; }

void DisplayListItem::EditingChanged(OSTextEdit* field, bool editing) {
  if (editing || fClosing || field != fEdit.get() || !fEditing) return;
  fLabel = fEdit->GetText();
  // The synchroniser keeps 7-bit text: anything else becomes a space.
  std::string text;
  for (char16_t c : fLabel) {
    if (text.size() >= kTextBuffer) break;
    text += c > 127 ? ' ' : static_cast<char>(c);
  }
  if (fVideo && IsUserText(fCode)) fVideo->SetUserText(static_cast<uint8_t>(fCode & 0x3F), text.c_str());
  fEdit->SetVisible(false);
  fEditing = false;
  Invalidate();
  Send(static_cast<View*>(this), 0);
}

}  // namespace Orvanta

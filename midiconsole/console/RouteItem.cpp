#include "midiconsole/console/RouteItem.h"

#include <algorithm>
#include <cstdio>

#include "framework/items/LocalizedString.h"
#include "framework/ui/DrawingContext.h"
#include "midiconsole/console/SkinDrawing.h"

namespace Orvanta {

namespace {

constexpr Color kHighlight{0.13f, 1.0f, 0.13f, 1.0f};

UString Filled(const char* key, const UString& text) {
  // The key's text has one %s, filled with the item's label.
  const std::string format = GetLocalizedString(key).ToUTF8();
  const std::string value = text.ToUTF8();
  std::string out;
  const size_t at = format.find("%s");
  if (at == std::string::npos)
    out = format;
  else
    out = format.substr(0, at) + value + format.substr(at + 2);
  return UString(out.c_str(), UString::kUTF8);
}

}  // namespace

RouteItem::RouteItem(uint8_t id, const char* icon) : fId(id), fIcon(icon) {}

RouteItem::~RouteItem() {
  fLabel.RemoveFromSuperView();
  const std::vector<RouteItem*> links = fLinks;
  for (RouteItem* other : links) Unlink(other);
}

void RouteItem::Place(View& page, const Cursor& cursor, const UString& text) {
  fColumn = cursor.x;
  fAnchor = cursor.anchor;
  fAttachY = cursor.y;
  fIsSource = cursor.isSource;
  const float iconWidth = SkinWidth(fIcon), iconHeight = SkinHeight(fIcon);
  SetFrameSize(iconWidth, iconHeight);
  fAttachY = static_cast<int32_t>(iconHeight * 0.5f + static_cast<float>(cursor.y));
  const float labelWidth = 112 - iconWidth;
  const float y = static_cast<float>(cursor.y);
  float iconX;
  UString tip;
  if (fIsSource) {
    iconX = static_cast<float>(fAnchor) - 4 - iconWidth;
    fLabel.Setup(page, text, 3, Rect{iconX - 4 - labelWidth, y, labelWidth, 16});
    tip = Filled("Route %s, use SHIFT drag to route to multiple outputs", text);
  } else {
    iconX = static_cast<float>(fAnchor) + 4;
    fLabel.Setup(page, text, 0, Rect{iconX + iconWidth + 4, y, labelWidth, 16});
    tip = Filled("Route %s, use SHIFT drag to route multiple inputs", text);
  }
  fLabel.SetColor(kHighlight);
  fLabel.SetFontSize(12);
  SetToolTip(tip);
  page.AddSubView(*this, iconX, y);
  SetVisible(true);
  Invalidate();
}

void RouteItem::Link(RouteItem* other) {
  if (!other || other == this) return;
  if (!IsLinked(other)) fLinks.push_back(other);
  if (!other->IsLinked(this)) other->fLinks.push_back(this);
}

void RouteItem::Unlink(RouteItem* other) {
  if (!other) return;
  std::erase(fLinks, other);
  std::erase(other->fLinks, this);
}

bool RouteItem::IsLinked(const RouteItem* other) const {
  return std::find(fLinks.begin(), fLinks.end(), other) != fLinks.end();
}

void RouteItem::SetNormal(bool normal) {
  if (fNormal == normal) return;
  fNormal = normal;
  Invalidate();
}

// Clicks fall through to the page, which does the dragging.
bool RouteItem::SupportsFeature(int feature) { return feature == kFeatureNewBuffer; }

void RouteItem::Draw(DrawingContext& context) {
  if (!fNormal) context.FrameRect(GetBounds(), kHighlight, 2.0f);
  DrawSkin(context, fIcon, Point{0, 0});
}

}  // namespace Orvanta

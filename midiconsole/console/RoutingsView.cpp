#include "midiconsole/console/RoutingsView.h"

#include "framework/items/LocalizedString.h"
#include "framework/ui/DrawingContext.h"
#include "framework/ui/Path.h"
#include "midiconsole/console/ModelReference.h"
#include "midiconsole/console/SkinDrawing.h"
#include "midiconsole/model/MidiPort.h"

namespace Orvanta {

namespace {

// The page's pictures.
constexpr char kWell[] = "routingswell";
constexpr char kPortIcon[] = "porticon";
constexpr char kComputerIcon[] = "computericon";
constexpr char kAdatIcon[] = "adaticon";
constexpr char kMtcIcon[] = "mtcicon";
constexpr char kMmcIcon[] = "mmcicon";
constexpr char kPedalIcon[] = "pedalicon";

constexpr Color kPlainLine{0.29f, 0.72f, 1.0f, 1.0f};
constexpr Color kHighlightLine{0.13f, 1.0f, 0.13f, 1.0f};
constexpr Color kDragLine{1.0f, 1.0f, 0.31f, 1.0f};

constexpr char kBackspace = 8, kReturn = 13, kEscape = 27, kDelete = 127;
constexpr int kShift = 0x200;

}  // namespace

RoutingsView::~RoutingsView() {
  DeleteItems();
  if (fInterface && fSources) {
    fSources->RemoveDependent(this);
    RemoveProvider(fSources);
    fInterface->RemoveDependent(this);
    RemoveProvider(fInterface);
    ReleaseModel(fSources);
    ReleaseModel(fInterface);
  }
}

void RoutingsView::SetInterface(MidiInterfaceProvider* interface) {
  SourceListProvider* sources = interface->GetSourceListProvider();
  if (!sources) return;
  fInterface = interface;
  fSources = sources;
  fInterface->AddReference();
  fSources->AddReference();
  fInterface->AddDependent(this);
  fSources->AddDependent(this);
}

bool RoutingsView::IsAV() const { return fInterface && fInterface->GetModelId().modelId == kModelChronvaleAV; }

void RoutingsView::RoutingsChanged() {
  if (!fInterface) return;
  const InterfaceModelInfo info = fInterface->GetModelId();
  if (!fItemsBuilt || fInPorts.size() != info.inputCables || fOutPorts.size() != info.outputCables) BuildItems();
  if (!fLinksStale) {
    fLinksStale = true;
    Invalidate();
  }
}

void RoutingsView::DeleteItems() {
  fSelected = fDragOrigin = fDropTarget = nullptr;
  fComputerIn.reset();
  fInPorts.clear();
  fAdatIn.reset();
  fMmcIn.reset();
  fMtcIn.reset();
  fPedalIn.reset();
  fComputerOut.reset();
  fOutPorts.clear();
  fAdatOut.reset();
  fMmcOut.reset();
  fMtcOut.reset();
  fItemsBuilt = false;
}

void RoutingsView::BuildItems() {
  DeleteItems();
  const InterfaceModelInfo info = fInterface->GetModelId();
  const bool av = info.modelId == kModelChronvaleAV;
  const int32_t inCount = static_cast<int32_t>(info.inputCables), outCount = static_cast<int32_t>(info.outputCables);

  Rect r{8 + 120, 8 + 4, SkinWidth(kWell) - 240, SkinHeight(kWell) - 8};
  fMatrixRect = r;
  const float h = r.height, w = r.width;
  const int32_t inRowHeight = static_cast<int32_t>(h / static_cast<float>(inCount + 4));
  const int32_t outRowHeight = static_cast<int32_t>(h / static_cast<float>(outCount + 4));
  const int32_t left = static_cast<int32_t>(r.x), right = static_cast<int32_t>(r.x + r.width);
  int32_t inY = static_cast<int32_t>(r.y), outY = static_cast<int32_t>(r.y + 5);
  const int32_t step = static_cast<int32_t>(w / static_cast<float>(inCount + 5));
  RouteItem::Cursor in{left + (step * 3) / 2, left, 0, true};
  RouteItem::Cursor out{left + (step * 3) / 2, right, 0, false};

  auto source = [&](Item& slot, uint8_t id, const char* icon, const UString& text) {
    slot = std::make_unique<RouteItem>(id, icon);
    in.y = inY;
    slot->Place(*this, in, text);
    inY += inRowHeight;
    in.x += step;
  };
  auto destination = [&](Item& slot, uint8_t id, const char* icon, const UString& text) {
    slot = std::make_unique<RouteItem>(id, icon);
    out.y = outY;
    slot->Place(*this, out, text);
    outY += outRowHeight;
    out.x += step;
  };
  auto cableName = [this](uint8_t cable, int isInput) {
    char name[64] = {};
    fInterface->GetCableName(cable, isInput, name, sizeof name);
    return UString(name, UString::kUTF8);
  };

  source(fComputerIn, kRouteComputer, kComputerIcon, GetLocalizedString("Computer"));
  for (int32_t i = 0; i < inCount; ++i) {
    fInPorts.emplace_back();
    source(fInPorts.back(), static_cast<uint8_t>(i), kPortIcon, cableName(static_cast<uint8_t>(i), 1));
  }
  if (av) source(fAdatIn, kRouteADAT, kAdatIcon, GetLocalizedString("ADAT"));
  source(fMmcIn, kRouteMMC, kMmcIcon, GetLocalizedString("MMC"));
  source(fMtcIn, kRouteMTC, kMtcIcon, GetLocalizedString("MTC"));
  if (!av) source(fPedalIn, kRoutePedal, kPedalIcon, GetLocalizedString("Pedal"));

  destination(fComputerOut, kRouteComputer, kComputerIcon, GetLocalizedString("Computer"));
  for (int32_t i = 0; i < outCount; ++i) {
    fOutPorts.emplace_back();
    destination(fOutPorts.back(), static_cast<uint8_t>(i), kPortIcon, cableName(static_cast<uint8_t>(i), 0));
  }
  if (av) destination(fAdatOut, kRouteADAT, kAdatIcon, GetLocalizedString("ADAT"));
  destination(fMmcOut, kRouteMMC, kMmcIcon, GetLocalizedString("MMC"));
  destination(fMtcOut, kRouteMTC, kMtcIcon, GetLocalizedString("MTC"));

  fItemsBuilt = true;
  fLinksStale = true;
  ++fBuildCount;
  Invalidate();
}

std::vector<RouteItem*> RoutingsView::Sources() const {
  std::vector<RouteItem*> items;
  auto add = [&items](const Item& item) {
    if (item) items.push_back(item.get());
  };
  add(fComputerIn);
  for (const Item& item : fInPorts) add(item);
  add(fAdatIn);
  add(fMmcIn);
  add(fMtcIn);
  add(fPedalIn);
  return items;
}

std::vector<RouteItem*> RoutingsView::Destinations() const {
  std::vector<RouteItem*> items;
  auto add = [&items](const Item& item) {
    if (item) items.push_back(item.get());
  };
  add(fComputerOut);
  for (const Item& item : fOutPorts) add(item);
  add(fAdatOut);
  add(fMmcOut);
  add(fMtcOut);
  return items;
}

std::vector<RouteItem*> RoutingsView::RefreshSources() const {
  std::vector<RouteItem*> items;
  auto add = [&items](const Item& item) {
    if (item) items.push_back(item.get());
  };
  add(fComputerIn);
  add(fMtcIn);
  add(fMmcIn);
  for (const Item& item : fInPorts) add(item);
  add(IsAV() ? fAdatIn : fPedalIn);
  return items;
}

std::vector<RouteItem*> RoutingsView::RefreshDestinations() const {
  std::vector<RouteItem*> items;
  auto add = [&items](const Item& item) {
    if (item) items.push_back(item.get());
  };
  add(fComputerOut);
  add(fMtcOut);
  add(fMmcOut);
  for (const Item& item : fOutPorts) add(item);
  if (IsAV()) add(fAdatOut);
  return items;
}

void RoutingsView::RefreshAllLinks() {
  const std::vector<RouteItem*> destinations = RefreshDestinations();
  for (RouteItem* source : RefreshSources())
    for (RouteItem* destination : destinations) {
      if (fSources->IsRouted(source->GetId(), destination->GetId()))
        source->Link(destination);
      else
        source->Unlink(destination);
    }
}

void RoutingsView::DrawLinks(DrawingContext& context, RouteItem* item, bool highlight) {
  if (!item) return;
  if (!highlight && item == fSelected && !fDragOrigin) return;
  for (RouteItem* other : item->GetLinks()) {
    float x1 = static_cast<float>(item->GetAnchor()), y1 = static_cast<float>(item->GetAttachY());
    float x2 = static_cast<float>(other->GetAnchor()), y2 = static_cast<float>(other->GetAttachY());
    float e = static_cast<float>(item->GetColumn() - 2);
    if (x1 > x2) {
      std::swap(x1, x2);
      std::swap(y1, y2);
      e = static_cast<float>(other->GetColumn() - 2);
    }
    const float d = y1 > y2 ? -2.0f : 2.0f;
    Path path;
    path.MoveTo(Point{x1, y1});
    path.LineTo(Point{e, y1});
    path.LineTo(Point{e + 2, y1 + d});
    path.LineTo(Point{e + 2, y2 - d});
    path.LineTo(Point{e + 4, y2});
    path.LineTo(Point{x2, y2});
    context.StrokePath(path, highlight ? kHighlightLine : kPlainLine, 2.0f);
  }
}

void RoutingsView::DrawDragLine(DrawingContext& context) {
  if (fDragOrigin && fDragLineVisible) {
    Path path;
    path.MoveTo(Point{static_cast<float>(fDragOrigin->GetAnchor()), static_cast<float>(fDragOrigin->GetAttachY())});
    path.LineTo(fDragEnd);
    context.StrokePath(path, kDragLine, 2.0f);
  }
  if (fSelected) DrawLinks(context, fSelected, true);
}

void RoutingsView::Draw(DrawingContext& context) {
  DrawSkin(context, kWell, Point{8, 8});
  if (!fItemsBuilt) return;
  if (fLinksStale) {
    RefreshAllLinks();
    fLinksStale = false;
  }
  DrawLinks(context, fComputerIn.get(), false);
  DrawLinks(context, IsAV() ? fAdatIn.get() : fPedalIn.get(), false);
  DrawLinks(context, fMmcIn.get(), false);
  DrawLinks(context, fMtcIn.get(), false);
  for (const Item& item : fInPorts) DrawLinks(context, item.get(), false);
  DrawDragLine(context);
}

RouteItem* RoutingsView::HitTest(const Point& point) const {
  std::vector<RouteItem*> order = Sources();
  const std::vector<RouteItem*> destinations = Destinations();
  order.insert(order.end(), destinations.begin(), destinations.end());
  for (RouteItem* item : order)
    if (WithinBounds(item->GetFrame(), point)) return item;
  return nullptr;
}

bool RoutingsView::SupportsFeature(int feature) {
  return feature == kFeatureMouseDown || feature == kFeatureFocus || feature == kFeatureNewBuffer;
}

void RoutingsView::MouseDown(const Point& local, int, bool) {
  SetFocus(true);
  RouteItem* hit = HitTest(local);
  if (!hit) return;
  fDragOrigin = hit;
  fSelected = hit;
  hit->SetNormal(false);
  hit->Invalidate();
  fDragLineVisible = false;
  fDropTarget = nullptr;
  Invalidate();
}

void RoutingsView::MouseDragged(const Point& local, int modifiers) {
  RouteItem* hit = HitTest(local);
  if (!hit) {
    if (fDropTarget) {
      fDropTarget->SetNormal(true);
      fDropTarget->Invalidate();
      fDropTarget = nullptr;
      Invalidate();
    }
    if (fDragOrigin && !(local == fDragEnd)) {
      fDragEnd = local;
      fDragLineVisible = fMatrixRect.width > 0 && fMatrixRect.height > 0 && fMatrixRect.Contains(local);
      Invalidate();
    }
    return;
  }
  if (hit == fDropTarget || !fDragOrigin || hit->IsSource() == fDragOrigin->IsSource()) return;
  if (fDropTarget) {
    fDropTarget->SetNormal(true);
    fDropTarget->Invalidate();
  }
  fDropTarget = hit;
  hit->SetNormal(false);
  hit->Invalidate();
  fDragEnd = Point{static_cast<float>(hit->GetAnchor()), static_cast<float>(hit->GetAttachY())};
  fDragLineVisible = true;
  Invalidate();
  if (modifiers & kShift) CommitDrag();
}

void RoutingsView::MouseUp(int) {
  if (fDragOrigin) {
    fDragOrigin->SetNormal(true);
    fDragOrigin->Invalidate();
  }
  if (fDropTarget) {
    fDropTarget->SetNormal(true);
    fDropTarget->Invalidate();
  }
  CommitDrag();
  fDragOrigin = nullptr;
  fDragLineVisible = false;
  Invalidate();
}

void RoutingsView::CommitDrag() {
  if (fDragOrigin && fDropTarget && fDragOrigin->IsSource() != fDropTarget->IsSource()) {
    RouteItem* source = fDragOrigin->IsSource() ? fDragOrigin : fDropTarget;
    RouteItem* destination = fDragOrigin->IsSource() ? fDropTarget : fDragOrigin;
    fSources->SetRoute(source->GetId(), destination->GetId(), true);
    fSources->SendRoutings();
  }
  // A release over empty space keeps the pressed item selected.
  if (fDragOrigin) fSelected = fDragOrigin;
  Invalidate();
}

bool RoutingsView::KeyDown(const UString&, int, char keyCode) {
  switch (keyCode) {
    case kBackspace:
    case kDelete:
      if (fSelected && fSources) {
        const std::vector<RouteItem*> links = fSelected->GetLinks();
        for (RouteItem* other : links) {
          RouteItem* source = fSelected->IsSource() ? fSelected : other;
          RouteItem* destination = fSelected->IsSource() ? other : fSelected;
          fSources->SetRoute(source->GetId(), destination->GetId(), false);
        }
        fSources->SendRoutings();
      }
      SetFocus(false);
      return true;
    case kReturn:
    case kEscape:
      SetFocus(false);
      return true;
    default:
      return false;
  }
}

void RoutingsView::FocusChanged(bool focused) {
  if (focused) return;
  fSelected = nullptr;
  Invalidate();
}

}  // namespace Orvanta

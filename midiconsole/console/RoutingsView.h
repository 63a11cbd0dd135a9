// The Routings page: the interface's MIDI sources in a column on the left,
// its destinations on the right, and a line for every route between them.
// A drag from one column to the other adds a route (with Shift, to every
// item passed over), Delete or Backspace removes every route of the
// selected item; the lines follow what the source list reports, whether
// the change came from this page, from a loaded setup or from the
// interface.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "midiconsole/console/RouteItem.h"
#include "midiconsole/model/MidiInterfaceProvider.h"
#include "midiconsole/model/SourceListProvider.h"

namespace Orvanta {

class RoutingsView : public View, public MidiInterfaceProvider::Listener, public SourceListProvider::Listener {
 public:
  ~RoutingsView() override;
  void SetInterface(MidiInterfaceProvider* interface);

  // The items top to bottom: sources, then destinations.
  std::vector<RouteItem*> Sources() const;
  std::vector<RouteItem*> Destinations() const;
  RouteItem* Selected() const { return fSelected; }
  RouteItem* DropTarget() const { return fDropTarget; }
  bool IsDragLineVisible() const { return fDragLineVisible; }
  const Rect& MatrixRect() const { return fMatrixRect; }
  // How often the columns were built.
  unsigned BuildCount() const { return fBuildCount; }

  // MidiInterfaceProvider::Listener
  void ConfigurationSaved(CStream*) override {}
  void DataIsCurrent(unsigned long) override {}
  void MemoryRemainingChanged(uint16_t) override {}
  void RemoteControlPanicChanged(bool) override {}
  // SourceListProvider::Listener
  void InputChannelizeChanged() override {}
  void InputChannelMutesChanged() override {}
  void InputSystemMutesChanged() override {}
  void RoutingsChanged() override;

  // View
  bool SupportsFeature(int feature) override;
  void Draw(DrawingContext& context) override;
  bool KeyDown(const UString& text, int modifiers, char keyCode) override;
  void MouseDown(const Point& local, int modifiers, bool doubleClick) override;
  void MouseDragged(const Point& local, int modifiers) override;
  void MouseUp(int modifiers) override;
  void FocusChanged(bool focused) override;

 private:
  using Item = std::unique_ptr<RouteItem>;
  void BuildItems();
  void DeleteItems();
  void RefreshAllLinks();
  void DrawLinks(DrawingContext& context, RouteItem* item, bool highlight);
  void DrawDragLine(DrawingContext& context);
  RouteItem* HitTest(const Point& point) const;
  void CommitDrag();
  bool IsAV() const;
  // The source list's order for reading the routes.
  std::vector<RouteItem*> RefreshSources() const;
  std::vector<RouteItem*> RefreshDestinations() const;

  MidiInterfaceProvider* fInterface = nullptr;
  SourceListProvider* fSources = nullptr;
  Item fComputerIn, fAdatIn, fMmcIn, fMtcIn, fPedalIn;
  std::vector<Item> fInPorts;
  Item fComputerOut, fAdatOut, fMmcOut, fMtcOut;
  std::vector<Item> fOutPorts;
  RouteItem* fSelected = nullptr;
  RouteItem* fDragOrigin = nullptr;
  RouteItem* fDropTarget = nullptr;
  Point fDragEnd;
  Rect fMatrixRect;
  bool fLinksStale = false;
  bool fDragLineVisible = false;
  bool fItemsBuilt = false;
  unsigned fBuildCount = 0;
};

}  // namespace Orvanta

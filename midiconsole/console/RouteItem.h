// One source or destination of the Routings page: its icon, its label in
// the page beside it, where its route lines end and run, and the items of
// the other column it is routed to (links are mutual and not owned).
#pragma once

#include <cstdint>
#include <vector>

#include "framework/core/UString.h"
#include "framework/ui/View.h"
#include "midiconsole/console/Label.h"

namespace Orvanta {

class RouteItem : public View {
 public:
  // Where the page places the next item of a column.
  struct Cursor {
    int32_t x;
    int32_t anchor;
    int32_t y;
    bool isSource;
  };

  RouteItem(uint8_t id, const char* icon);
  ~RouteItem() override;

  // Places the item and its label into the page at the cursor.
  void Place(View& page, const Cursor& cursor, const UString& text);
  void Link(RouteItem* other);
  void Unlink(RouteItem* other);
  bool IsLinked(const RouteItem* other) const;
  void SetNormal(bool normal);

  uint8_t GetId() const { return fId; }
  bool IsNormal() const { return fNormal; }
  bool IsSource() const { return fIsSource; }
  int32_t GetColumn() const { return fColumn; }
  int32_t GetAnchor() const { return fAnchor; }
  int32_t GetAttachY() const { return fAttachY; }
  const std::vector<RouteItem*>& GetLinks() const { return fLinks; }
  Label& GetLabel() { return fLabel; }

  bool SupportsFeature(int feature) override;
  void Draw(DrawingContext& context) override;

 private:
  uint8_t fId;
  const char* fIcon;
  bool fNormal = true;
  Label fLabel;
  int32_t fColumn = 0;
  int32_t fAnchor = 0;
  int32_t fAttachY = 0;
  bool fIsSource = false;
  std::vector<RouteItem*> fLinks;
};

}  // namespace Orvanta

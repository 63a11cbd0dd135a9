// A page read from a layout description: it keeps its PAGE item so that it
// can be read again when its strip window changes, and keeps its window in
// the client's preference group between runs.
#pragma once

#include <memory>

#include "mixer/osc/OSCPage.h"

namespace Orvanta {
class ContainerItem;
}

class OSCPage_XML : public OSCPage {
 public:
  OSCPage_XML(OSCDevice* device, const std::shared_ptr<Orvanta::ContainerItem>& pageItem);
  ~OSCPage_XML() override;

  void SaveState();
  // Empties every table and reads the PAGE item again.
  void StripsChanged() override;
  void AnnounceAPIVersion() override;
  // Empties the tables the layout reader fills.
  void ClearTables();
  const std::shared_ptr<Orvanta::ContainerItem>& GetPageItem() const { return fPageItem; }

 private:
  std::shared_ptr<Orvanta::ContainerItem> fPageItem;
};

// The OSC configuration window's scrolled list: one group per device (its
// title, its OSC port and one row of controls per client: link button,
// endpoint menu, layout menu, minus and synchronize buttons) and the plus
// button that adds a client. The views hold no OSC state; every click and
// choice goes to the clients the window gives them, and the window fills
// and rebuilds them. UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "mixer/controls/views/ListView.h"
#include "mixer/controls/views/PopupMenus.h"
#include "mixer/controls/views/RadioButtons.h"

class OSCConfigUI;
class OSCLinkButton;
class OSCMinusButton;
class OSCPlusButton;
class OSCSyncButton;
class TextView;

// One client's controls; the row owns them.
struct OSCClientRow {
  OSCClientRow();
  ~OSCClientRow();
  OSCClientRow(const OSCClientRow&) = delete;
  OSCClientRow& operator=(const OSCClientRow&) = delete;

  std::unique_ptr<SimpleMenu> endpointMenu;
  std::unique_ptr<SimpleMenu> layoutMenu;
  std::unique_ptr<OSCSyncButton> syncButton;
  std::unique_ptr<OSCLinkButton> linkButton;
  std::unique_ptr<OSCMinusButton> minusButton;
};

class OSCListItem : public ListView::Item {
 public:
  // Geometry inside the group: row i has its top at kRowTop + kRowPitch i.
  static constexpr float kWidth = 540;
  static constexpr float kMinHeight = 100;
  static constexpr float kRowTop = 28;
  static constexpr float kRowPitch = 30;
  static constexpr float kLinkX = 150;
  static constexpr float kEndpointX = 180;
  static constexpr float kLayoutX = 370;
  static constexpr float kMinusX = 480;
  static constexpr float kSyncX = 510;

  OSCListItem(SimpleMenu::Client* menuClient, ButtonView::Client* buttonClient, RadioSet::Client* radioClient);
  ~OSCListItem() override;

  // Replaces every row by n new ones and lays the group out.
  void SetRowCount(uint32_t n);
  void DeleteRows();
  // The group's own frame size; the list cell never stretches it.
  Orvanta::Size PreferredSize() override { return GetFrameSize(); }
  void SetCellSize(const Orvanta::Size&) override {}

  SimpleMenu::Client* menuClient;
  ButtonView::Client* buttonClient;
  RadioSet::Client* radioClient;
  std::unique_ptr<TextView> titleText;
  std::unique_ptr<TextView> portText;
  std::unique_ptr<OSCPlusButton> plusButton;
  std::unique_ptr<RadioSet> linkSet;
  std::vector<std::unique_ptr<OSCClientRow>> rows;
};

class OSCListView : public ListView {
 public:
  static constexpr float kLinkGuideX = 160.5f;
  static constexpr float kSyncGuideX = 521.5f;

  explicit OSCListView(OSCConfigUI* owner) : owner(owner) {}
  // Row stripes down to the bottom of the view and the white guide lines
  // that chain the link and synchronize buttons of every row.
  void Draw(Orvanta::DrawingContext& context) override;

  OSCConfigUI* owner;
};

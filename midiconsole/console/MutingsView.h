// The Mutings page: one message kind and one direction at a time, a row per
// cable of that direction; for a channel message kind each box mutes that
// kind on one channel of the cable, for a system message kind the whole
// row is one switch. Every change goes to the interface at once.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "midiconsole/console/CheckRow.h"
#include "midiconsole/console/ComboMenu.h"
#include "midiconsole/console/Label.h"
#include "midiconsole/console/SimpleUIButton.h"
#include "midiconsole/model/DestListProvider.h"
#include "midiconsole/model/SourceListProvider.h"

class MidiInterfaceProvider;

namespace Orvanta {

class MutingsView : public View,
                    public MatrixChangedCallback,
                    public SourceListProvider::Listener,
                    public DestListProvider::Listener,
                    public SimpleMessageListener {
 public:
  static constexpr unsigned kInput = 1;
  static constexpr unsigned kOutput = 2;
  // A kind's value: 0x100 for a channel message, 0x200 for a system
  // message, and the bits it owns in its mute byte.
  static constexpr unsigned kChannelKind = 0x100;

  ~MutingsView() override;
  void SetInterface(MidiInterfaceProvider* interface);

  ComboMenu<unsigned>& KindMenu() { return fKindMenu; }
  ComboMenu<unsigned>& DirectionMenu() { return fDirectionMenu; }
  SimpleUIButton& SetAllButton() { return fSetAllButton; }
  SimpleUIButton& ClearButton() { return fClearButton; }
  const std::vector<std::unique_ptr<CheckRow>>& InputRows() const { return fInputRows; }
  const std::vector<std::unique_ptr<CheckRow>>& OutputRows() const { return fOutputRows; }
  unsigned RefreshCount() const { return fRefreshCount; }

  void MessageReceived(const void* sender, uint32_t message) override;
  void MatrixChanged(CheckRow* row) override;
  void InputChannelizeChanged() override {}
  void InputChannelMutesChanged() override;
  void InputSystemMutesChanged() override;
  void RoutingsChanged() override {}
  void ChannelizeChanged() override {}
  void ChannelMutesChanged() override;
  void SystemMutesChanged() override;

 private:
  using Rows = std::vector<std::unique_ptr<CheckRow>>;
  void BuildRows(Rows& rows, uint32_t count, float width);
  void BuildAllRows();
  void ShowDirection();
  void RefreshRows();
  void FillRow(CheckRow& row, uint8_t cable);
  void SendRows();
  uint8_t ChannelMute(uint8_t cable, uint8_t channel);
  uint8_t SystemMute(uint8_t cable);

  ComboMenu<unsigned> fKindMenu;
  ComboMenu<unsigned> fDirectionMenu;
  SimpleUIButton fSetAllButton;
  SimpleUIButton fClearButton;
  Label fMuteLabel, fOnLabel, fCablesLabel;
  SourceListProvider* fSources = nullptr;
  DestListProvider* fDests = nullptr;
  bool fBusy = false;
  bool fShowInput = true;
  Rows fInputRows;
  Rows fOutputRows;
  Rows* fVisibleRows = &fInputRows;
  Rows* fHiddenRows = &fOutputRows;
  unsigned fRefreshCount = 0;
};

}  // namespace Orvanta

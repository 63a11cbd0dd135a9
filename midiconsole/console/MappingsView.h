// The Mappings page: the channel each of the sixteen MIDI channels of one
// input or output cable is sent on, one row of sixteen boxes per channel
// with exactly one box on. Every change goes to the interface at once; a
// remapping loaded or reported by the interface redraws the rows.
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

class MappingsView : public View,
                     public MatrixChangedCallback,
                     public SourceListProvider::Listener,
                     public DestListProvider::Listener,
                     public SimpleMessageListener {
 public:
  static constexpr unsigned kInput = 1;
  static constexpr unsigned kOutput = 2;

  ~MappingsView() override;
  void SetInterface(MidiInterfaceProvider* interface);

  ComboMenu<unsigned>& DirectionMenu() { return fDirectionMenu; }
  ComboMenu<unsigned>& CableMenu() { return fCableMenu; }
  SimpleUIButton& DefaultButton() { return fDefaultButton; }
  CheckRow& Row(int channel) { return *fRows[static_cast<size_t>(channel)]; }
  size_t RowCount() const { return fRows.size(); }
  // How often the rows were filled from the lists.
  unsigned RefreshCount() const { return fRefreshCount; }

  // SimpleMessageListener
  void MessageReceived(const void* sender, uint32_t message) override;
  // MatrixChangedCallback
  void MatrixChanged(CheckRow* row) override;
  // SourceListProvider::Listener
  void InputChannelizeChanged() override;
  void InputChannelMutesChanged() override {}
  void InputSystemMutesChanged() override {}
  void RoutingsChanged() override {}
  // DestListProvider::Listener
  void ChannelizeChanged() override;
  void ChannelMutesChanged() override {}
  void SystemMutesChanged() override {}

 private:
  void BuildRows();
  void Refresh();
  void RefreshRows();
  void SendRows();
  void ResetToDefault();

  std::vector<std::unique_ptr<CheckRow>> fRows;
  ComboMenu<unsigned> fCableMenu;
  ComboMenu<unsigned> fDirectionMenu;
  SimpleUIButton fDefaultButton;
  Label fOnLabel;
  SourceListProvider* fSources = nullptr;
  DestListProvider* fDests = nullptr;
  bool fBusy = false;
  bool fShowInput = true;
  uint8_t fCable = 0;
  unsigned fRefreshCount = 0;
};

}  // namespace Orvanta

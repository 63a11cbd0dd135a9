// "Digital Chronvale Configuration": the small window in which the user
// keeps the list of synchronisers, each a WINMM input and output pair.
// Edits change the list in memory; Apply writes "DQV.xml" and rescans, so
// a synchroniser entered now gets its device window at once.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/app/RequestHandler.h"
#include "framework/ui/View.h"
#include "framework/ui/Window.h"
#include "midiconsole/console/ComboMenu.h"
#include "midiconsole/console/SimpleMessageProvider.h"
#include "midiconsole/console/SimpleUIButton.h"

class MidiMgr;

namespace Orvanta {

class ContainerItem;

class DQVSetupDlg : public RequestHandler,
                    public Window::WindowEventClient,
                    public View,
                    public SimpleMessageListener {
 public:
  static constexpr unsigned kWidth = 320;
  static constexpr unsigned kHeight = 150;
  static constexpr unsigned long kNone = static_cast<unsigned long>(-1);

  explicit DQVSetupDlg(MidiMgr* owner);
  ~DQVSetupDlg() override;

  // Builds the window, hidden; a failure is shown and leaves no window.
  void Create();
  void Show();
  void Hide();
  void RebuildMenus();
  void Apply();

  Window* GetWindow() const { return fWindow.get(); }
  bool IsWindowShown() const;
  int32_t GetSelectedEntry() const { return fSelected; }
  std::shared_ptr<ContainerItem> GetTree() const { return fTree; }
  ComboMenu<unsigned long>& DeviceMenu() { return fDevices; }
  ComboMenu<unsigned long>& InputMenu() { return fInputs; }
  ComboMenu<unsigned long>& OutputMenu() { return fOutputs; }
  SimpleUIButton& AddButton() { return fAdd; }
  SimpleUIButton& RemoveButton() { return fRemove; }
  SimpleUIButton& ApplyButton() { return fApply; }

  void MessageReceived(const void* sender, uint32_t message) override;
  void Draw(DrawingContext& context) override;
  void CloseRequested(Window* window) override;
  void Activated(Window* window, bool active) override;
  bool CanHandle(const CommandRecord& command) override;
  bool HandleCommand(const CommandRecord& command) override;
  bool SupportsFeature(int) override { return false; }

 private:
  MidiMgr* fOwner;
  std::unique_ptr<Window> fWindow;
  ComboMenu<unsigned long> fDevices, fInputs, fOutputs;
  SimpleUIButton fAdd, fRemove, fApply;
  int32_t fSelected = -1;
  std::shared_ptr<ContainerItem> fTree;
};

}  // namespace Orvanta

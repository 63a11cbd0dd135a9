// The console's one OSC configuration window for every attached interface:
// per device its OSC port and clients, each with its endpoint and layout
// menus, the link button that chooses the client the console follows, the
// synchronize button that sends the client its whole page again and the
// minus button that removes it; the plus button and a row's "Edit..." open
// the add/edit popup (OSCClientPopup), where an endpoint can also be typed
// by hand. It works only through the devices' OSC servers, the browsed
// services and the layout cache; it keeps nothing of its own that outlives
// it but its screen position ("OSCConfigWindowTop"/"OSCConfigWindowLeft"
// in "App"). The device list manager makes the one object on the first
// request and keeps it; the window exists only while shown. UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "framework/app/RequestHandler.h"
#include "framework/app/Timer.h"
#include "framework/text/OSTextEditViewClient.h"
#include "framework/ui/View.h"
#include "framework/ui/Window.h"
#include "mixer/controls/views/ButtonView.h"
#include "mixer/controls/views/PopupMenus.h"
#include "mixer/controls/views/RadioButtons.h"
#include "mixer/osc/OSCEndpoint.h"
#include "mixer/osc/OSCServerStatus.h"
#include "mixer/osc/OSCService.h"
#include "mixer/pages/popups/PopupWindow.h"

namespace Orvanta {
class OSTextEdit;
}
class DeviceListManagerClient;
class ModalFader;
class OSCClientPopup;
class OSCLayoutDescriptionCache;
class OSCListItem;
class OSCListView;
class ScrollView;
class TextView;

class OSCConfigUI : public OSButtonClient,
                    public RadioSet::Client,
                    public PopupWindowClient,
                    public ButtonView::Client,
                    public SimpleMenu::Client,
                    public Orvanta::View,
                    public Orvanta::Timer,
                    public Orvanta::RequestHandler,
                    public Orvanta::OSTextEditViewClient,
                    public Orvanta::Window::WindowEventClient {
 public:
  static constexpr int32_t kManualTag = 0xFFFF;
  static constexpr int32_t kEditTag = 0xFFFE;
  static constexpr int32_t kAddTag = 0xFFFD;
  static constexpr int32_t kManualEndpointTag = 0x10000;
  static constexpr float kWidth = 600;
  static constexpr float kHeight = 400;

  enum PendingAction : int32_t { kNoAction = 0, kCloseWindow = 1, kRebuildList = 2 };
  enum PopupMode : int32_t { kNoPopup = 0, kAddClient = 1, kEditClient = 2 };

  // Where the browsed services come from; null: the process's browser.
  using ServiceSource = std::function<std::vector<OSCService>()>;

  // Builds the content views and fills the list once; no window yet.
  OSCConfigUI(DeviceListManagerClient* owner, Orvanta::RequestHandler* parent, ServiceSource services = nullptr);
  ~OSCConfigUI() override;
  OSCConfigUI(const OSCConfigUI&) = delete;
  OSCConfigUI& operator=(const OSCConfigUI&) = delete;

  // Creates the window when there is none, then brings it to the front.
  virtual void Show();
  // Saves the position and destroys the window; nothing without one.
  virtual void Hide();
  // Rebuilds every device group and row from the servers and the services.
  void UpdateClientList();

  // Client callbacks.
  void ButtonClicked(OSButton* button, int modifiers) override;
  bool ButtonStateWillChange(ButtonView* button, int32_t newState, int modifiers) override;
  bool SelectionChanged(RadioSet* set, ButtonView* button, int32_t event, int modifiers) override;
  void ItemChosen(SimpleMenu* menu, const MenuItemRecord& item) override;
  void PopupClosed(PopupWindow* popup, bool cancelled) override;
  bool AcceptInput(Orvanta::OSTextEdit* field, const UString& text, int modifiers, char keyCode) override;
  void TimerFired() override;
  bool CanHandle(const Orvanta::CommandRecord& command) override;
  bool HandleCommand(const Orvanta::CommandRecord& command) override;
  void CloseRequested(Orvanta::Window* window) override;
  void Activated(Orvanta::Window* window, bool active) override;
  void Draw(Orvanta::DrawingContext& context) override;

  // The popup (Part of this window).
  void ShowClientPopup(int32_t mode);
  bool ResolveEndpoint(const MenuItemRecord& item, OSCEndpoint& endpoint, uint32_t& transportKind, UString& name);
  bool ResolveLayout(const MenuItemRecord& item, UString& path, std::shared_ptr<Orvanta::Item>& layout);
  bool ImportLayoutFile(UString& path, std::shared_ptr<Orvanta::Item>& layout);
  std::vector<MenuItemRecord> BuildLayoutMenuItems();
  void RememberManualEndpoint(const OSCEndpoint& endpoint);

  // What the window shows (tests and the bench read it).
  Orvanta::Window* GetWindow() const { return fWindow.get(); }
  const std::vector<OSCListItem*>& Groups() const { return fGroups; }
  OSCListView& List() { return *fListView; }
  ScrollView& Scroller() { return *fScrollView; }
  TextView& HostLine() { return *fHostLine; }
  OSButton& OK();
  int32_t GetPopupMode() const { return fPopupMode; }
  int32_t GetPendingAction() const { return fPendingAction; }
  const std::vector<OSCEndpoint>& ManualEndpoints() const { return fManualEndpoints; }
  OSCClientPopup* Popup() const { return fPopup.get(); }
  SimpleMenu* PopupEndpointMenu() const { return fEndpointMenu.get(); }
  SimpleMenu* PopupLayoutMenu() const { return fLayoutMenu.get(); }
  Orvanta::OSTextEdit* HostField() const { return fHostField.get(); }
  Orvanta::OSTextEdit* PortField() const { return fPortField.get(); }
  TextView* ErrorText() const { return fErrorText.get(); }
  TextView* LinkHeader() const { return fLinkHeader.get(); }
  TextView* SyncHeader() const { return fSyncHeader.get(); }
  TextView* PopupTitle() const { return fPopupTitle.get(); }
  OSButton* PopupOK() const;
  OSButton* PopupCancel() const;
  bool ManualFieldsShown() const { return fManualShown; }
  bool ErrorShown() const { return fErrorShown; }

 private:
  // The browsed "_osc._udp" services.
  std::vector<OSCService> BrowsedServices();

  void SetPendingAction(int32_t action);
  OSCLayoutDescriptionCache* LayoutCache();
  void BuildPopupControls();
  std::vector<MenuItemRecord> PopupEndpointItems(const std::vector<OSCService>& services);
  void ShowManualFields(bool manual);
  void ShowError(bool shown);
  void PopupOKPressed();
  void ClosePopupView();
  void CloseWindow();
  // The group and row of a control; false when it is none of theirs.
  bool Locate(const void* control, size_t& group, size_t& row, int& which) const;
  // The servers' statuses when they still match the groups and rows.
  bool MatchingStatuses(std::vector<OSCServerStatus>& statuses) const;

  DeviceListManagerClient* fOwner;
  ServiceSource fServices;
  std::unique_ptr<Orvanta::Window> fWindow;
  int32_t fPopupMode = kNoPopup;
  int32_t fPendingAction = kNoAction;
  std::unique_ptr<ScrollView> fScrollView;
  std::unique_ptr<OSCListView> fListView;
  std::unique_ptr<TextView> fHostLine;
  std::unique_ptr<OSButton> fOKButton;
  std::unique_ptr<TextView> fLinkHeader;
  std::unique_ptr<TextView> fSyncHeader;
  std::vector<OSCListItem*> fGroups;
  OSCServerStatus fEditGroup;
  OSCClientInfo fEditClient;
  // The popup and its controls, made on first use.
  std::unique_ptr<ModalFader> fModalFader;
  std::unique_ptr<OSCClientPopup> fPopup;
  std::unique_ptr<TextView> fPopupTitle;
  std::unique_ptr<SimpleMenu> fEndpointMenu;
  std::unique_ptr<SimpleMenu> fLayoutMenu;
  std::unique_ptr<Orvanta::OSTextEdit> fHostField;
  std::unique_ptr<Orvanta::OSTextEdit> fPortField;
  std::unique_ptr<TextView> fErrorText;
  std::unique_ptr<OSButton> fPopupOK;
  std::unique_ptr<OSButton> fPopupCancel;
  std::unique_ptr<TextView> fEndpointLabel;
  std::unique_ptr<TextView> fLayoutLabel;
  std::unique_ptr<TextView> fHostLabel;
  std::unique_ptr<TextView> fPortLabel;
  MenuItemRecord fManualItem;
  MenuItemRecord fEditItem;
  MenuItemRecord fAddItem;
  std::vector<OSCEndpoint> fManualEndpoints;
  bool fManualShown = false;
  bool fErrorShown = false;
};

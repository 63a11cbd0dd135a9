#include "mixer/osc/ui/OSCConfigUI.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <fstream>

#include "framework/app/ChainOfCommand.h"
#include "framework/app/CommandRecord.h"
#include "framework/core/NumberTexts.h"
#include "framework/items/ContainerItem.h"
#include "framework/items/ItemFile.h"
#include "framework/items/LocalizedString.h"
#include "framework/items/Preference.h"
#include "framework/text/FileDialogs.h"
#include "framework/text/OSTextEdit.h"
#include "framework/ui/DrawingContext.h"
#include "framework/ui/Path.h"
#include "mixer/app/DeviceControllerClient.h"
#include "mixer/controls/views/ScrollView.h"
#include "mixer/controls/views/TextViews.h"
#include "mixer/model/device/Device.h"
#include "mixer/osc/DeviceListManagerClient.h"
#include "mixer/osc/OSCDevice.h"
#include "mixer/osc/OSCEndpointText.h"
#include "mixer/osc/OSCLayoutDescriptionCache.h"
#include "mixer/osc/OSCServer.h"
#include "mixer/osc/OSCZeroConf.h"
#include "mixer/osc/OSC_NetworkManager.h"
#include "mixer/osc/ui/OSCButtons.h"
#include "mixer/osc/ui/OSCClientPopup.h"
#include "mixer/osc/ui/OSCListView.h"
#include "mixer/pages/ModalFader.h"
#include "platform/ui/qt/surfaces.h"
#include "platform/ui/window.h"

using Orvanta::Color;
using Orvanta::Point;
using Orvanta::Rect;

namespace {

constexpr uint16_t kCloseMenu = 2;
constexpr uint16_t kCloseItem = 2;
constexpr float kScrollStep = 25;
const Color kBlack{0, 0, 0, 1};
const Color kWhite{1, 1, 1, 1};
const Color kFieldColour{0.75f, 0.75f, 1.0f, 0.5f};
const Color kErrorColour{1.0f, 0.42f, 0.42f, 1.0f};

// Which control of a row a located view is.
enum RowControl : int { kPlus = 0, kEndpoint, kLayout, kSync, kLink, kMinus };

MenuItemRecord Record(const UString& text, const UString& value, int32_t tag, int32_t kind) {
  MenuItemRecord r;
  r.fText = text;
  r.fKey = value;
  r.fTag = tag;
  r.fKind = kind;
  return r;
}

MenuItemRecord Separator() {
  return Record(UString(u"SEPARATOR"), UString(u"SEPARATOR"), -1, MenuItemRecord::kSeparator);
}

MenuItemRecord Invalid() { return Record(UString(u"INVALID"), UString(u"INVALID"), -1, MenuItemRecord::kDisabled); }

UString Localized(const char* key) { return Orvanta::GetLocalizedString(key); }

UString ManualName(const OSCEndpoint& endpoint) { return UString(u"IP=") + FormatEndpoint(endpoint); }

std::unique_ptr<TextView> Label(Orvanta::View& parent, float x, float y, int size, const Color& colour,
                                const UString& text) {
  auto label = std::make_unique<TextView>();
  label->SetFontSize(size);
  label->SetTextColour(colour);
  label->SetAlignment(1);
  label->SetText(text);
  label->FitToText();
  parent.AddSubView(*label, x, y);
  label->SetVisible(true);
  return label;
}

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

}  // namespace

// ------------------------------------------------------------ construction

OSCConfigUI::OSCConfigUI(DeviceListManagerClient* owner, Orvanta::RequestHandler* parent, ServiceSource services)
    : fOwner(owner), fServices(std::move(services)) {
  if (parent != this) SetNextHandler(parent);
  SetFrameSize(kWidth, kHeight);
  fManualItem = Record(Localized("EnterIPAddressManually"), Localized("EnterIPAddressManually"), kManualTag,
                       MenuItemRecord::kSelectable);
  fEditItem = Record(Localized("Edit..."), Localized("Edit..."), kEditTag, MenuItemRecord::kCommand);
  fAddItem = Record(Localized("Add..."), Localized("Add..."), kAddTag, MenuItemRecord::kCommand);

  fListView = std::make_unique<OSCListView>(this);
  fScrollView = std::make_unique<ScrollView>();
  AddSubView(*fScrollView, 20, 30);
  fScrollView->Resize(560, 330);
  fScrollView->SetScrollable(fListView.get());
  fScrollView->SetVisible(true);

  fHostLine = Label(*this, 30, 371, 12, kBlack, UString());
  fOKButton = std::make_unique<OSButtonPopupOKGray>();
  AddSubView(*fOKButton, 514, 364);
  fOKButton->SetVisible(true);
  fOKButton->SetClient(this);
  fLinkHeader = Label(*this, 50, 8, 11, kBlack, Localized("ApplicationFollowsControlSurface"));
  fSyncHeader = Label(*this, 510, 8, 11, kBlack, Localized("Synchronize"));
  UpdateClientList();
}

OSCConfigUI::~OSCConfigUI() {
  Stop();
  Hide();
  Orvanta::ChainOfCommand::Instance().Leave(this);
  // The popup's controls before the popup, the groups before the list.
  fPortLabel.reset();
  fHostLabel.reset();
  fLayoutLabel.reset();
  fEndpointLabel.reset();
  fPopupCancel.reset();
  fPopupOK.reset();
  fErrorText.reset();
  fPortField.reset();
  fHostField.reset();
  fLayoutMenu.reset();
  fEndpointMenu.reset();
  fPopupTitle.reset();
  fPopup.reset();
  fModalFader.reset();
  fGroups.clear();
  fListView->fColumns.clear();
  // The scroll view still speaks to its content while it goes.
  fScrollView.reset();
  fListView.reset();
}

OSButton& OSCConfigUI::OK() { return *fOKButton; }
OSButton* OSCConfigUI::PopupOK() const { return fPopupOK.get(); }
OSButton* OSCConfigUI::PopupCancel() const { return fPopupCancel.get(); }

std::vector<OSCService> OSCConfigUI::BrowsedServices() {
  if (fServices) return fServices();
  OSCZeroConf* browser = OSCZeroConf::Instance();
  return browser ? browser->GetServices() : std::vector<OSCService>();
}

OSCLayoutDescriptionCache* OSCConfigUI::LayoutCache() {
  OSCLayoutDescriptionCache* cache = fOwner ? fOwner->GetOSCLayoutCache() : nullptr;
  return cache ? cache : OSCLayoutDescriptionCache::Application();
}

// ------------------------------------------------------------ the window

void OSCConfigUI::Show() {
  if (!fWindow) {
    fWindow = std::make_unique<Orvanta::Window>(this, Localized("OSCConfiguration"), static_cast<unsigned>(kWidth),
                                                static_cast<unsigned>(kHeight), Orvanta::kWindowMinimizable,
                                                nullptr);
    try {
      Orvanta::Preference app(UString(u"App"));
      int32_t left = 0, top = 0;
      if (app.GetSInt32(UString(u"OSCConfigWindowLeft"), left) && app.GetSInt32(UString(u"OSCConfigWindowTop"), top))
        fWindow->EnsureOnScreen(Point{static_cast<float>(left), static_cast<float>(top)});
    } catch (...) {
      // Unreadable preferences leave the window where the system put it.
    }
    fWindow->GetRootView().AddSubView(*this, 0, 0);
    SetFrameSize(kWidth, kHeight);
    SetVisible(true);
    Invalidate();
    fWindow->Show();
  }
  fWindow->BringToFront();
}

void OSCConfigUI::Hide() {
  if (!fWindow) return;
  RemoveFromSuperView();
  RECT r{0, 0, 0, 0};
  if (GetWindowRect(fWindow->GetNativeWindow(), &r)) {
    try {
      Orvanta::Preference app(UString(u"App"));
      app.SetSInt32(UString(u"OSCConfigWindowTop"), static_cast<int32_t>(std::min(r.top, r.bottom)));
      app.SetSInt32(UString(u"OSCConfigWindowLeft"), static_cast<int32_t>(std::min(r.left, r.right)));
    } catch (...) {
      // A preference tree that cannot be written keeps the old position.
    }
  }
  fWindow.reset();
}

void OSCConfigUI::CloseWindow() {
  Hide();
  if (fOwner) fOwner->WindowClosed(nullptr);
}

bool OSCConfigUI::CanHandle(const Orvanta::CommandRecord& command) {
  return command.menuID == kCloseMenu && command.item == kCloseItem;
}

bool OSCConfigUI::HandleCommand(const Orvanta::CommandRecord& command) {
  if (!CanHandle(command)) return false;
  CloseWindow();
  return true;
}

void OSCConfigUI::CloseRequested(Orvanta::Window*) { CloseWindow(); }

void OSCConfigUI::Activated(Orvanta::Window*, bool active) {
  Orvanta::ChainOfCommand::Instance().SetTarget(this);
  if (fOwner) fOwner->WindowActivationChanged(nullptr, active);
}

void OSCConfigUI::SetPendingAction(int32_t action) {
  fPendingAction = action;
  SetInterval(0);
  Start(true);
}

void OSCConfigUI::TimerFired() {
  const int32_t action = fPendingAction;
  fPendingAction = kNoAction;
  Stop();
  if (action == kCloseWindow)
    Hide();
  else if (action == kRebuildList)
    UpdateClientList();
}

// ------------------------------------------------------------ the list

void OSCConfigUI::UpdateClientList() {
  fListView->fColumns.clear();
  fListView->fColumnWidths.clear();
  fListView->fRowHeights.clear();
  fGroups.clear();
  std::vector<OSCServerStatus> statuses;
  if (fOwner) fOwner->GetOSCServerStatuses(statuses);
  const std::vector<OSCService> services = BrowsedServices();

  OSCEndpoint local;
  if (!QRFX_GetHostByName(GetLocalHostName(), local)) local = OSCEndpoint();
  fHostLine->SetText(Localized("HOST") + UString(u":   ") + GetLocalHostName() + UString(u"   ") + FormatIPv4(local));
  fHostLine->FitToText();

  for (size_t g = 0; g < statuses.size(); ++g) {
    const OSCServerStatus& status = statuses[g];
    auto group = std::make_shared<OSCListItem>(this, this, this);
    fListView->SetCell(static_cast<uint32_t>(g), group, Rect{0, 0, 0, 0});
    fGroups.push_back(group.get());
    Device* device = status.controller ? status.controller->GetDevice() : nullptr;
    group->titleText->SetText(device ? device->DisplayName() : UString());
    group->portText->SetText(Localized("port") + UString(u" ") + Orvanta::IntToUString(int32_t(status.udpPort)));
    group->SetRowCount(static_cast<uint32_t>(status.clients.size()));
    for (const OSCClientInfo& client : status.clients) {
      OSCEndpoint endpoint;
      if (ParseEndpoint(client.name, "IP=", endpoint)) RememberManualEndpoint(endpoint);
    }
  }
  // The rows are filled once every manual endpoint of every device is known.
  const std::vector<MenuItemRecord> layoutItems = BuildLayoutMenuItems();
  for (size_t g = 0; g < statuses.size(); ++g) {
    const OSCServerStatus& status = statuses[g];
    OSCListItem* group = fGroups[g];
    for (size_t r = 0; r < status.clients.size() && r < group->rows.size(); ++r) {
      const OSCClientInfo& client = status.clients[r];
      OSCClientRow& row = *group->rows[r];
      std::vector<MenuItemRecord> items;
      for (size_t i = 0; i < services.size(); ++i)
        items.push_back(Record(services[i].name, services[i].name, int32_t(i), MenuItemRecord::kSelectable));
      if (!fManualEndpoints.empty()) {
        items.push_back(Separator());
        for (size_t i = 0; i < fManualEndpoints.size(); ++i) {
          const UString name = ManualName(fManualEndpoints[i]);
          items.push_back(Record(name, name, kManualEndpointTag + int32_t(i), MenuItemRecord::kSelectable));
        }
      }
      items.push_back(Separator());
      items.push_back(fEditItem);
      row.endpointMenu->SetMenuItemList(items);
      row.endpointMenu->fSelectedTag = -1;
      row.endpointMenu->SetSelectionByName(client.name);
      row.layoutMenu->SetMenuItemList(layoutItems);
      row.layoutMenu->fSelectedTag = -1;
      if (!client.layoutFile.IsEmpty())
        if (auto found = row.layoutMenu->FindItem(client.layoutFile.GetPath())) row.layoutMenu->fSelectedTag = found->fTag;
      if (!status.linkedClientName.IsEmpty() && client.name == status.linkedClientName)
        group->linkSet->Select(row.linkButton.get());
    }
  }
  fListView->ComputeColumnWidths();
  fListView->ComputeRowHeights();
  fListView->fDefaultRowHeight = 100;
  fListView->Layout();
  const float contentHeight = fListView->PreferredSize().height;
  const float visible = fScrollView->VisibleRect().height > 0 ? fScrollView->VisibleRect().height : 330;
  if (contentHeight > visible) {
    if (ScrollBar* bar = fScrollView->VerticalBar())
      bar->fMaximum = static_cast<uint32_t>(std::ceil((contentHeight - visible) / kScrollStep));
  }
  fListView->Invalidate();
  Invalidate();
}

std::vector<MenuItemRecord> OSCConfigUI::BuildLayoutMenuItems() {
  std::vector<MenuItemRecord> items;
  if (OSCLayoutDescriptionCache* cache = LayoutCache()) {
    const auto layouts = cache->GetLayouts();
    for (size_t i = 0; i < layouts.size(); ++i)
      items.push_back(Record(layouts[i].file.GetName() + UString(u" - ") + layouts[i].title, layouts[i].file.GetPath(),
                             int32_t(i), MenuItemRecord::kSelectable));
  }
  items.push_back(Separator());
  items.push_back(fAddItem);
  return items;
}

void OSCConfigUI::RememberManualEndpoint(const OSCEndpoint& endpoint) {
  if (std::find(fManualEndpoints.begin(), fManualEndpoints.end(), endpoint) == fManualEndpoints.end())
    fManualEndpoints.push_back(endpoint);
}

bool OSCConfigUI::Locate(const void* control, size_t& group, size_t& row, int& which) const {
  for (group = 0; group < fGroups.size(); ++group) {
    const OSCListItem* item = fGroups[group];
    if (control == item->plusButton.get() || control == item->linkSet.get()) {
      which = kPlus;
      row = 0;
      return true;
    }
    for (row = 0; row < item->rows.size(); ++row) {
      const OSCClientRow& r = *item->rows[row];
      if (control == r.endpointMenu.get()) which = kEndpoint;
      else if (control == r.layoutMenu.get()) which = kLayout;
      else if (control == r.syncButton.get()) which = kSync;
      else if (control == r.linkButton.get()) which = kLink;
      else if (control == r.minusButton.get()) which = kMinus;
      else continue;
      return true;
    }
  }
  return false;
}

bool OSCConfigUI::MatchingStatuses(std::vector<OSCServerStatus>& statuses) const {
  statuses.clear();
  if (fOwner) fOwner->GetOSCServerStatuses(statuses);
  if (statuses.size() != fGroups.size()) return false;
  for (size_t g = 0; g < statuses.size(); ++g)
    if (statuses[g].clients.size() != fGroups[g]->rows.size()) return false;
  return true;
}

bool OSCConfigUI::ButtonStateWillChange(ButtonView* button, int32_t newState, int) {
  // The plus, minus and synchronize buttons are momentary and act on release.
  if (newState != ButtonStateOff) return true;
  size_t g = 0, r = 0;
  int which = 0;
  if (!Locate(button, g, r, which)) return true;
  std::vector<OSCServerStatus> statuses;
  if (!MatchingStatuses(statuses)) return true;
  OSCServerStatus& status = statuses[g];
  if (which == kPlus) {
    if (!fGroups[g]->plusButton || button != fGroups[g]->plusButton.get()) return true;
    fEditGroup = status;
    ShowClientPopup(kAddClient);
    return true;
  }
  if (r >= status.clients.size() || !status.server) return true;
  const OSCClientInfo& client = status.clients[r];
  const OSCEndpoint endpoint{client.address, client.port};
  if (which == kMinus) {
    status.server->RemoveClient(endpoint, client.transportKind, client.name);
    SetPendingAction(kRebuildList);
  } else if (which == kSync) {
    if (OSCDevice* device = status.server->FindDevice(endpoint))
      if (OSCPage* page = device->GetCurrentPage()) device->RefreshPage(page);
  }
  return true;
}

bool OSCConfigUI::SelectionChanged(RadioSet* set, ButtonView* button, int32_t event, int) {
  // A link acts when the button settles: lit (1) or dark (0).
  if (event != ButtonStateOn && event != ButtonStateOff) return true;
  size_t g = 0, r = 0;
  int which = 0;
  if (!Locate(set, g, r, which)) return true;
  std::vector<OSCServerStatus> statuses;
  if (!MatchingStatuses(statuses) || !statuses[g].server) return true;
  OSCServerStatus& status = statuses[g];
  if (button && event == ButtonStateOn) {
    if (!Locate(button, g, r, which) || which != kLink || r >= status.clients.size()) return true;
    const OSCClientInfo& client = status.clients[r];
    status.server->SetLinkedClient(OSCEndpoint{client.address, client.port}, client.transportKind, client.name);
  } else if (!button && event == ButtonStateOff) {
    status.server->SetLinkedClient(OSCEndpoint{}, 1, UString());
  }
  return true;
}

void OSCConfigUI::ItemChosen(SimpleMenu* menu, const MenuItemRecord& item) {
  if (menu == fEndpointMenu.get()) {
    ShowManualFields(item == fManualItem);
    if (item == fManualItem) fHostField->BeginEditing();
    return;
  }
  if (menu == fLayoutMenu.get()) {
    if (!(item == fAddItem)) return;
    UString path;
    std::shared_ptr<Orvanta::Item> layout;
    const bool imported = ImportLayoutFile(path, layout);
    fLayoutMenu->SetMenuItemList(BuildLayoutMenuItems());
    if (imported)
      if (auto found = fLayoutMenu->FindItem(path)) fLayoutMenu->fSelectedTag = found->fTag;
    fLayoutMenu->Invalidate();
    SetPendingAction(kRebuildList);
    return;
  }
  size_t g = 0, r = 0;
  int which = 0;
  if (!Locate(menu, g, r, which)) return;
  std::vector<OSCServerStatus> statuses;
  if (!MatchingStatuses(statuses)) return;
  OSCServerStatus& status = statuses[g];
  if (r >= status.clients.size()) return;
  const OSCClientInfo client = status.clients[r];
  const OSCEndpoint old{client.address, client.port};
  if (which == kEndpoint) {
    if (item == fEditItem) {
      fEditGroup = status;
      fEditClient = client;
      ShowClientPopup(kEditClient);
      return;
    }
    OSCEndpoint endpoint;
    uint32_t kind = 1;
    UString name;
    if (!status.server || !ResolveEndpoint(item, endpoint, kind, name)) return;
    status.server->ChangeClientEndpoint(old, client.transportKind, client.name, endpoint, 1, name);
  } else if (which == kLayout) {
    if (!status.server) return;
    UString path;
    std::shared_ptr<Orvanta::Item> layout;
    const bool found = item == fAddItem ? ImportLayoutFile(path, layout) : ResolveLayout(item, path, layout);
    if (found)
      status.server->ChangeClientLayout(old, client.transportKind, client.name, Orvanta::FileSpecification(path),
                                        layout);
  }
}

void OSCConfigUI::ButtonClicked(OSButton* button, int) {
  if (button == fOKButton.get()) {
    SetPendingAction(kCloseWindow);
  } else if (button && button == fPopupOK.get()) {
    PopupOKPressed();
  } else if (button && button == fPopupCancel.get()) {
    ShowError(false);
    ClosePopupView();
  }
}

// ------------------------------------------------------------ the popup

void OSCConfigUI::BuildPopupControls() {
  fModalFader = std::make_unique<ModalFader>(this, 0.7f);
  fPopup = std::make_unique<OSCClientPopup>(this, this);
  OSCClientPopup& popup = *fPopup;
  fPopupTitle = Label(popup, 33, 29, 18, Color{1, 1, 1, 0.85f}, UString());
  fPopupTitle->SetFrameSize(320, 22);
  for (auto* menu : {&fEndpointMenu, &fLayoutMenu}) {
    *menu = std::make_unique<SimpleMenu>();
    (*menu)->fFontSize = 12;
    (*menu)->fTextColour = kWhite;
    (*menu)->SetClient(this);
  }
  fEndpointMenu->SetFrameSize(175, 21);
  popup.AddSubView(*fEndpointMenu, 40, 90);
  fEndpointMenu->SetVisible(true);
  fLayoutMenu->SetFrameSize(100, 21);
  popup.AddSubView(*fLayoutMenu, 240, 90);
  fLayoutMenu->SetVisible(true);
  for (auto* field : {&fHostField, &fPortField}) {
    *field = Orvanta::OSTextEdit::Create(this);
    (*field)->SetFont(0, 12);
    (*field)->SetAlignment(1);
    (*field)->SetTextColor(kWhite);
    (*field)->SetBackgroundColor(kFieldColour);
  }
  fHostField->SetFrameSize(175, 15);
  popup.AddSubView(*fHostField, 40, 140);
  fPortField->SetFrameSize(50, 15);
  popup.AddSubView(*fPortField, 240, 140);
  fErrorText = Label(popup, 50, 160, 12, kErrorColour, Localized("ImproperlyFormedIPAddress"));
  fErrorText->SetFrameSize(std::max(175.0f, fErrorText->GetFrameSize().width), 14);
  fErrorText->SetVisible(false);
  auto ok = std::make_unique<OSButtonPopupOK>();
  popup.AddSubView(*ok, 285, 177);
  ok->SetVisible(true);
  ok->SetClient(this);
  fPopupOK = std::move(ok);
  auto cancel = std::make_unique<OSButtonPopupCancel>();
  popup.AddSubView(*cancel, 222, 177);
  cancel->SetVisible(true);
  cancel->SetClient(this);
  fPopupCancel = std::move(cancel);
  fEndpointLabel = Label(popup, 40, 75, 11, kWhite, Localized("Endpoint") + UString(u":"));
  fLayoutLabel = Label(popup, 240, 75, 11, kWhite, Localized("LayoutSpecification") + UString(u":"));
  fHostLabel = Label(popup, 40, 125, 11, kWhite, Localized("IPAddress") + UString(u":"));
  fPortLabel = Label(popup, 240, 125, 11, kWhite, Localized("port") + UString(u":"));
  ShowManualFields(false);
}

std::vector<MenuItemRecord> OSCConfigUI::PopupEndpointItems(const std::vector<OSCService>& services) {
  std::vector<MenuItemRecord> items;
  for (size_t i = 0; i < services.size(); ++i)
    items.push_back(Record(services[i].name, services[i].name, int32_t(i), MenuItemRecord::kSelectable));
  items.push_back(Separator());
  items.push_back(fManualItem);
  if (!fManualEndpoints.empty()) {
    items.push_back(Separator());
    for (size_t i = 0; i < fManualEndpoints.size(); ++i) {
      const UString name = ManualName(fManualEndpoints[i]);
      items.push_back(Record(name, name, kManualEndpointTag + int32_t(i), MenuItemRecord::kSelectable));
    }
  }
  return items;
}

void OSCConfigUI::ShowManualFields(bool manual) {
  fManualShown = manual;
  for (Orvanta::View* view : {static_cast<Orvanta::View*>(fHostField.get()),
                              static_cast<Orvanta::View*>(fPortField.get()),
                              static_cast<Orvanta::View*>(fHostLabel.get()),
                              static_cast<Orvanta::View*>(fPortLabel.get())})
    if (view) view->SetVisible(manual);
}

void OSCConfigUI::ShowError(bool shown) {
  fErrorShown = shown;
  if (fErrorText) fErrorText->SetVisible(shown);
}

void OSCConfigUI::ShowClientPopup(int32_t mode) {
  fPopupMode = mode;
  if (!fPopup) BuildPopupControls();
  fPopupTitle->SetText(Localized(mode == kAddClient ? "AddOSCClient" : "EditOSCClient"));
  const std::vector<OSCService> services = BrowsedServices();
  fEndpointMenu->SetMenuItemList(PopupEndpointItems(services));
  fEndpointMenu->SelectFirstItem();
  fLayoutMenu->SetMenuItemList(BuildLayoutMenuItems());
  fLayoutMenu->SelectFirstItem();
  if (mode == kEditClient) {
    if (IsManualClientName(fEditClient.name)) {
      if (fEndpointMenu->FindMatchingItem(fManualItem)) fEndpointMenu->fSelectedTag = fManualItem.fTag;
      const OSCEndpoint endpoint{fEditClient.address, fEditClient.port};
      fHostField->SetText(FormatIPv4(endpoint));
      fPortField->SetText(FormatPort(endpoint));
    } else {
      fEndpointMenu->SetSelectionByName(fEditClient.name);
    }
    if (fEditClient.layout && !fEditClient.layoutFile.IsEmpty())
      if (auto found = fLayoutMenu->FindItem(fEditClient.layoutFile.GetPath())) fLayoutMenu->fSelectedTag = found->fTag;
  }
  MenuItemRecord selected = Invalid();
  fEndpointMenu->GetSelectedItem(selected);
  ShowManualFields(selected == fManualItem);
  fModalFader->Show();
  fPopup->mode = mode;
  fPopup->Show();
  fPopup->SetFocus(true);
  if (fManualShown) fHostField->BeginEditing();
}

void OSCConfigUI::PopupOKPressed() {
  OSCEndpoint endpoint;
  uint32_t kind = 1;
  UString name, path;
  std::shared_ptr<Orvanta::Item> layout;
  MenuItemRecord endpointItem, layoutItem;
  OSCServer* server = fEditGroup.server;
  // The device may have gone since the popup opened.
  std::vector<OSCServerStatus> statuses;
  if (fOwner) fOwner->GetOSCServerStatuses(statuses);
  const bool serverLives =
      server && std::any_of(statuses.begin(), statuses.end(), [&](const OSCServerStatus& s) { return s.server == server; });
  const bool ok = fEditGroup.controller && serverLives && fEndpointMenu->GetSelectedItem(endpointItem) &&
                  ResolveEndpoint(endpointItem, endpoint, kind, name) && fLayoutMenu->GetSelectedItem(layoutItem) &&
                  ResolveLayout(layoutItem, path, layout);
  if (!ok) {
    ShowError(true);
    return;
  }
  const Orvanta::FileSpecification file(path);
  if (fPopupMode == kAddClient) {
    server->AddClientWithLayout(endpoint, 1, name, file, layout);
  } else if (fPopupMode == kEditClient) {
    server->EditClient(OSCEndpoint{fEditClient.address, fEditClient.port}, fEditClient.transportKind, fEditClient.name,
                       endpoint, 1, name, file, layout);
  }
  UpdateClientList();
  ShowError(false);
  ClosePopupView();
}

void OSCConfigUI::ClosePopupView() {
  if (fModalFader) fModalFader->Hide();
  if (fPopup) ClosePopup(*fPopup);
  fPopupMode = kNoPopup;
}

void OSCConfigUI::PopupClosed(PopupWindow* popup, bool cancelled) {
  if (!fPopup || popup != static_cast<PopupWindow*>(fPopup.get()) || fPopupMode == kNoPopup) return;
  ButtonClicked(cancelled ? fPopupCancel.get() : fPopupOK.get(), 0);
}

bool OSCConfigUI::AcceptInput(Orvanta::OSTextEdit* field, const UString& text, int, char keyCode) {
  if (field != fHostField.get() && field != fPortField.get()) return true;
  switch (static_cast<unsigned char>(keyCode)) {
    case 1:
    case 4:
    case 8:
    case 28:
    case 29:
    case 30:
    case 31:
    case 127:
      return true;
    case 9:
      (field == fHostField.get() ? fPortField : fHostField)->BeginEditing();
      return false;
    case 13:
      ButtonClicked(fPopupOK.get(), 0);
      return true;
    case 27:
      ButtonClicked(fPopupCancel.get(), 0);
      return true;
    default:
      break;
  }
  for (size_t i = 0; i < text.Length(); ++i) {
    const char16_t c = text.CStr()[i];
    if (IsDigit(c)) continue;
    if (c == u'.' && field == fHostField.get()) continue;
    return false;
  }
  return true;
}

bool OSCConfigUI::ResolveEndpoint(const MenuItemRecord& item, OSCEndpoint& endpoint, uint32_t& transportKind,
                                  UString& name) {
  transportKind = 1;
  if (item == fManualItem) {
    if (!fHostField || !fPortField) return false;
    OSCEndpoint typed;
    if (!ParseEndpoint(fHostField->GetText() + UString(u":") + fPortField->GetText(), "", typed)) return false;
    RememberManualEndpoint(typed);
    endpoint = typed;
    name = ManualName(typed);
    return true;
  }
  OSCEndpoint typed;
  if (ParseEndpoint(item.fText, "IP=", typed)) {
    endpoint = typed;
    name = ManualName(typed);
    return true;
  }
  const std::vector<OSCService> services = BrowsedServices();
  if (item.fTag < 0 || static_cast<size_t>(item.fTag) >= services.size()) return false;
  const OSCService& service = services[static_cast<size_t>(item.fTag)];
  endpoint = OSCEndpoint{service.address, service.port};
  name = service.name;
  return true;
}

bool OSCConfigUI::ResolveLayout(const MenuItemRecord& item, UString& path, std::shared_ptr<Orvanta::Item>& layout) {
  OSCLayoutDescriptionCache* cache = LayoutCache();
  if (!cache || item.fKind != MenuItemRecord::kSelectable) return false;
  if (!cache->FindLayout(Orvanta::FileSpecification(item.fKey), layout)) return false;
  path = item.fKey;
  return true;
}

bool OSCConfigUI::ImportLayoutFile(UString& path, std::shared_ptr<Orvanta::Item>& layout) {
  OSCLayoutDescriptionCache* cache = LayoutCache();
  if (!cache) return false;
  try {
    Orvanta::FileSpecification chosen;
    std::unique_ptr<std::ifstream> stream =
        Orvanta::ShowOpenFileDialog({Orvanta::FileType{0, UString(u"layout_description")}}, chosen);
    if (!stream || !stream->is_open() || !*stream) return false;
    // Only a document that reads as a layout is brought into the folder.
    std::shared_ptr<Orvanta::ContainerItem> document = Orvanta::ReadItemStream(stream.get());
    if (!document) return false;
    const Orvanta::FileSpecification copy = chosen.CopyTo(cache->GetUserFolder());
    if (copy.IsEmpty()) return false;
    path = copy.GetPath();
    layout = document;
    cache->Rescan();
    SetPendingAction(kRebuildList);
    return true;
  } catch (...) {
    // A file that does not read (the item parser throws its own errors) is
    // not imported.
    return false;
  }
}

// ------------------------------------------------------------ drawing

void OSCConfigUI::Draw(Orvanta::DrawingContext& context) {
  context.FillRect(GetBounds(), Color{0.85f, 0.85f, 0.85f, 1.0f});
  const Rect scroll = fScrollView->GetFrame();
  Orvanta::Path path;
  const struct {
    TextView* header;
    float x;
  } guides[] = {{fLinkHeader.get(), 180.5f}, {fSyncHeader.get(), 541.5f}};
  for (const auto& guide : guides) {
    const Rect r = guide.header->GetFrame();
    const float y = r.y + r.height - 1.5f;
    path.MoveTo(Point{r.x, y});
    path.LineTo(Point{r.x + r.width, y});
    path.MoveTo(Point{guide.x, y});
    path.LineTo(Point{guide.x, scroll.y});
  }
  context.StrokePath(path, kWhite, 1);
  context.FrameRect(Rect{scroll.x - 0.5f, scroll.y - 0.5f, scroll.width + 1, scroll.height + 1}, kBlack, 1);
}

// The OSC view of zarn-console-bench: the OSC configuration window for the
// bench's interface, whose OSC server (its network not started, so nothing
// is announced) serves two clients typed by hand and one named after a
// service, one of them linked; closing the window ends the bench.
#include <cstdio>
#include <memory>
#include <vector>

#include "mixer/app/DeviceControllerClient.h"
#include "mixer/controls/testing/ConsoleBench.h"
#include "mixer/osc/DeviceListManagerClient.h"
#include "mixer/osc/OSCServer.h"
#include "mixer/osc/OSCServerStatus.h"
#include "mixer/controls/views/ButtonView.h"
#include "mixer/controls/views/PopupMenus.h"
#include "mixer/osc/ui/OSCButtons.h"
#include "mixer/osc/ui/OSCConfigUI.h"
#include "mixer/osc/ui/OSCListView.h"
#include "platform/ui/messages.h"

namespace {

// The bench's device list: one controller, one server, one window.
class BenchOSCList : public Orvanta::View, public DeviceListManagerClient, public DeviceControllerClient {
 public:
  explicit BenchOSCList(Device* device) : fDevice(device), fServer(this) {
    fServer.SetDevice(device);
    fServer.AddClient({0x7F000002, 9000}, 1, UString(u"IP=127.0.0.2:9000"));
    fServer.AddClient({0x7F000003, 8000}, 1, UString(u"Pad (TouchOSC)"));
    fServer.AddClient({0x7F000004, 9001}, 1, UString(u"IP=127.0.0.4:9001"));
    fServer.SetLinkedClient({0x7F000003, 8000}, 1, UString(u"Pad (TouchOSC)"));
    fWindow = std::make_unique<OSCConfigUI>(this, nullptr, [] {
      return std::vector<OSCService>{OSCService{UString(u"Pad (TouchOSC)"), UString(u"pad.local"), 0x7F000003, 8000, 1}};
    });
    fWindow->Show();
    Describe();
  }
  ~BenchOSCList() override { fWindow.reset(); }

  // DeviceListManagerClient.
  void DetachOSCClient(const OSCEndpoint&, uint32_t, const UString&, DeviceControllerClient*) override {}
  void GetOSCServerStatuses(std::vector<OSCServerStatus>& statuses) override {
    statuses.clear();
    OSCServerStatus status;
    fServer.GetStatus(status);
    status.controller = this;
    statuses.push_back(status);
  }
  void WindowClosed(DeviceControllerClient*) override { PostQuitMessage(0); }
  // DeviceControllerClient.
  Device* GetDevice() override { return fDevice; }
  void RefreshFromDevice() override {}

  // What the window lists, one line a client: its endpoint as the row's
  // menu shows it and whether its link button is lit (the check of this
  // view reads these lines).
  void Describe() {
    for (OSCListItem* group : fWindow->Groups()) {
      std::printf("osc group: %zu clients\n", group->rows.size());
      for (const auto& row : group->rows) {
        MenuItemRecord selected;
        const bool named = row->endpointMenu && row->endpointMenu->GetSelectedItem(selected);
        const bool linked = row->linkButton && row->linkButton->GetState() == ButtonStateOn;
        std::printf("osc client \"%s\"%s\n", named ? selected.fText.ToUTF8().c_str() : "?", linked ? " linked" : "");
      }
    }
    std::fflush(stdout);
  }

  Device* fDevice;
  OSCServer fServer;
  std::unique_ptr<OSCConfigUI> fWindow;
};

}  // namespace

void BuildOSCConfiguration(ConsoleBench& bench) {
  if (!bench.HasDevice()) return;
  bench.Add(std::make_unique<BenchOSCList>(&bench.GetDevice()), 0, 0);
}

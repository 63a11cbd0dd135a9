// OSC layout descriptions as a user may drop them into the layout folder:
// any item file is read, and whatever it holds, a client made with it
// reads it into pages whose names are their keys and whose tables follow
// from the layout alone: giving the client the same layout again yields
// the same pages, counts, bindings, addresses and widgets.
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/items/ContainerItem.h"
#include "framework/items/ItemFile.h"
#include "framework/items/Preference.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzSupport.h"
#include "mixer/osc/OSCDevice_XML.h"
#include "mixer/osc/OSCPage.h"
#include "mixer/osc/OSCServer.h"
#include "mixer/osc/OSC_NetworkManager.h"
#include "mixer/osc/tests/OSCTestSupport.h"

namespace {

// A console of 16 input, 4 mix and 8 output strips with its server, made
// once: every input gets a client of its own on it.
struct Console {
  Console() : core(&log), device(u"uid-fuzz", 16, 4, 8) {
    core.Lay(16, 8);
    device.SetCoreDevice(&core);
    device.ForAllValues(Device::kAttachCoreDevice);
    server.SetDevice(&device);
    server.GetNetwork()->Start(&server, &device);
    device.SetOSCServer(&server);
  }
  fuzz::FreshMachineRoot root;
  osctest::TestRegistrar registrar;
  osctest::LoopbackReceiver inbox;
  model_test::CallLog log;
  model_test::RecordingCoreDevice core;
  osctest::OSCTestDevice device;
  OSCServer server;
};

Console& TheConsole() {
  static Console console;
  return console;
}

// What a client's reading of its layout produced, page by page.
std::string Summary(const OSCDevice& client) {
  std::ostringstream out;
  for (const auto& [name, page] : client.GetPages()) {
    FUZZ_CHECK(page != nullptr);
    FUZZ_CHECK(page->GetName() == name);
    out << "page " << name.Units().size() << ':' << std::string(name.Units().begin(), name.Units().end()) << ' '
        << page->fVisibleInputs << ' ' << page->fVisibleBusses << ' ' << page->fVisibleBusInputs << ' '
        << page->fVisibleOutputs << " widgets " << page->fWidgets.size() << " pre "
        << page->fPreprocessingWidgets.size() << " mux " << page->fMultiplexors.size() << " blank "
        << page->fBlankMessages.size() << '\n';
    for (const auto& [id, bindings] : page->fBindings) out << " bind " << id << 'x' << bindings.size() << '\n';
    for (const auto& [id, radio] : page->fRadioSets) out << " radio " << id << 'x' << radio.size() << '\n';
    for (const auto& [url, id] : page->fUrlMap)
      out << " url " << std::string(url.Units().begin(), url.Units().end()) << '=' << id << '\n';
  }
  return out.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Console& console = TheConsole();
  std::istringstream stream(std::string(reinterpret_cast<const char*>(data), size));
  std::shared_ptr<Orvanta::ContainerItem> root;
  try {
    root = Orvanta::ReadItemStream(&stream);
  } catch (int) {
    return 0;  // not an item file (the item_files target checks the refusal)
  }
  if (!root) return 0;
  const Orvanta::FileSpecification file(UString(u"C:\\layouts\\fuzz.layout_description"));
  auto* client = new OSCDevice_XML(&console.server, console.server.GetNetwork(), console.inbox.Endpoint(),
                                   UString(u"fuzz"), file, root);
  console.server.AdoptClient(client);
  const std::string first = Summary(*client);
  const bool taken = client->ChangeLayout(file, root);
  const std::string second = Summary(*client);
  if (taken) FUZZ_CHECK(first == second);
  console.server.ReleaseClient(client);
  delete client;
  Orvanta::Preference::ForgetTree();
  return 0;
}

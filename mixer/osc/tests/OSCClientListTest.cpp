#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/items/Preference.h"
#include "mixer/osc/DeviceListManagerClient.h"
#include "mixer/osc/OSCClientNameList.h"
#include "mixer/osc/OSCDevice.h"
#include "mixer/osc/OSCEndpointText.h"
#include "mixer/osc/OSCServer.h"
#include "mixer/osc/OSCServerStatus.h"
#include "mixer/osc/OSCService.h"
#include "mixer/osc/OSCText.h"
#include "mixer/osc/tests/OSCTestSupport.h"

namespace {

using osctest::OSCTestDevice;

UString U(const char* text) { return UString(text, UString::kASCII); }
std::string B(const UString& text) { return OSCTo7Bit(text); }

std::vector<std::string> Names(const OSCClientNameList& list) {
  std::vector<std::string> out;
  for (const UString& name : list.Names()) out.push_back(B(name));
  return out;
}

std::vector<std::string> ClientNames(const OSCServer& server) {
  std::vector<std::string> out;
  for (OSCDevice* device : server.GetClients()) out.push_back(B(device->GetName()));
  return out;
}

// The saved form, read back as the framework stores it.
std::vector<std::string> SavedNames(const UString& group) {
  Orvanta::Preference preference(group);
  int32_t count = -1;
  std::vector<std::string> out;
  if (!preference.GetSInt32(U("numElements"), count)) return {"<no count>"};
  for (int i = 0; i < count; ++i) {
    UString name;
    out.push_back(preference.GetUString(U(std::to_string(i).c_str()), name) ? B(name) : "<missing>");
  }
  return out;
}

void SaveRaw(const UString& group, int32_t count, const std::vector<std::pair<int, const char*>>& items) {
  Orvanta::Preference preference(group);
  preference.SetSInt32(U("numElements"), count);
  for (const auto& [index, name] : items) preference.SetUString(U(std::to_string(index).c_str()), U(name));
}

TEST(ClientNameList, SortedByCodeUnitWithoutDuplicates) {
  OSCClientNameList list;
  for (const char* name : {"Pad", "IP=10.0.0.3:8000", "Pa", "pad", "IP=10.0.0.2:9000", "Pad"}) list.Add(U(name));
  EXPECT_EQ(Names(list), (std::vector<std::string>{"IP=10.0.0.2:9000", "IP=10.0.0.3:8000", "Pa", "Pad", "pad"}));
  list.Remove(U("nothing"));
  list.Remove(U("Pa"));
  EXPECT_EQ(Names(list), (std::vector<std::string>{"IP=10.0.0.2:9000", "IP=10.0.0.3:8000", "Pad", "pad"}));
}

TEST(ClientNameList, LoadStopsAtTheFirstMissingItem) {
  const UString group(u"uid-missing_OSCClients");
  SaveRaw(group, 3, {{0, "Zed"}, {2, "Alpha"}});
  OSCClientNameList list;
  list.Load(group);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"Zed"}));
}

TEST(ClientNameList, LoadSortsAndSaveLeavesLongerOldKeys) {
  const UString group(u"uid-sorted_OSCClients");
  SaveRaw(group, 4, {{0, "b"}, {1, "a"}, {2, "b"}, {3, "c"}});
  OSCClientNameList list;
  list.Load(group);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"a", "b", "c"}));
  list.Remove(U("c"));
  list.Save(group);
  EXPECT_EQ(SavedNames(group), (std::vector<std::string>{"a", "b"}));
  Orvanta::Preference preference(group);
  UString stale;
  ASSERT_TRUE(preference.GetUString(U("3"), stale));  // left, never read back
  EXPECT_EQ(B(stale), "c");
}

TEST(EndpointText, FormatsAndParses) {
  EXPECT_EQ(B(FormatEndpoint({0x0A000002, 9000})), "10.0.0.2:9000");
  EXPECT_EQ(B(FormatEndpoint({OSCEndpoint::kNone, 8000})), "<any>:8000");
  EXPECT_EQ(B(FormatEndpoint({0x0A000002, OSCEndpoint::kNone})), "10.0.0.2:<any>");
  EXPECT_EQ(B(FormatEndpoint({})), "<any>:<any>");
  EXPECT_EQ(B(FormatIPv4({0xC0A80101, 1})), "192.168.1.1");
  EXPECT_EQ(B(FormatIPv4({})), "<any>");
  EXPECT_EQ(B(FormatPort({1, 8000})), "8000");

  OSCEndpoint endpoint{1, 2};
  EXPECT_FALSE(ParseEndpoint(U("IP=10.0.0.2"), "IP=", endpoint));
  EXPECT_EQ(endpoint, (OSCEndpoint{1, 2}));  // untouched
  EXPECT_TRUE(HasManualAddressPrefix(U("IP=10.0.0.2")));
  EXPECT_FALSE(IsManualClientName(U("IP=10.0.0.2")));
  EXPECT_TRUE(ParseEndpoint(U("IP=10.0.0.2:9000"), "IP=", endpoint));
  EXPECT_EQ(endpoint, (OSCEndpoint{0x0A000002, 9000}));
  EXPECT_TRUE(IsManualClientName(U("IP=10.0.0.2:9000")));
  EXPECT_FALSE(HasManualAddressPrefix(U("Pad (TouchOSC)")));
  EXPECT_TRUE(QRFX_GetHostByName(U("127.0.0.1"), endpoint));
  EXPECT_EQ(endpoint.address, osctest::kLoopback);
}

class RecordingManager : public DeviceListManagerClient {
 public:
  void DetachOSCClient(const OSCEndpoint& endpoint, uint32_t kind, const UString& name,
                       DeviceControllerClient*) override {
    fDetached.push_back(B(FormatEndpoint(endpoint)) + " " + std::to_string(kind) + " " + B(name));
    for (OSCServer* other : fOthers) other->RemoveClient(endpoint, kind, name);
  }
  std::vector<std::string> fDetached;
  std::vector<OSCServer*> fOthers;
};

class ClientList : public ::testing::Test {
 protected:
  explicit ClientList(const char16_t* uid = u"uid-list") : fDevice(uid) { fServer.SetDevice(&fDevice); }
  UString Group() const { return fDevice.GetUID() + U("_OSCClients"); }

  OSCTestDevice fDevice;
  OSCServer fServer;
};

TEST_F(ClientList, SavedManualNamesBecomeClientsAtLoadAndBrowsedOnesComeAndGo) {
  SaveRaw(Group(), 3, {{0, "IP=10.0.0.2:9000"}, {1, "Pad (TouchOSC)"}, {2, "IP=10.0.0.3:8000"}});
  fServer.LoadClientList();
  EXPECT_EQ(Names(fServer.GetNames()),
            (std::vector<std::string>{"IP=10.0.0.2:9000", "IP=10.0.0.3:8000", "Pad (TouchOSC)"}));
  EXPECT_EQ(ClientNames(fServer), (std::vector<std::string>{"IP=10.0.0.2:9000", "IP=10.0.0.3:8000"}));
  ASSERT_NE(fServer.FindDevice({0x0A000003, 8000}), nullptr);
  EXPECT_EQ(fServer.FindDevice({0x0A000003, 8001}), nullptr);

  RecordingManager manager;
  fServer.SetDeviceListManager(&manager);
  OSCService pad{U("Pad (TouchOSC)"), U("pad.local"), 0x0A000009, 9000, 1};
  OSCService stranger{U("Other"), U("o.local"), 0x0A00000A, 9000, 2};
  fServer.SyncWithServices({stranger, pad});
  EXPECT_EQ(ClientNames(fServer),
            (std::vector<std::string>{"IP=10.0.0.2:9000", "IP=10.0.0.3:8000", "Pad (TouchOSC)"}));
  EXPECT_EQ(manager.fDetached, (std::vector<std::string>{"10.0.0.9:9000 1 Pad (TouchOSC)"}));
  fServer.SyncWithServices({stranger, pad});  // already present: nothing new
  EXPECT_EQ(fServer.GetClients().size(), 3u);

  fServer.SyncWithServices({});
  EXPECT_EQ(ClientNames(fServer), (std::vector<std::string>{"IP=10.0.0.2:9000", "IP=10.0.0.3:8000"}));
  EXPECT_EQ(SavedNames(Group()),
            (std::vector<std::string>{"IP=10.0.0.2:9000", "IP=10.0.0.3:8000", "Pad (TouchOSC)"}));
}

TEST_F(ClientList, RemovingAnUnsavedClientKeepsTheOtherNames) {
  fServer.AddClient({0x0A000002, 9000}, 1, U("IP=10.0.0.2:9000"));
  fServer.AddClient({0x0A000004, 7000}, 1, U("Tablet"));
  fServer.RemoveClient({0x0A000005, 1}, 1, U("Never saved"));
  EXPECT_EQ(SavedNames(Group()), (std::vector<std::string>{"IP=10.0.0.2:9000", "Tablet"}));
  EXPECT_EQ(fServer.GetClients().size(), 2u);
  fServer.RemoveClient({0x0A000004, 7000}, 1, U("Tablet"));
  EXPECT_EQ(SavedNames(Group()), (std::vector<std::string>{"IP=10.0.0.2:9000"}));
  EXPECT_EQ(ClientNames(fServer), (std::vector<std::string>{"IP=10.0.0.2:9000"}));
}

TEST_F(ClientList, ChangeEndpointAndLinkNeedAFullMatch) {
  fServer.AddClient({0x0A000002, 9000}, 1, U("IP=10.0.0.2:9000"));
  fServer.AddClient({0x0A000004, 7000}, 1, U("Tablet"));
  // wrong name: nothing changes
  fServer.ChangeClientEndpoint({0x0A000004, 7000}, 1, U("Tablet2"), {0x0A000006, 1}, 1, U("X"));
  EXPECT_EQ(ClientNames(fServer), (std::vector<std::string>{"IP=10.0.0.2:9000", "Tablet"}));
  fServer.ChangeClientEndpoint({0x0A000004, 7000}, 1, U("Tablet"), {0x0A000006, 7001}, 1, U("IP=10.0.0.6:7001"));
  EXPECT_EQ(SavedNames(Group()), (std::vector<std::string>{"IP=10.0.0.2:9000", "IP=10.0.0.6:7001"}));
  ASSERT_NE(fServer.FindDevice({0x0A000006, 7001}), nullptr);

  fServer.SetLinkedClient({0x0A000006, 7001}, 1, U("IP=10.0.0.6:7001"));
  OSCServerStatus status;
  fServer.GetStatus(status);
  ASSERT_EQ(status.clients.size(), 2u);
  EXPECT_EQ(status.clients[1].address, 0x0A000006u);
  EXPECT_EQ(status.clients[1].port, 7001u);
  EXPECT_EQ(status.clients[1].transportKind, 1u);
  EXPECT_EQ(B(status.linkedClientName), "IP=10.0.0.6:7001");
  EXPECT_EQ(status.udpPort, 0u);  // not started
  fServer.SetLinkedClient({0x0A000006, 7001}, 1, U("wrong"));
  fServer.GetStatus(status);
  EXPECT_TRUE(status.linkedClientName.IsEmpty());
}

TEST(ClientListAcrossInterfaces, ABrowsedClientLeavesTheOtherInterface) {
  OSCTestDevice deviceA(u"uid-a"), deviceB(u"uid-b");
  OSCServer a, b;
  a.SetDevice(&deviceA);
  b.SetDevice(&deviceB);
  RecordingManager manager;
  manager.fOthers = {&b};
  a.SetDeviceListManager(&manager);
  b.AddClient({0x0A000009, 9000}, 1, U("Pad"));
  a.AddClient({0x0A000001, 1}, 1, U("Pad"));  // the saved name on A
  a.RemoveClient({0x0A000001, 1}, 1, U("other"));
  ASSERT_EQ(a.GetClients().size(), 0u);
  a.SyncWithServices({OSCService{U("Pad"), U("pad"), 0x0A000009, 9000, 1}});
  EXPECT_EQ(ClientNames(a), (std::vector<std::string>{"Pad"}));
  EXPECT_TRUE(b.GetClients().empty());
  EXPECT_TRUE(b.GetNames().Names().empty());
}

TEST(ClientListLifetime, TheServerSavesItsListWhenDestroyed) {
  OSCTestDevice device(u"uid-life");
  {
    OSCServer server;
    server.SetDevice(&device);
    server.AddClient({0x0A000002, 9000}, 1, U("IP=10.0.0.2:9000"));
  }
  Orvanta::Preference::ForgetTree();  // as at the next program start
  OSCServer server;
  server.SetDevice(&device);
  server.LoadClientList();
  EXPECT_EQ(ClientNames(server), (std::vector<std::string>{"IP=10.0.0.2:9000"}));
}

}  // namespace

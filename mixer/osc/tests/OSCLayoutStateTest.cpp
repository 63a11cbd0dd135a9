#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "mixer/osc/OSCDevice_XML.h"
#include "mixer/osc/OSCLayoutDescriptionCache.h"
#include "mixer/osc/OSCPage_XML.h"
#include "mixer/osc/tests/OSCLayoutTestSupport.h"
#include "platform/win32/files.h"

namespace {

using layouttest::B;
using layouttest::U;
using Orvanta::FileSpecification;

// A console whose layout cache holds the basic fixture in its program
// folder.
class LayoutState : public layouttest::LayoutFixture {
 protected:
  LayoutState()
      : fApplication(UString(u"C:\\Program\\Layouts")),
        fCache(fApplication, FileSpecification(UString(u"C:\\User\\Layouts"))) {
    std::filesystem::create_directories(platform::HostPathUtf8(fApplication.GetNarrowPath()));
    fFile = FileSpecification(fApplication, U("basic.layout_description"));
    std::filesystem::copy_file(layouttest::FixturePath("basic.layout_description"),
                               platform::HostPathUtf8(fFile.GetNarrowPath()));
    fCache.Rescan();
    OSCLayoutDescriptionCache::Install(&fCache);
  }
  ~LayoutState() override { OSCLayoutDescriptionCache::Install(nullptr); }

  std::unique_ptr<OSCDevice_XML> WithLayout(const char* name = "tablet") {
    std::shared_ptr<Orvanta::Item> layout;
    EXPECT_TRUE(fCache.FindLayout(fFile, layout));
    return std::make_unique<OSCDevice_XML>(&fServer, fServer.GetNetwork(), fInbox.Endpoint(), U(name), fFile,
                                           layout);
  }
  std::unique_ptr<OSCDevice_XML> Stored(const char* name = "tablet") {
    return std::make_unique<OSCDevice_XML>(&fServer, fServer.GetNetwork(), fInbox.Endpoint(), U(name));
  }
  UString Group(const char* name = "tablet") { return fDevice.GetUID() + U("_") + U(name); }

  FileSpecification fApplication;
  FileSpecification fFile;
  OSCLayoutDescriptionCache fCache;
};

TEST_F(LayoutState, ARecreatedClientRestoresItsLayoutWindowsFlipsPageAndLink) {
  {
    auto client = WithLayout();
    client->fDeviceInputOffset = 3;
    client->fDeviceOutputOffset = 2;
    client->fDeviceBusInputOffset = 1;
    client->fDeviceBusOffset = 4;
    client->fDeviceFlip = true;
    client->SetLinked(true);
    OSCPage* first = client->FindPage(U("/1"));
    first->fInputOffset = 5;
    first->fBusOffset = 6;
    first->fBusInputOffset = 7;
    first->fOutputOffset = 8;
    first->fFlip = true;
    client->SetCurrentPage(client->FindPage(U("/2")));
    Drain();
  }
  // Removing the client cleared its controls.
  const auto cleared = Drain();
  EXPECT_NE(Find(cleared, "/1/fader2"), nullptr);
  EXPECT_NE(Find(cleared, "/1/label"), nullptr);
  {
    Orvanta::Preference group(Group());
    UString key;
    ASSERT_TRUE(group.GetUString(U("OSCLayoutDescriptionFilename"), key));
    EXPECT_EQ(B(key), "[Application]/basic.layout_description");
  }
  Orvanta::Preference::ForgetTree();  // as at the next program start (the file was written)

  auto again = Stored();
  ASSERT_EQ(again->GetPages().size(), 2u);
  EXPECT_EQ(B(again->CurrentPageName()), "/2");
  EXPECT_EQ(again->fDeviceInputOffset, 3);
  EXPECT_EQ(again->fDeviceOutputOffset, 2);
  EXPECT_EQ(again->fDeviceBusInputOffset, 1);
  EXPECT_EQ(again->fDeviceBusOffset, 4);
  EXPECT_TRUE(again->fDeviceFlip);
  EXPECT_TRUE(again->IsLinked());
  OSCPage* first = again->FindPage(U("/1"));
  EXPECT_EQ(first->fInputOffset, 5);
  EXPECT_EQ(first->fBusOffset, 6);
  EXPECT_EQ(first->fBusInputOffset, 7);
  EXPECT_EQ(first->fOutputOffset, 8);
  EXPECT_TRUE(first->fFlip);
  const auto sent = Drain();
  EXPECT_NE(Find(sent, "/2"), nullptr);
  const osctest::Message* dflip = Find(sent, "/Dflip");
  ASSERT_NE(dflip, nullptr);
  EXPECT_FLOAT_EQ(dflip->value, 1.0f);
}

TEST_F(LayoutState, AStoredPageThatIsGoneSelectsTheFirstPage) {
  {
    Orvanta::Preference group(Group());
    group.SetUString(U("OSCLayoutDescriptionFilename"), U("[Application]/basic.layout_description"));
    group.SetUString(U("OSCCurrentPage"), U("/gone"));
  }
  auto client = Stored();
  EXPECT_EQ(B(client->CurrentPageName()), "/1");
  EXPECT_NE(Find(Drain(), "/1"), nullptr);
}

TEST_F(LayoutState, AStoredLayoutTheCacheDoesNotKnowGivesNoPages) {
  {
    Orvanta::Preference group(Group());
    group.SetUString(U("OSCLayoutDescriptionFilename"), U("[User]/missing.layout_description"));
  }
  auto client = Stored();
  EXPECT_TRUE(client->GetPages().empty());
  EXPECT_TRUE(client->CurrentPageName().IsEmpty());
}

TEST_F(LayoutState, UnlinkingClearsTheFollowedNameAndAnAbsentClientKeepsIt) {
  auto follows = [&] {
    Orvanta::Preference deviceGroup(fDevice.GetUID());
    UString name;
    EXPECT_TRUE(deviceGroup.GetUString(U("OSCApplicationFollowsDevName"), name));
    return B(name);
  };
  {
    Orvanta::Preference deviceGroup(fDevice.GetUID());
    deviceGroup.SetUString(U("OSCApplicationFollowsDevName"), U("phone"));
  }
  {
    auto client = WithLayout("tablet");
    EXPECT_FALSE(client->IsLinked());
  }
  EXPECT_EQ(follows(), "phone");  // "phone" is only absent this run
  {
    auto phone = WithLayout("phone");
    ASSERT_TRUE(phone->IsLinked());
    phone->SetLinked(false);
  }
  EXPECT_EQ(follows(), "");
  EXPECT_FALSE(WithLayout("phone")->IsLinked());  // the unlink holds at the next start

  // Unlinking every client of the server clears it as well.
  {
    Orvanta::Preference deviceGroup(fDevice.GetUID());
    deviceGroup.SetUString(U("OSCApplicationFollowsDevName"), U("phone"));
  }
  fServer.SetLinkedClient({OSCEndpoint::kNone, OSCEndpoint::kNone}, 1, UString());
  EXPECT_EQ(follows(), "");
}

TEST_F(LayoutState, RefreshingAPageWithoutBindingsStillSendsFlipsAndTheVersion) {
  auto client = WithLayout();
  Drain();
  OSCPage* empty = client->FindPage(U("/2"));
  ASSERT_TRUE(empty->fBindings.empty());
  client->RefreshPage(empty);
  const auto sent = Drain();
  ASSERT_NE(Find(sent, "/flip"), nullptr);
  ASSERT_NE(Find(sent, "/Dflip"), nullptr);
  const osctest::Message* api = Find(sent, "/QuorlaOSCAPI");
  ASSERT_NE(api, nullptr);
  EXPECT_EQ(api->text, "1.0");
}

TEST_F(LayoutState, AMovedWindowReReadsThePageWithTheNewStrips) {
  auto client = WithLayout();
  OSCPage* first = client->FindPage(U("/1"));
  const size_t bindings = first->fBindings.size();
  const size_t blanks = first->fBlankMessages.size();
  first->fInputOffset = 1;
  first->StripsChanged();
  // The tables are rebuilt, not appended to.
  EXPECT_EQ(first->fBindings.size(), bindings);
  EXPECT_EQ(first->fBlankMessages.size(), blanks);
  EXPECT_EQ(first->fWidgets.size(), 3u);
  EXPECT_EQ(first->fRadioSets.size(), 1u);
}

TEST_F(LayoutState, TheClientListGivesClientsTheirLayouts) {
  std::shared_ptr<Orvanta::Item> layout;
  ASSERT_TRUE(fCache.FindLayout(fFile, layout));
  fServer.AddClientWithLayout(fInbox.Endpoint(), OSCDevice::kUDPTransport, U("pad"), fFile, layout);
  ASSERT_EQ(fServer.GetClients().size(), 1u);
  OSCDevice* client = fServer.GetClients()[0];
  EXPECT_EQ(client->GetPages().size(), 2u);
  Drain();

  // A document that is no layout leaves the client as it was, sending nothing.
  auto almost = layouttest::ReadFixture("not_a_layout.layout_description");
  fServer.ChangeClientLayout(fInbox.Endpoint(), OSCDevice::kUDPTransport, U("pad"), fFile, almost);
  EXPECT_EQ(client->GetPages().size(), 2u);
  EXPECT_EQ(client->GetLayout(), layout);
  EXPECT_TRUE(Drain().empty());

  auto other = layouttest::ReadFixture("multiplexor.layout_description");
  const FileSpecification otherFile(fApplication, U("m.layout_description"));
  fServer.EditClient(fInbox.Endpoint(), OSCDevice::kUDPTransport, U("pad"), fInbox.Endpoint(),
                     OSCDevice::kUDPTransport, U("pad 2"), otherFile, other);
  EXPECT_EQ(B(client->GetName()), "pad 2");
  EXPECT_EQ(B(client->CurrentPageName()), "/m");
  const auto sent = Drain();
  EXPECT_NE(Find(sent, "/1/fader2"), nullptr);  // the old layout's controls were cleared
  EXPECT_NE(Find(sent, "/m"), nullptr);
  // A client made by the list without a stored layout has no pages.
  fServer.AddClient(osctest::LoopbackReceiver().Endpoint(), OSCDevice::kUDPTransport, U("fresh"));
  EXPECT_TRUE(fServer.GetClients().back()->GetPages().empty());
}

}  // namespace

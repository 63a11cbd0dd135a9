// Video services and factories on a booted machine: PCI cards behind the
// PCI video driver's service host and FireWire video interfaces as nodes
// of the FireWire video driver; and the slot order of VideoServiceImpl.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>

#include "hardware/pcivideo/PciVideoCard.h"
#include "video/lib/VideoDeviceObjects.h"
#include "video/lib/VideoServiceFactory.h"
#include "video/lib/VideoServiceImpl.h"
#include "video/lib/tests/VideoMachineFixture.h"

namespace {

std::string Narrow(const UString& text) {
  std::string out;
  for (const char16_t* at = text.c_str(); *at; ++at) out += static_cast<char>(*at);
  return out;
}

class VideoServicesTest : public VideoMachineFixture {
 protected:
  std::vector<uint32_t> PlugCard(const char* model) {
    return Plug(std::string("pcie Sarvex product=pcivideo model=") + model);
  }
  std::vector<uint32_t> PlugInterface(const char* product = "36") {
    return Plug(std::string("firewire Video product=") + product + " video=1");
  }
};

TEST_F(VideoServicesTest, AFreshFactorySetsItsListUpForTheFirstServiceAndThrowsPastTheEnd) {
  PlugCard("1");
  PCIVideoServiceFactory factory;
  const VideoService first = factory.GetNthService(0);
  EXPECT_EQ(Narrow(first.GetName()), "ZARN Sarvex");
  EXPECT_EQ(Narrow(first.GetShortName()), "Sarvex");
  EXPECT_EQ(first.GetSoftwareID(), 1u);
  EXPECT_FALSE(first.InFirmwareUpdateMode());
  EXPECT_FALSE(first.IsThunderboltDevice());
  EXPECT_FALSE(first.IsHotSwappable());
  EXPECT_EQ(first.GetNumberOfPlaybackFormats(), 14u);
  EXPECT_EQ(factory.GetNumServices(), 1u);
  try {
    factory.GetNthService(1);
    ADD_FAILURE() << "no service 1";
  } catch (unsigned long error) {
    EXPECT_EQ(error, 0xFFFFFFCEul);
  }
  EXPECT_EQ(factory.GetNumServices(), 1u) << "the list is unchanged";
}

TEST_F(VideoServicesTest, TheCardsIdentityWordGivesModelFlagsAndNames) {
  struct Case {
    const char* model;
    uint32_t softwareID;
    const char* name;
    bool firmwareUpdate, thunderbolt;
  };
  const Case cases[] = {
      {"0x101", 1, "ZARN Sarvex", true, false},
      {"2", 2, "ZARN Gantrel-SDI", false, false},
      {"0x41", 1, "ZARN Sarvex", false, true},
  };
  for (const Case& c : cases) {
    const auto slots = PlugCard(c.model);
    PCIVideoServiceFactory factory;
    ASSERT_EQ(factory.GetNumServices(), 1u) << c.model;
    const VideoService service = factory.GetNthService(0);
    EXPECT_EQ(service.GetSoftwareID(), c.softwareID) << c.model;
    EXPECT_EQ(Narrow(service.GetName()), c.name) << c.model;
    EXPECT_EQ(service.InFirmwareUpdateMode(), c.firmwareUpdate) << c.model;
    EXPECT_EQ(service.IsThunderboltDevice(), c.thunderbolt) << c.model;
    if (c.firmwareUpdate) {
      EXPECT_EQ(service.CreateVideoConfig().get(), nullptr) << "no configuration while updating";
    }
    Pull(slots);
  }
}

TEST_F(VideoServicesTest, ACardWhoseIdentityCannotBeReadIsAnUnknownDevice) {
  const auto slots = PlugCard("1");
  for (uint32_t slot : slots)
    if (auto card = std::dynamic_pointer_cast<hardware::PciVideoCard>(fHardware.Find(slot)))
      card->SetFault(hardware::PciVideoCard::Fault::kNoAnswer);
  PCIVideoServiceFactory factory;
  unsigned long count = 0;
  RunWhile([&] { count = factory.GetNumServices(); });
  ASSERT_EQ(count, 1u);
  const VideoService service = factory.GetNthService(0);
  EXPECT_EQ(service.GetSoftwareID(), 0u);
  EXPECT_EQ(Narrow(service.GetName()), "Unknown Device");
  EXPECT_EQ(Narrow(service.GetShortName()), "Unknown Device");
}

TEST_F(VideoServicesTest, OnlyConfigurationNodesOfTheVideoInterfacesAreListed) {
  PlugInterface("36");
  FireWireVideoServiceFactory factory;
  ASSERT_EQ(factory.GetNumServices(), 1u) << "the RS-422 and isochronous nodes (34, 35) are not services";
  const VideoService service = factory.GetNthService(0);
  EXPECT_EQ(service.GetSoftwareID(), 36u);
  EXPECT_EQ(Narrow(service.GetName()), "ZARN Quiven4");
  EXPECT_EQ(Narrow(service.GetShortName()), "Quiven4");
  EXPECT_TRUE(service.IsHotSwappable());
  EXPECT_FALSE(service.InFirmwareUpdateMode());
  EXPECT_EQ(service.GetNumberOfPlaybackFormats(), 22u);
  EXPECT_EQ(service.CreateFirmwareUpdater(), nullptr);
  EXPECT_NE(service.Get(), 0);
}

TEST_F(VideoServicesTest, TheCompleteFactoryListsEveryCardBeforeEveryInterface) {
  PlugCard("1");
  PlugInterface("20");
  CompleteVideoServiceFactory factory;
  ASSERT_EQ(factory.GetNumServices(), 2u);
  EXPECT_EQ(Narrow(factory.GetNthService(0).GetName()), "ZARN Sarvex");
  EXPECT_EQ(Narrow(factory.GetNthService(1).GetName()), "ZARN Quiven3");
  EXPECT_EQ(factory.GetNthService(1).GetSoftwareID(), 20u);
}

TEST_F(VideoServicesTest, HandlesOutliveTheirFactoryAndAnUpdatedListShortens) {
  const auto first = PlugCard("1");
  PlugCard("2");
  auto factory = std::make_unique<PCIVideoServiceFactory>();
  ASSERT_EQ(factory->GetNumServices(), 2u);
  auto original = std::make_unique<VideoService>(factory->GetNthService(0));
  VideoService copy(*original);
  VideoService assigned = factory->GetNthService(1);
  assigned = copy;
  original.reset();
  const UString name = copy.GetName();
  Pull(first);
  factory->UpdateServiceList();
  EXPECT_EQ(factory->GetNumServices(), 1u);
  factory.reset();
  EXPECT_EQ(copy.GetName(), name) << "the copy holds its own service";
  EXPECT_EQ(assigned.GetName(), name);
}

// The slots of VideoServiceImpl: a pointer to a virtual member holds its
// vtable offset + 1 (the two destructor entries come first).
template <typename F>
size_t SlotOf(F member) {
  static_assert(sizeof(member) == 2 * sizeof(uintptr_t));
  uintptr_t words[2];
  std::memcpy(words, &member, sizeof words);
  EXPECT_EQ(words[0] % sizeof(void*), 1u) << "a virtual member";
  return (words[0] - 1) / sizeof(void*);
}

TEST(VideoServiceSlots, OperationsStandInTheirOrderAfterTheDestructor) {
  const size_t slots[] = {
      SlotOf(&VideoServiceImpl::Clone),
      SlotOf(&VideoServiceImpl::GetName),
      SlotOf(&VideoServiceImpl::GetShortName),
      SlotOf(&VideoServiceImpl::InFirmwareUpdateMode),
      SlotOf(&VideoServiceImpl::IsHotSwappable),
      SlotOf(&VideoServiceImpl::IsThunderboltDevice),
      SlotOf(&VideoServiceImpl::CreateVideoConfig),
      SlotOf(&VideoServiceImpl::CreateVideoIsoc),
      SlotOf(&VideoServiceImpl::CreateCaptureMode),
      SlotOf(&VideoServiceImpl::CreatePlaybackMode),
      SlotOf(&VideoServiceImpl::CreateVideoFormatImpl),
      SlotOf(&VideoServiceImpl::GetNthPlaybackFormat),
      SlotOf(&VideoServiceImpl::GetNumberOfPlaybackFormats),
      SlotOf(&VideoServiceImpl::CreateAudioObject),
      SlotOf(&VideoServiceImpl::CreateFirmwareUpdater),
      SlotOf(&VideoServiceImpl::CreateSony9PinPort),
  };
  for (size_t i = 0; i < std::size(slots); ++i) EXPECT_EQ(slots[i], i + 2) << "operation " << i + 2;
}

TEST_F(VideoServicesTest, TwoThreadsAskingAFreshFactoryBuildItsListOnce) {
  PlugCard("1");
  PlugCard("2");
  PCIVideoServiceFactory factory;
  unsigned long counts[2] = {};
  std::thread a([&] { counts[0] = factory.GetNumServices(); });
  std::thread b([&] { counts[1] = factory.GetNumServices(); });
  a.join();
  b.join();
  EXPECT_EQ(counts[0], 2u);
  EXPECT_EQ(counts[1], 2u) << "neither saw the list half built nor built it twice";
  EXPECT_EQ(factory.GetNumServices(), 2u);
}

}  // namespace

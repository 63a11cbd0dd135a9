// The card adapter as a port-class adapter on the booted machine: its wave
// subdevices, the routing of requests between the service host and the
// port class, and the device power states the port class hands it.
#include <string>

#include "drivers/video/pci/AudioEngine.h"
#include "drivers/video/pci/PCIVideoDevice.h"
#include "drivers/video/pci/ServiceHostDevice.h"
#include "drivers/video/pci/tests/VideoCardFixture.h"
#include "platform/ks/KsUser.h"
#include "platform/ks/adapter.h"

namespace {

constexpr uint32_t kCnfg = 0x636E6667, kAudi = 0x61756469;

std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

class AdapterTest : public VideoCardFixture {};

TEST_F(AdapterTest, ASarvexGetsFourteenSubdevicesFromTheLastEndpointDown) {
  ASSERT_TRUE(BootCard(1));
  const auto subdevices = platform::ks::Subdevices();
  ASSERT_EQ(subdevices.size(), 14u);
  EXPECT_EQ(Narrow(subdevices.front().name), "{982FA877-C5A2-4A59-B2F4-5CAC905EAB5D}") << "\"Audio B\" 7-8 first";
  EXPECT_EQ(Narrow(subdevices[7].name), "{982FA870-C5A2-4A59-B2F4-5CAC905EAB5D}");
  EXPECT_EQ(Narrow(subdevices.back().name), "{6BE61FE0-8D52-4523-B242-545F4420E742}") << "\"Analog\" last";
  // A render endpoint: its render and audio interfaces.
  EXPECT_EQ(subdevices.front().interfaceLinks.size(), 2u);
}

TEST_F(AdapterTest, ACardWithoutAudioHasNoSubdevicesAndRefusesAudioConnections) {
  ASSERT_TRUE(BootCard(0x101));
  EXPECT_TRUE(platform::ks::Subdevices().empty());
  HostClient client;
  ASSERT_TRUE(client.Open());
  uint32_t c = 0;
  EXPECT_EQ(client.OpenConnection(2, kAudi, &c), static_cast<int32_t>(STATUS_UNSUCCESSFUL));
  EXPECT_EQ(client.OpenConnection(2, kCnfg, &c), 0);
}

TEST_F(AdapterTest, FilterRequestsReachThePortClassBesideTheHosts) {
  ASSERT_TRUE(BootCard(1));
  HostClient client;
  ASSERT_TRUE(client.Open()) << "the host answers its own requests";
  const auto subdevices = platform::ks::Subdevices();
  ASSERT_FALSE(subdevices.empty());
  platform::ks::KsPin pin;
  ASSERT_TRUE(pin.Open(subdevices.front().interfaceLinks.front())) << "CREATE on the card's device";
  KSDATARANGE_AUDIO range{};
  range.DataRange.FormatSize = sizeof range;
  range.DataRange.MajorFormat = KSDATAFORMAT_TYPE_AUDIO;
  range.DataRange.SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
  range.DataRange.Specifier = KSDATAFORMAT_SPECIFIER_WAVEFORMATEX;
  range.MaximumChannels = 2;
  range.MinimumBitsPerSample = 16;
  range.MaximumBitsPerSample = 16;
  range.MinimumSampleFrequency = 48000;
  range.MaximumSampleFrequency = 48000;
  ASSERT_TRUE(pin.Create(0, range)) << "DEVICE_CONTROL on the card's device";
  ASSERT_EQ(pin.Format().size(), 104u);
  RunWhile([&] { pin.Close(); });
  client.Close();
}

TEST_F(AdapterTest, PowerDownAndUpRestoreTheFormatAndKey92) {
  pcivideo::PCIVideoDevice* device = BootCard(1);
  ASSERT_TRUE(device);
  HostClient client;
  ASSERT_TRUE(client.Open());
  uint32_t c = 0;
  ASSERT_EQ(client.OpenConnection(2, kCnfg, &c), 0);
  ASSERT_EQ(client.WriteKey(c, 48, 0x2100), 0);
  ASSERT_EQ(client.WriteKey(c, 92, 0x18), 0);
  NTSTATUS status = STATUS_UNSUCCESSFUL;
  RunWhile([&] { status = fMachine->SetSystemPower(PowerSystemSleeping3); });
  ASSERT_EQ(status, STATUS_SUCCESS);
  EXPECT_EQ(fCard->Commands().back().code, 0x1000009u) << "D3: the firmware shut down";
  const size_t asleep = fCard->Commands().size();
  RunWhile([&] { status = fMachine->SetSystemPower(PowerSystemWorking); });
  ASSERT_EQ(status, STATUS_SUCCESS);
  bool format = false, modes = false;
  const auto commands = fCard->Commands();
  for (size_t i = asleep; i < commands.size(); ++i) {
    format = format || (commands[i].code == 48 && commands[i].args[0] == 0x2100);
    modes = modes || (commands[i].code == 92 && commands[i].args[0] == 0x18);
  }
  EXPECT_TRUE(format) << "D0: the format word again";
  EXPECT_TRUE(modes) << "D0: key 92 again";
  EXPECT_FALSE(device->Failed());
}

TEST_F(AdapterTest, AudioRunsAgainAfterWaking) {
  pcivideo::PCIVideoDevice* device = BootCard(1);
  ASSERT_TRUE(device && device->Engine());
  HostClient client;
  ASSERT_TRUE(client.Open());
  uint32_t c = 0;
  ASSERT_EQ(client.OpenConnection(2, kAudi, &c), 0);
  uint32_t run[2] = {0, 1}, out = 0;
  RunWhile([&] { EXPECT_EQ(client.Call(c, 13, run, 8, &out, 4), 0); });
  ASSERT_TRUE(fCard->AudioOutputRunning());
  NTSTATUS status = STATUS_UNSUCCESSFUL;
  RunWhile([&] { status = fMachine->SetSystemPower(PowerSystemSleeping3); });
  ASSERT_EQ(status, STATUS_SUCCESS);
  EXPECT_FALSE(fCard->AudioOutputRunning());
  RunWhile([&] { status = fMachine->SetSystemPower(PowerSystemWorking); });
  ASSERT_EQ(status, STATUS_SUCCESS);
  EXPECT_TRUE(Until([&] {
    Run(1);
    return fCard->AudioOutputRunning() && device->Engine()->RingDmaRunning();
  })) << "the engine's client still runs";
  Run(50);
  EXPECT_TRUE(Drain(device));
  EXPECT_FALSE(device->Engine()->Resynchronising());
  run[1] = 0;
  RunWhile([&] { client.Call(c, 13, run, 8, &out, 4); });
  RunWhile([&] { client.Close(); });
}

// The driver's routing hands the port class whatever the host does not take:
// every request while no host exists, and requests for any device but the
// host's own once it does. Either way the request is left untouched.
TEST_F(AdapterTest, RequestsTheHostDoesNotTakeAreLeftForThePortClass) {
  DEVICE_OBJECT other{};
  IRP irp{};
  irp.IoStatus.Status = 0x1234;
  ASSERT_FALSE(pcivideo::ServiceHostDevice::Exists());
  EXPECT_EQ(pcivideo::ServiceHostDevice::RouteIrp(&other, &irp), STATUS_NO_SUCH_DEVICE) << "no host";
  EXPECT_EQ(irp.IoStatus.Status, 0x1234);
  ASSERT_TRUE(BootCard(1));
  ASSERT_TRUE(pcivideo::ServiceHostDevice::Exists());
  EXPECT_EQ(pcivideo::ServiceHostDevice::RouteIrp(&other, &irp), STATUS_NO_SUCH_DEVICE) << "not the host's device";
  EXPECT_EQ(irp.IoStatus.Status, 0x1234);
}

}  // namespace

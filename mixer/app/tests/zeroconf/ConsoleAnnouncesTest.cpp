// The console program announces its OSC server through the local
// zero-configuration daemon, as a user starts it: ctest runs this program
// through scripts/with-avahi (a private daemon in namespaces of its own), so
// nothing announced leaves the machine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/core/UString.h"
#include "framework/items/ApplicationName.h"
#include "framework/items/Preference.h"
#include "mixer/osc/tests/zeroconf/ZeroConfTestSupport.h"
#include "platform/win32/testing/Numpy.h"

namespace {

using namespace zeroconf_test;

// The console's service on this host, as avahi-browse resolves it.
// The Tavrikmk3's service: the default machine's PCI card has a controller
// and a service of its own beside it.
const Browsed* ConsoleService(const std::vector<Browsed>& listed) {
  const std::string prefix = "ZARN Tavrikmk3";
  const std::string suffix = " Quorla FX OSC on " + HostName();
  for (const Browsed& b : listed)
    if (b.name.size() > suffix.size() && b.name.compare(b.name.size() - suffix.size(), suffix.size(), suffix) == 0 &&
        b.name.compare(0, prefix.size(), prefix) == 0)
      return &b;
  return nullptr;
}

bool ConsoleName(UString& name) {
  name = UString(u"Quorla FX");
  return true;
}

// What the OSC window stores for a client entered by address on the
// default machine's unit with the shipped eight-strip layout, written to the
// console's preferences before it starts.
void StoreLayoutClient(const std::string& address) {
  const UString unit(u"ZARN Tavrikmk3_1376257");
  const UString client = UString(u"IP=") + UString((address + ":9").c_str(), UString::kASCII);
  Orvanta::SetApplicationNameSource(&ConsoleName);
  Orvanta::Preference::ForgetTree();
  {
    Orvanta::Preference clients(unit + UString(u"_OSCClients"));
    clients.SetSInt32(UString(u"numElements"), 1);
    clients.SetUString(UString(u"0"), client);
    Orvanta::Preference state(unit + UString(u"_") + client);
    state.SetUString(UString(u"OSCLayoutDescriptionFilename"),
                     UString(u"[Application]/QuorlaFX8Strips.layout_description"));
  }
  Orvanta::Preference::ForgetTree();
  Orvanta::SetApplicationNameSource(nullptr);
}

class ConsoleAnnounces : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(InFixture()) << "runs inside scripts/with-avahi (a private daemon); ctest starts it so";
    ASSERT_TRUE(Daemon("start"));
  }
};

// Listed while it runs, with the veth address and the server's port; a
// fader message a client on this host sends there opens the first input
// into the first mix, which the unit plays (numpy on its captured outputs);
// gone after the quit.
TEST_F(ConsoleAnnounces, TheDefaultMachinesConsoleIsListedWhileItRunsAndGoneAfterItQuits) {
  StoreLayoutClient("192.0.2.1");
  const std::string capture = ::testing::TempDir() + "/announced-console";
  std::filesystem::remove_all(capture);
  // The run leaves room for a console that starts slowly (under a
  // sanitizer the link with the unit comes seconds later): the capture
  // still holds more than the two seconds checked below.
  Child console({QUORLA_FX_PATH, "--quit-after", "12", "--capture", capture});
  const Browsed* found = nullptr;
  std::vector<Browsed> listed;
  ASSERT_TRUE(WaitUntil(
      [&] {
        listed = BrowseOSC();
        found = ConsoleService(listed);
        return found != nullptr;
      },
      5000))
      << "not announced within 5 s; the console said:\n"
      << (console.WaitForOutput("\x01", 0), console.Output());
  EXPECT_EQ(found->name, "ZARN Tavrikmk3 Quorla FX OSC on " + HostName());
  EXPECT_NE(found->rawName.find("\\032Quorla\\032FX\\032OSC\\032on\\032"), std::string::npos) << found->rawName;
  EXPECT_EQ(found->address, "192.0.2.1");
  ASSERT_GT(found->port, 0);
  // The message goes once the console has run a second (its second
  // screenshot), so the unit's capture holds the closed mix before it also
  // where the console starts slowly.
  ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(capture + "/console-001.png"); }, 6000))
      << "the console took no second screenshot; it said:\n"
      << (console.WaitForOutput("\x01", 0), console.Output());
  const std::string send = "oscsend " + found->address + " " + std::to_string(found->port) + " /mix/fader1 f 0.5";
  ASSERT_EQ(std::system(send.c_str()), 0) << send;
  ASSERT_EQ(console.WaitForExit(20000), 0) << console.Output();
  // Gone within 2 s of the quit.
  EXPECT_TRUE(WaitUntil([&] { return ConsoleService(BrowseOSC()) == nullptr; }, 2000));

  // The unit's first output: a fresh unit's mix is closed, so its first
  // tenth of a second is silent; its last second carries input 1's sine.
  std::string wav;
  for (const auto& entry : std::filesystem::directory_iterator(capture))
    if (entry.path().extension() == ".wav") wav = entry.path().string();
  ASSERT_FALSE(wav.empty()) << "no capture written; the console said:\n" << console.Output();
  std::vector<double> out;
  ASSERT_TRUE(platform::testing::RunNumpy(
      "import wave\n"
      "w = wave.open('" + wav + "')\n"
      "rate = w.getframerate()\n"
      "raw = np.frombuffer(w.readframes(w.getnframes()), dtype=np.uint8).reshape(-1, 3).astype(np.int32)\n"
      "s = raw[:, 0] | (raw[:, 1] << 8) | (raw[:, 2] << 16)\n"
      "s = np.where(s >= 1 << 23, s - (1 << 24), s).astype(float) / float(1 << 23)\n"
      "x = s.reshape(-1, w.getnchannels())[:, 0]\n"
      "rms = lambda v: np.sqrt(np.mean(v ** 2))\n"
      "print(len(x) / rate)\n"
      "print(rms(x[: rate // 10]))\n"
      "print(rms(x[-rate:]))\n",
      &out, {}, "announced"))
      << "numpy (python3-numpy) checks the capture";
  ASSERT_EQ(out.size(), 3u);
  ASSERT_GT(out[0], 2.0) << "seconds captured";
  EXPECT_LT(out[1], 1e-6) << "a closed mix plays nothing";
  EXPECT_GT(out[2], 1e-3) << "the message opened the fader and the unit plays the first input";
}

}  // namespace

namespace {

// The daemon comes up after the console: the server's registration loop
// tries again on its own (1 s, doubling) and is announced without a
// restart; a daemon restart has it registered again.
TEST_F(ConsoleAnnounces, ADaemonStartedOrRestartedAfterTheConsoleGetsItAnnounced) {
  ASSERT_TRUE(Daemon("stop"));
  Child console({QUORLA_FX_PATH, "--quit-after", "40"});
  // Two seconds of the console trying against no daemon.
  poll(nullptr, 0, 2000);
  ASSERT_TRUE(Daemon("start"));
  EXPECT_TRUE(WaitUntil([&] { return ConsoleService(BrowseOSC()) != nullptr; }, 15000))
      << "not announced after the daemon came up; the console said:\n"
      << (console.WaitForOutput("\x01", 0), console.Output());
  ASSERT_TRUE(Daemon("stop"));
  ASSERT_TRUE(Daemon("start"));
  EXPECT_TRUE(WaitUntil([&] { return ConsoleService(BrowseOSC()) != nullptr; }, 15000))
      << "not announced again after the daemon restarted";
  console.Stop();
}

}  // namespace

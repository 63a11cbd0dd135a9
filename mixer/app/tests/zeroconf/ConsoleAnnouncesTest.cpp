// The console program announces its OSC server through the local
// zero-configuration daemon, as a user starts it: ctest runs this program
// through scripts/with-avahi (a private daemon in namespaces of its own), so
// nothing announced leaves the machine.
#include <gtest/gtest.h>

#include <string>

#include "mixer/osc/tests/zeroconf/ZeroConfTestSupport.h"

namespace {

using namespace zeroconf_test;

// The console's service on this host, as avahi-browse resolves it.
const Browsed* ConsoleService(const std::vector<Browsed>& listed) {
  const std::string suffix = " Quorla FX OSC on " + HostName();
  for (const Browsed& b : listed)
    if (b.name.size() > suffix.size() && b.name.compare(b.name.size() - suffix.size(), suffix.size(), suffix) == 0)
      return &b;
  return nullptr;
}

class ConsoleAnnounces : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(InFixture()) << "runs inside scripts/with-avahi (a private daemon); ctest starts it so";
    ASSERT_TRUE(Daemon("start"));
  }
};

TEST_F(ConsoleAnnounces, TheDefaultMachinesConsoleIsListedWhileItRunsAndGoneAfterItQuits) {
  Child console({QUORLA_FX_PATH, "--quit-after", "8"});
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
  EXPECT_GT(found->port, 0);
  ASSERT_EQ(console.WaitForExit(20000), 0) << console.Output();
  // Gone within 2 s of the quit.
  EXPECT_TRUE(WaitUntil([&] { return ConsoleService(BrowseOSC()) == nullptr; }, 2000));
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

// The built OpenIO_ZARN.acf as the Avid host meets it: installed, loaded,
// its six exports found by name and called in the host's order, and every
// object of the host and of the plug-in released by the end.
#include <gtest/gtest.h>

#include "platform/hosts/avid/AvidHost.h"

namespace {

constexpr char16_t kModulePath[] = u"C:\\Program Files\\Avid\\AVX2_Plug-ins\\OpenIO_ZARN.acf";

TEST(AvidModuleTest, HostLoadsTheModuleAndRunsASession) {
  avidhost::PluginModule module(ZARN_AVID_PLUGIN, kModulePath);
  ASSERT_TRUE(module.IsLoaded());
  const avidhost::Exports& exports = module.GetExports();
  ASSERT_TRUE(exports.Complete());
  {
    avidhost::AvidHost host;
    acf::HostLog* log = avidhost::MakeLog(host.SharedRecord());
    const auto session = avidhost::StartSession(host, exports, log);
    EXPECT_EQ(session.registerPlugin, acf::kOK);
    EXPECT_EQ(session.registerComponent, acf::kOK);
    EXPECT_EQ(session.startup, acf::kOK);
    // A machine without PCI video devices: nothing to list, no failure.
    EXPECT_EQ(session.setup, acf::kOK);
    EXPECT_TRUE(host.Record().instances.empty());
    ASSERT_EQ(host.Record().plugins.size(), 1u);
    EXPECT_EQ(host.Record().plugins[0].name, u"ZARN Open I/O Plug-in");
    EXPECT_EQ(exports.canUnloadNow(host.Unknown()), acf::kFail);
    EXPECT_EQ(exports.canUnloadNow(nullptr), acf::kPointer);
    acf::HostComponentDefinition* definition = nullptr;
    EXPECT_EQ(exports.registerComponent(host.Unknown(), 1, &definition), acf::kInvalidArg);
    void* factory = nullptr;
    EXPECT_EQ(exports.getClassFactory(host.Unknown(), GUID{}, GUID{}, &factory), acf::kClassNotAvailable);
    EXPECT_EQ(avidhost::EndSession(host, exports), acf::kOK);
    EXPECT_EQ(exports.canUnloadNow(host.Unknown()), acf::kOK);
    log->Release();
  }
  EXPECT_EQ(avidhost::LiveHostObjects(), 0);
}

}  // namespace

// With ZARN_TEST_DSP_LEVEL set, every live-analysis test runs its
// transforms at that processor level instead of the machine's own. The
// spectrum engine chooses the machine's level when the first engine is
// made, so one is made first and the level forced after it; at the end
// the level must still be the forced one, or the run proved nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "mixer/analysis/FFTProcessor.h"
#include "mixer/dsp/DspProcessor.h"
#include "mixer/dsp/DspTesting.h"

namespace {

class ForcedLevel : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* text = std::getenv("ZARN_TEST_DSP_LEVEL");
    if (!text || !*text) return;
    fLevel = std::atoi(text);
    ASSERT_TRUE(fLevel >= 0 && fLevel <= DspMachineLevel())
        << "ZARN_TEST_DSP_LEVEL=" << text << ": this machine runs levels 0 to " << DspMachineLevel();
    { auto first = std::make_unique<analysis::FFTProcessor>(); }
    DspForceVariantIndex(fLevel);
    std::printf("live analysis at the forced processor level %d (the machine's is %d)\n", fLevel, DspMachineLevel());
  }
  void TearDown() override {
    if (fLevel >= 0) {
      EXPECT_EQ(DspCurrentLevel(), fLevel) << "something chose the level again during the run";
    }
  }

 private:
  int fLevel = -1;
};

::testing::Environment* const kForcedLevel = ::testing::AddGlobalTestEnvironment(new ForcedLevel);

}  // namespace

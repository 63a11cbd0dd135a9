// A program that links the whole framework has its text layouts installed
// before main.
#include <gtest/gtest.h>

#include <memory>

#include "framework/ui/TextLayout.h"

namespace {

TEST(FrameworkStartup, TextLayoutsAreInstalledBeforeMain) {
  std::unique_ptr<Orvanta::TextLayout> layout(Orvanta::TextLayout::Create());
  EXPECT_NE(layout, nullptr);
}

}  // namespace

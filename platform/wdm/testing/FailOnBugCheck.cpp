// Linked into a test program, turns every kernel bug check (a wait at
// DISPATCH_LEVEL, a bad pool free, an IRP completed twice...) into a failure
// of the running test instead of the end of the whole program. The call
// that broke the rule then fails or does nothing, as the layer defines, and
// the program goes on with the next test. A test that expects a bug check
// installs a handler of its own for its duration.
#include <gtest/gtest.h>

#include <cstdio>

#include "platform/wdm/irql.h"

namespace {

struct FailOnBugCheck {
  FailOnBugCheck() {
    platform::wdm::SetBugCheckHandler([](const std::string& message, ULONG code) {
      char text[16];
      std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(code));
      ADD_FAILURE() << "kernel bug check " << text << ": " << message;
    });
  }
};

const FailOnBugCheck gFailOnBugCheck;

}  // namespace

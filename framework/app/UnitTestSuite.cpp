#include "framework/app/UnitTestSuite.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "framework/app/TimeBase.h"
#include "framework/app/UnitTestFailures.h"
#include "framework/app/UnitTestMgr.h"

namespace UnitTest {

namespace {

void Indent(std::ostream& out, int levels) {
  for (int i = 0; i < std::min(levels, UnitTestMgr::kDepthLimit); ++i) out << "    ";
}

// A uniform shuffle driven by the C library's rand.
void Shuffle(std::vector<TestBase*>& tests) {
  for (size_t i = tests.size(); i > 1; --i) {
    size_t j = static_cast<size_t>(std::rand()) % i;
    std::swap(tests[i - 1], tests[j]);
  }
}

}  // namespace

TestSuite::~TestSuite() {
  for (TestBase* child : fChildren) delete child;
}

void TestSuite::AddTest(TestBase* child) { fChildren.push_back(child); }

void TestSuite::RemoveAllTests() {
  for (TestBase* child : fChildren) delete child;
  fChildren.clear();
}

void TestSuite::Run() {
  UnitTestMgr& manager = UnitTestMgr::Instance();
  std::ostream& out = manager.ReportStream();
  int open = manager.OpenSuites();
  if (open <= UnitTestMgr::kDepthLimit) {
    Indent(out, open);
    out << GetName() << "\n";
  }
  manager.PushSuite(GetName());
  fStartTime = Orvanta::GetCurrentTime() * 1e9;

  int passed = 0, failed = 0, warnings = 0;
  int skipped = static_cast<int>(fChildren.size());
  std::vector<TestBase*> order = fChildren;
  Shuffle(order);

  auto endSuite = [&] {
    manager.PopSuite();
    if (open <= UnitTestMgr::kDepthLimit + 1) {
      Indent(out, open);
      out << (failed ? "FAILED: " : "PASSED: ") << passed << " succeded, " << failed << " failed, " << warnings
          << " warnings, " << skipped << " skipped (" << (Orvanta::GetCurrentTime() * 1e9 - fStartTime)
          << " nanosec)\n";
    }
  };

  for (TestBase* child : order) {
    --skipped;
    try {
      child->Run();
      ++passed;
    } catch (const FailureWarn&) {
      ++warnings;
    } catch (const FailureContinue&) {
      ++failed;
    } catch (const FailureBreak&) {
      ++failed;
      break;
    } catch (...) {
      endSuite();
      throw;
    }
  }
  endSuite();
  if (failed) throw FailureContinue(std::string("subtest(s) failed") + " (" + "" + ", line " + "0" + ")");
}

void UnitTestMgr::Run() {
  fNames.clear();
  fReport.str("");
  fReport.clear();
  fCompleted = true;
  try {
    TestSuite::Run();
  } catch (...) {
    fCompleted = false;
  }
  if (!fCompleted) {
    std::string text = fReport.str();
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  }
}

namespace {
// The root exists from program start.
[[maybe_unused]] UnitTestMgr& gRootAtStart = UnitTestMgr::Instance();
}  // namespace

}  // namespace UnitTest

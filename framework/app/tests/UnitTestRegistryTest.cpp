// The in-program test registry: counting by failure kind, the report's
// lines and indentation, the depth limit and what reaches standard output.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "framework/app/UnitTestFailures.h"
#include "framework/app/UnitTestMgr.h"

namespace UnitTest {
namespace {

class Pass : public Test {
 public:
  Pass() : Test("pass") {}
  void Run() override {}
};

template <class Failure>
class Fails : public Test {
 public:
  Fails() : Test("fails") {}
  void Run() override { throw Failure("because"); }
};

TestSuite* SuiteOf(const char* name, std::initializer_list<TestBase*> tests) {
  auto* suite = new TestSuite(name);
  for (TestBase* t : tests) suite->AddTest(t);
  return suite;
}

class UnitTestRegistryTest : public ::testing::Test {
 protected:
  UnitTestRegistryTest() { fRoot.RemoveAllTests(); }
  ~UnitTestRegistryTest() override { fRoot.RemoveAllTests(); }
  // Runs the root and answers what it printed.
  std::string Run() {
    ::testing::internal::CaptureStdout();
    fRoot.Run();
    return ::testing::internal::GetCapturedStdout();
  }
  UnitTestMgr& fRoot = UnitTestMgr::Instance();
};

// The result line of a suite, with the time left out.
std::string Result(const std::string& report, const std::string& indent, const char* counts) {
  std::regex line(indent + "(PASSED|FAILED): " + counts + " \\([-0-9.e+]+ nanosec\\)\n");
  std::smatch match;
  return std::regex_search(report, match, line) ? match[1].str() : "";
}

TEST_F(UnitTestRegistryTest, PassingSuitesWriteNothing) {
  fRoot.AddTest(SuiteOf("Strings", {new Pass, new Pass, new Pass}));
  EXPECT_EQ(Run(), "");
  EXPECT_TRUE(fRoot.LastRunCompleted());
  std::string report = fRoot.GetReport();
  EXPECT_EQ(report.rfind("UnitTests\n    Strings\n", 0), 0u) << report;
  EXPECT_EQ(Result(report, "    ", "3 succeded, 0 failed, 0 warnings, 0 skipped"), "PASSED");
  EXPECT_EQ(Result(report, "", "1 succeded, 0 failed, 0 warnings, 0 skipped"), "PASSED");
}

TEST_F(UnitTestRegistryTest, AWarningFailsNoSuite) {
  fRoot.AddTest(SuiteOf("Warned", {new Pass, new Fails<FailureWarn>}));
  EXPECT_EQ(Run(), "");
  EXPECT_EQ(Result(fRoot.GetReport(), "    ", "1 succeded, 0 failed, 1 warnings, 0 skipped"), "PASSED");
}

TEST_F(UnitTestRegistryTest, ABreakEndsItsSuiteAndTheReportIsPrinted) {
  fRoot.AddTest(SuiteOf("Broken", {new Fails<FailureBreak>, new Pass, new Pass}));
  std::string printed = Run();
  EXPECT_FALSE(fRoot.LastRunCompleted());
  EXPECT_EQ(printed, fRoot.GetReport());
  // Whatever the shuffle, the break is one failure and the rest is skipped.
  std::smatch match;
  std::string report = fRoot.GetReport();
  ASSERT_TRUE(std::regex_search(report, match, std::regex("    FAILED: (\\d) succeded, 1 failed, 0 warnings, (\\d) skipped")));
  EXPECT_EQ(std::stoi(match[1]) + std::stoi(match[2]), 2);
  // The parent counts the failing suite once.
  EXPECT_EQ(Result(report, "", "0 succeded, 1 failed, 0 warnings, 0 skipped"), "FAILED");
}

TEST_F(UnitTestRegistryTest, AnAbortEndsEverySuiteAfterItsResultLine) {
  fRoot.AddTest(SuiteOf("Outer", {SuiteOf("Inner", {new Fails<FailureAbort>})}));
  std::string printed = Run();
  EXPECT_FALSE(printed.empty());
  EXPECT_EQ(Result(printed, "        ", "0 succeded, 0 failed, 0 warnings, 0 skipped"), "PASSED");
  EXPECT_EQ(Result(printed, "    ", "0 succeded, 0 failed, 0 warnings, 0 skipped"), "PASSED");
}

TEST_F(UnitTestRegistryTest, DeepSuitesWriteLessAndLess) {
  // Root (level 0) and eight nested suites: levels 1 to 8.
  TestSuite* deepest = SuiteOf("L8", {new Pass});
  TestSuite* suite = deepest;
  for (int level = 7; level >= 1; --level) suite = SuiteOf(("L" + std::to_string(level)).c_str(), {suite});
  fRoot.AddTest(suite);
  Run();
  std::string report = fRoot.GetReport();
  const std::string six(24, ' ');
  EXPECT_NE(report.find(six + "L6\n"), std::string::npos);
  EXPECT_EQ(report.find("L7\n"), std::string::npos);  // level 7: no begin line...
  // ...but a result line, indented like level 6; level 8 writes neither.
  std::regex results(six + "PASSED: 1 succeded");
  EXPECT_EQ(std::distance(std::sregex_iterator(report.begin(), report.end(), results), std::sregex_iterator()), 2);  // levels 6 and 7
  EXPECT_EQ(report.find("L8"), std::string::npos);
}

TEST_F(UnitTestRegistryTest, AFailingSuiteThrowsOneContinueWithItsMessage) {
  TestSuite* suite = SuiteOf("Failing", {new Fails<FailureContinue>, new Pass});
  fRoot.AddTest(suite);
  ::testing::internal::CaptureStdout();
  std::string message;
  try {
    suite->Run();
  } catch (const FailureContinue& failure) {
    message = failure.GetMessage();
  }
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(message, "subtest(s) failed (, line 0)");
}

}  // namespace
}  // namespace UnitTest

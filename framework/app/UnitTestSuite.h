// The in-program test registry: named suites that hold tests and nested
// suites, run them in shuffled order, count failures by the kind a test
// throws, and write an indented report into the root suite's report.
#pragma once

#include <string>
#include <vector>

namespace UnitTest {

class TestBase {
 public:
  explicit TestBase(std::string name) : fName(std::move(name)) {}
  virtual ~TestBase() = default;
  TestBase(const TestBase&) = delete;
  TestBase& operator=(const TestBase&) = delete;
  virtual void Run() = 0;
  const std::string& GetName() const { return fName; }

 private:
  std::string fName;
};

class Test : public TestBase {
 public:
  using TestBase::TestBase;
};

class TestSuite : public Test {
 public:
  explicit TestSuite(std::string name) : Test(std::move(name)) {}
  ~TestSuite() override;
  // Runs the children in shuffled order; throws FailureContinue when any
  // failed, and lets an ending failure (exit module, abort, anything else)
  // go on after writing the result line.
  void Run() override;
  virtual void Prepare() {}
  // The suite owns the child.
  virtual void AddTest(TestBase* child);
  size_t GetTestCount() const { return fChildren.size(); }
  // Deletes every child.
  void RemoveAllTests();

 private:
  double fStartTime = 0;
  std::vector<TestBase*> fChildren;
};

}  // namespace UnitTest

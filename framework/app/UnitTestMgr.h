// The process-wide root suite "UnitTests" and the report of its runs.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "framework/app/Noncopyable.h"
#include "framework/app/Singleton.h"
#include "framework/app/UnitTestSuite.h"

namespace UnitTest {

class UnitTestMgr : public Singleton<UnitTestMgr>, Noncopyable, public TestSuite {
 public:
  // Suites deeper than this write no begin line; one level deeper still
  // writes the result line.
  static constexpr int kDepthLimit = 6;

  // Resets the report and runs every suite. When anything escaped the run
  // (a failing suite included) the whole report is written to standard
  // output; after a complete run nothing is written.
  void Run() override;
  std::string GetReport() const { return fReport.str(); }
  bool LastRunCompleted() const { return fCompleted; }

  // For the suites while they run.
  int OpenSuites() const { return static_cast<int>(fNames.size()); }
  void PushSuite(const std::string& name) { fNames.push_back(name); }
  void PopSuite() {
    if (!fNames.empty()) fNames.pop_back();
  }
  std::ostringstream& ReportStream() { return fReport; }

 private:
  friend class Singleton<UnitTestMgr>;
  UnitTestMgr() : TestSuite("UnitTests") {}
  ~UnitTestMgr() = default;

  std::vector<std::string> fNames;
  std::ostringstream fReport;
  bool fCompleted = true;
};

}  // namespace UnitTest

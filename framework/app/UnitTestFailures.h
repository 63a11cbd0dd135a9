// What a registered test throws to report a failure, by kind: a warning, a
// failure after which its suite goes on, one that ends its suite, and two
// that end every enclosing suite.
#pragma once

#include <string>

namespace UnitTest {

class Exception {
 public:
  virtual ~Exception() = default;
};

class Failure : public Exception {
 public:
  Failure() = default;
  explicit Failure(std::string message) : fMessage(std::move(message)) {}
  const std::string& GetMessage() const { return fMessage; }

 private:
  std::string fMessage;
};

class FailureWarn : public Failure {
 public:
  using Failure::Failure;
};

class FailureContinue : public Failure {
 public:
  using Failure::Failure;
};

class FailureBreak : public Failure {
 public:
  using Failure::Failure;
};

class FailureExitModule : public Failure {
 public:
  using Failure::Failure;
};

class FailureAbort : public Failure {
 public:
  using Failure::Failure;
};

}  // namespace UnitTest

// A link of the chain of command: a handler that can take commands, or
// leave them to the next handler of the chain.
#pragma once

#include "framework/app/CommandRecord.h"

namespace Orvanta {

class RequestHandler {
 public:
  RequestHandler() = default;
  // Leaves the chain of command when it is part of it.
  virtual ~RequestHandler();
  RequestHandler(const RequestHandler&) = delete;
  RequestHandler& operator=(const RequestHandler&) = delete;

  virtual bool CanHandle(const CommandRecord& command);
  virtual bool HandleCommand(const CommandRecord& command);
  // Called after the handler became the target.
  virtual void BecomeTarget();
  // False refuses to stop being the target.
  virtual bool ResignTarget();

  RequestHandler* GetNextHandler() const { return fNext; }
  void SetNextHandler(RequestHandler* next) { fNext = next; }

 private:
  RequestHandler* fNext = nullptr;
};

}  // namespace Orvanta

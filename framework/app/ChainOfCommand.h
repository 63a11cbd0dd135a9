// The chain of command: the current target handler followed by its next
// links. Commands from menus, accelerators and pop-ups are offered to it,
// and it answers whether a command is possible right now.
#pragma once

#include <vector>

#include "framework/app/CommandRecord.h"

namespace Orvanta {

class RequestHandler;

class ChainOfCommand {
 public:
  // The process-wide chain, created on first use.
  static ChainOfCommand& Instance();

  // True when the handler is (or became) the target; false when the current
  // target refused to resign.
  bool SetTarget(RequestHandler* handler);
  RequestHandler* GetTarget() const { return fTarget; }
  // Whether the handler is the target or reached from it by next links.
  bool IsInChain(const RequestHandler* handler) const;

  // Walks from `first`; an exception from a handler's CanHandle is reported
  // and that handler counts as unable.
  bool CanHandle(RequestHandler* first, const CommandRecord& command);
  // Walks from the target; the first handler whose CanHandle and then
  // HandleCommand answer true ends the walk with true. An exception is
  // reported and goes on to the caller (the top of the user action), so the
  // failure is not mistaken for a handled command.
  bool HandleCommand(const CommandRecord& command);

  // A dying handler leaves the chain: the target moves on to its next link;
  // when the target refuses to move, the handler is unlinked from the chain
  // instead, so no link is left pointing at it. An open target scope that
  // would restore it restores its next link instead.
  void Leave(RequestHandler* handler);

  // Makes one handler (a pop-up menu) the only handler of the chain for the
  // scope's lifetime, then restores the target and the handler's next link.
  class TargetScope {
   public:
    explicit TargetScope(RequestHandler& menu);
    ~TargetScope();
    TargetScope(const TargetScope&) = delete;
    TargetScope& operator=(const TargetScope&) = delete;
    bool Succeeded() const { return fSucceeded; }

   private:
    friend class ChainOfCommand;
    RequestHandler& fMenu;
    RequestHandler* fSavedTarget;
    RequestHandler* fSavedNext;
    bool fSucceeded;
  };

 private:
  ChainOfCommand() = default;
  RequestHandler* fTarget = nullptr;
  // Open target scopes, innermost last.
  std::vector<TargetScope*> fScopes;
};

}  // namespace Orvanta

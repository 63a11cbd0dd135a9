#include "framework/app/ChainOfCommand.h"

#include <cstdio>

#include "framework/app/RequestHandler.h"

namespace Orvanta {

namespace {
// Chains are short; the bound only stops a walk round a loop of links.
constexpr int kMaxChainLength = 100000;
}  // namespace

ChainOfCommand& ChainOfCommand::Instance() {
  // Never destroyed: handlers of static objects leave it at program end.
  static ChainOfCommand* chain = new ChainOfCommand;
  return *chain;
}

bool ChainOfCommand::SetTarget(RequestHandler* handler) {
  if (handler == fTarget) return true;
  if (fTarget && !fTarget->ResignTarget()) return false;
  fTarget = handler;
  if (handler) handler->BecomeTarget();
  return true;
}

bool ChainOfCommand::IsInChain(const RequestHandler* handler) const {
  int steps = 0;
  for (RequestHandler* h = fTarget; h && steps < kMaxChainLength; h = h->GetNextHandler(), ++steps)
    if (h == handler) return true;
  return false;
}

bool ChainOfCommand::CanHandle(RequestHandler* first, const CommandRecord& command) {
  for (RequestHandler* h = first; h; h = h->GetNextHandler()) {
    try {
      if (h->CanHandle(command)) return true;
    } catch (...) {
      std::printf("A RequestHandler allowed an exception to escape from CanHandle\n");
    }
  }
  return false;
}

bool ChainOfCommand::HandleCommand(const CommandRecord& command) {
  if (!fTarget) return false;
  for (RequestHandler* h = fTarget; h; h = h->GetNextHandler()) {
    try {
      if (h->CanHandle(command) && h->HandleCommand(command)) return true;
    } catch (...) {
      std::printf("Caught exception while dispatching RequestHandler::HandleCommand \n");
      throw;
    }
  }
  return false;
}

void ChainOfCommand::Leave(RequestHandler* handler) {
  // A pop-up's choice may destroy the handler that its scope will restore
  // (closing the window it was shown for): the scope then restores what
  // came after it.
  RequestHandler* after = handler->GetNextHandler() == handler ? nullptr : handler->GetNextHandler();
  for (TargetScope* scope : fScopes) {
    if (scope->fSavedTarget == handler) scope->fSavedTarget = after;
    if (scope->fSavedNext == handler) scope->fSavedNext = after;
  }
  if (!IsInChain(handler)) return;
  if (SetTarget(handler->GetNextHandler())) return;
  // The target stays: take the handler out of the links in front of it.
  int steps = 0;
  for (RequestHandler* h = fTarget; h && steps < kMaxChainLength; h = h->GetNextHandler(), ++steps) {
    if (h->GetNextHandler() == handler) {
      h->SetNextHandler(handler->GetNextHandler() == handler ? nullptr : handler->GetNextHandler());
      break;
    }
  }
}

ChainOfCommand::TargetScope::TargetScope(RequestHandler& menu)
    : fMenu(menu), fSavedTarget(Instance().GetTarget()), fSavedNext(menu.GetNextHandler()) {
  menu.SetNextHandler(nullptr);
  fSucceeded = Instance().SetTarget(&menu);
  Instance().fScopes.push_back(this);
}

ChainOfCommand::TargetScope::~TargetScope() {
  ChainOfCommand& chain = Instance();
  std::erase(chain.fScopes, this);
  if (chain.GetTarget() != fSavedTarget) chain.SetTarget(fSavedTarget);
  fMenu.SetNextHandler(fSavedNext == &fMenu ? nullptr : fSavedNext);
}

}  // namespace Orvanta

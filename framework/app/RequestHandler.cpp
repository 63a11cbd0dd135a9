#include "framework/app/RequestHandler.h"

#include "framework/app/ChainOfCommand.h"

namespace Orvanta {

RequestHandler::~RequestHandler() { ChainOfCommand::Instance().Leave(this); }

bool RequestHandler::CanHandle(const CommandRecord&) { return false; }
bool RequestHandler::HandleCommand(const CommandRecord&) { return false; }
void RequestHandler::BecomeTarget() {}
bool RequestHandler::ResignTarget() { return true; }

}  // namespace Orvanta

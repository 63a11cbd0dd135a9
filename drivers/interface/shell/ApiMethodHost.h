// The method-switch seam: what the gateway asks of the driver-wide host of
// the numbered operations (DriverHoster and its selector switch), installed
// with ApiSession::SetMethodHost.
//
// The path of a request, which stays as it is while the host behind it
// grows:
//   ApiAttach (0x222007)  -> ApiGateway type 1 -> a new ApiSession; its
//                            opaque reference goes to the ClientBlock.
//   ApiCall   (0x22200F)  -> ApiGateway type 3 -> ApiSession::CallMethod:
//                            operation 0 (CheckApiVersion) is answered by
//                            the session itself; every other selector goes
//                            to the installed host's CallMethod, and answers
//                            0 while none is installed.
//   ApiDetach (0x22200B)  -> ApiGateway type 2 -> SessionDetaching, then the
//                            session is destroyed.
//   handle close          -> the same as ApiDetach for every session still
//                            attached through the handle.
// Tests install interface_testing::RecordingMethodSwitch (see
// drivers/interface/testing/) to record the calls and answer them with
// handlers of their own.
#pragma once

#include <cstdint>

class ApiSession;
struct FILE_OBJECT;

class ApiMethodHost {
 public:
  // Runs numbered operation `selector` (never 0) for the session with the
  // ParamBlock at `paramBlock` (read it through ParamBlockReader, which
  // checks a user client's addresses); answers the operation's u32 result.
  // A fault raised here ends a user request with the fault's status.
  virtual uint32_t CallMethod(ApiSession& session, uint32_t selector, uint64_t paramBlock) = 0;
  // A user request registered client `clientId` through `fileObject` on the
  // session with the opaque reference `sessionId`.
  virtual void ClientRegistered(uint32_t clientId, uint64_t sessionId, FILE_OBJECT* fileObject) = 0;
  // A session detaches: drop the clients it registered and, for a user
  // session (fileObject set), every client registered through that handle.
  virtual void SessionDetaching(uint64_t sessionId, FILE_OBJECT* fileObject) = 0;

 protected:
  ~ApiMethodHost() = default;
};

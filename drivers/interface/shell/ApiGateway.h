// The single entry through which user programs (by way of the control
// device's requests) and kernel child drivers (directly) attach sessions,
// call numbered operations and detach.
#pragma once

#include <cstdint>

#include "platform/wdm/ntdef.h"

struct FILE_OBJECT;

// The entry that kernel clients obtain with GetGateway and call directly,
// always with a null file object. Call types: 1 open (argument: the attach
// value), 2 close, 3 call (selector, argument: the ParamBlock address), 4
// gateway (argument: a block whose 8 bytes at offset 16 receive this
// entry's address). Answers the u32 result.
uint32_t ApiGateway(uint64_t clientBlock, uint32_t callType, uint32_t selector, uint64_t argument,
                    FILE_OBJECT* fileObject);
typedef uint32_t (*ApiGatewayEntry)(uint64_t clientBlock, uint32_t callType, uint32_t selector, uint64_t argument,
                                    FILE_OBJECT* fileObject);

// The gateway as the control device's dispatch calls it for a request from
// `mode`; user requests pass their file object. Faults raised while reading
// the caller's memory leave it (the dispatch turns them into the request's
// status).
uint32_t ApiGatewayCall(uint64_t clientBlock, uint32_t callType, uint32_t selector, uint64_t argument,
                        FILE_OBJECT* fileObject, KPROCESSOR_MODE mode);

// Whether the calling thread is inside an operation a kernel child driver
// called through its session: what the host does then must not take that
// child away, since its session would wait for this very call.
bool InKernelSessionCall();

// Detaches the first-attached session of the file object: its clients are
// dropped, the session is destroyed. False when the file object had none.
bool DetachFileSession(FILE_OBJECT* fileObject);

// The operation that registers a client, whose result is the new client id.
constexpr uint32_t kSelectorRegisterClient = 6;

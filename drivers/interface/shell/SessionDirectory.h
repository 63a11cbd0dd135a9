// The opaque references that clients see for sessions (the ClientBlock's
// driver-session field, the third word of a ClientTarget): ids that the
// driver maps back to its sessions, never kernel addresses. Lookups may
// come at dispatch level; a spin lock guards the table.
#pragma once

#include <cstdint>

class ApiSession;

class SessionDirectory {
 public:
  // A new id for the session; 0 when the table cannot grow.
  static uint64_t Register(ApiSession* session);
  // After this no lookup finds the session.
  static void Unregister(uint64_t id);
  // The session with a reference on its drain gate taken, or null (no such
  // session, or it is closing; with `kernelOnly` also a user client's
  // session). The caller releases the gate.
  static ApiSession* Acquire(uint64_t id, bool kernelOnly = false);
  // Removes a kernel client's session from the table and hands it to the
  // caller, who destroys it; null when the id names no kernel session. Of
  // two callers closing one session only one receives it.
  static ApiSession* TakeKernelSession(uint64_t id);
  // Sessions registered now (leak checks).
  static uint32_t Count();
};

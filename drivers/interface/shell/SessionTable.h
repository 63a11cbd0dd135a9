// The driver-wide table that ties each user session to the file object of
// the handle that attached it, in attach order, so that closing a handle
// detaches its sessions. Created on first use, freed when it becomes empty;
// a fast mutex guards it (passive level only).
#pragma once

#include <cstdint>

class ApiSession;
struct FILE_OBJECT;

class SessionTable {
 public:
  // False when the table cannot grow.
  static bool Append(FILE_OBJECT* fileObject, ApiSession* session);
  // Removes and answers the first-attached session of the file object
  // (null when it has none); the others keep their order.
  static ApiSession* RemoveFirst(FILE_OBJECT* fileObject);
  // Removes the entry of this session (an attach being undone).
  static void Remove(ApiSession* session);
  // The session of this file object whose reference is `sessionId`, with a
  // reference on its drain gate taken (the caller releases it); null when
  // there is none or it is closing.
  static ApiSession* Acquire(FILE_OBJECT* fileObject, uint64_t sessionId);
  static uint32_t Count();
  // Removes every entry and answers them (for the shell's teardown); the
  // caller destroys the sessions and frees the array with FreeDrained.
  static uint32_t Drain(ApiSession*** sessions);
  static void FreeDrained(ApiSession** sessions);
};

// System threads, object references and kernel handles. A system thread is
// a machine thread that starts at PASSIVE_LEVEL in kernel mode; its thread
// object is a dispatcher object that becomes signalled when the thread ends.
// ObReferenceObjectByHandle turns a handle (a user program's event, a
// kernel thread handle) into a referenced object pointer that the kernel's
// wait and set calls take.
#pragma once

#include "platform/wdm/ke.h"

typedef VOID KSTART_ROUTINE(PVOID context);
typedef KSTART_ROUTINE* PKSTART_ROUTINE;

struct CLIENT_ID {
  HANDLE UniqueProcess;
  HANDLE UniqueThread;
};
typedef CLIENT_ID* PCLIENT_ID;

struct OBJECT_TYPE;
typedef OBJECT_TYPE* POBJECT_TYPE;
// Object types, passed as *ExEventObjectType and so on.
extern POBJECT_TYPE* ExEventObjectType;
extern POBJECT_TYPE* ExSemaphoreObjectType;
extern POBJECT_TYPE* PsThreadType;
extern POBJECT_TYPE* PsProcessType;
extern POBJECT_TYPE* IoFileObjectType;

struct OBJECT_HANDLE_INFORMATION {
  ULONG HandleAttributes;
  ACCESS_MASK GrantedAccess;
};
typedef OBJECT_HANDLE_INFORMATION* POBJECT_HANDLE_INFORMATION;

#ifndef THREAD_ALL_ACCESS
#define THREAD_ALL_ACCESS 0x1FFFFFu
#endif
#ifndef EVENT_MODIFY_STATE
#define EVENT_MODIFY_STATE 0x0002u
#endif
#ifndef EVENT_ALL_ACCESS
#define EVENT_ALL_ACCESS 0x1F0003u
#endif
#define EVENT_QUERY_STATE 0x0001u

// Creates a system thread running routine(context). process must be null;
// the handle is a kernel handle when the attributes ask for OBJ_KERNEL_HANDLE.
NTSTATUS PsCreateSystemThread(PHANDLE threadHandle, ULONG desiredAccess, POBJECT_ATTRIBUTES attributes,
                              HANDLE process, PCLIENT_ID clientId, PKSTART_ROUTINE routine, PVOID context);
// Ends the calling system thread.
[[noreturn]] NTSTATUS PsTerminateSystemThread(NTSTATUS exitStatus);
HANDLE PsGetCurrentThreadId();
HANDLE PsGetCurrentProcessId();
PETHREAD PsGetCurrentThread();
PEPROCESS PsGetCurrentProcess();
PEPROCESS IoGetCurrentProcess();
BOOLEAN PsIsSystemThread(PETHREAD thread);
BOOLEAN PsGetVersion(PULONG major, PULONG minor, PULONG build, PUNICODE_STRING csdVersion);

// The object behind a handle, referenced. A handle opened in kernel mode is
// refused for a UserMode caller; an object of another type than asked is
// refused with STATUS_OBJECT_TYPE_MISMATCH.
NTSTATUS ObReferenceObjectByHandle(HANDLE handle, ACCESS_MASK access, POBJECT_TYPE type, KPROCESSOR_MODE mode,
                                   PVOID* object, POBJECT_HANDLE_INFORMATION info);
NTSTATUS ObReferenceObjectByPointer(PVOID object, ACCESS_MASK access, POBJECT_TYPE type, KPROCESSOR_MODE mode);
LONG_PTR ObfReferenceObject(PVOID object);
LONG_PTR ObfDereferenceObject(PVOID object);
#define ObReferenceObject(o) ObfReferenceObject(o)
#define ObDereferenceObject(o) ObfDereferenceObject(o)
NTSTATUS ZwClose(HANDLE handle);
#define NtClose ZwClose

namespace platform::wdm {

// System threads still running (for tests and the machine's shutdown).
int RunningSystemThreads();

}  // namespace platform::wdm

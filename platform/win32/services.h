// The service control manager: the machine's table of Windows services, as
// far as callers enumerate it and read the services' states.
//
// The table belongs to the machine, not to a program. A fresh table holds
// what the machine's installation put there: "ZARN_ZeroConf Service" (a
// SERVICE_WIN32_OWN_PROCESS, display name "ZARN ZeroConf Service"), whose
// state follows the machine's zero-configuration daemon, avahi: running
// while the daemon answers on its local socket, stopped otherwise. Each
// enumeration asks anew.
//
// Handles: OpenSCManagerW hands out a manager handle (only the local machine
// and the active database; any other name gives ERROR_INVALID_NAME or
// ERROR_DATABASE_DOES_NOT_EXIST); CloseServiceHandle releases it. A handle
// opened without SC_MANAGER_ENUMERATE_SERVICE is refused by
// EnumServicesStatusW with ERROR_ACCESS_DENIED.
//
// EnumServicesStatusW fills the buffer with as many records as fit, their
// texts packed behind the records. When not all fit it answers FALSE with
// ERROR_MORE_DATA, the records that fit, the bytes the remaining ones need
// and, when the caller passed one, a resume handle to go on with.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/win32/types.h"

typedef struct SC_HANDLE__* SC_HANDLE;
typedef SC_HANDLE* LPSC_HANDLE;

#define SERVICES_ACTIVE_DATABASEW u"ServicesActive"

#define SC_MANAGER_CONNECT 0x0001u
#define SC_MANAGER_CREATE_SERVICE 0x0002u
#define SC_MANAGER_ENUMERATE_SERVICE 0x0004u
#define SC_MANAGER_LOCK 0x0008u
#define SC_MANAGER_QUERY_LOCK_STATUS 0x0010u
#define SC_MANAGER_MODIFY_BOOT_CONFIG 0x0020u
#define SC_MANAGER_ALL_ACCESS 0xF003Fu

#define SERVICE_KERNEL_DRIVER 0x00000001u
#define SERVICE_FILE_SYSTEM_DRIVER 0x00000002u
#define SERVICE_DRIVER 0x0000000Bu
#define SERVICE_WIN32_OWN_PROCESS 0x00000010u
#define SERVICE_WIN32_SHARE_PROCESS 0x00000020u
#define SERVICE_WIN32 0x00000030u

#define SERVICE_ACTIVE 0x00000001u
#define SERVICE_INACTIVE 0x00000002u
#define SERVICE_STATE_ALL 0x00000003u

#define SERVICE_STOPPED 0x00000001u
#define SERVICE_START_PENDING 0x00000002u
#define SERVICE_STOP_PENDING 0x00000003u
#define SERVICE_RUNNING 0x00000004u
#define SERVICE_CONTINUE_PENDING 0x00000005u
#define SERVICE_PAUSE_PENDING 0x00000006u
#define SERVICE_PAUSED 0x00000007u

#define SERVICE_ACCEPT_STOP 0x00000001u
#define SERVICE_ACCEPT_PAUSE_CONTINUE 0x00000002u

struct SERVICE_STATUS {
  DWORD dwServiceType;
  DWORD dwCurrentState;
  DWORD dwControlsAccepted;
  DWORD dwWin32ExitCode;
  DWORD dwServiceSpecificExitCode;
  DWORD dwCheckPoint;
  DWORD dwWaitHint;
};
typedef SERVICE_STATUS* LPSERVICE_STATUS;

struct ENUM_SERVICE_STATUSW {
  LPWSTR lpServiceName;
  LPWSTR lpDisplayName;
  SERVICE_STATUS ServiceStatus;
};
typedef ENUM_SERVICE_STATUSW* LPENUM_SERVICE_STATUSW;

SC_HANDLE OpenSCManagerW(LPCWSTR machineName, LPCWSTR databaseName, DWORD desiredAccess);
BOOL EnumServicesStatusW(SC_HANDLE manager, DWORD serviceType, DWORD serviceState, LPENUM_SERVICE_STATUSW services,
                         DWORD bufferSize, LPDWORD bytesNeeded, LPDWORD servicesReturned, LPDWORD resumeHandle);
BOOL CloseServiceHandle(SC_HANDLE handle);

namespace platform {

// The name of the machine's zero-configuration daemon's service.
inline constexpr const char16_t* kZeroConfServiceName = u"ZARN_ZeroConf Service";

// Where a service's state comes from: asked at every enumeration.
using ServiceStateSource = std::function<DWORD()>;

// Adds a service to the machine's table, or replaces the one of that name
// (names compare case-insensitively, as the manager compares them).
void InstallService(std::u16string_view name, std::u16string_view displayName, DWORD serviceType,
                    ServiceStateSource state);
// False when the table has no service of that name.
bool RemoveService(std::u16string_view name);
// Pins a service's state (tests); 0 lets it follow its source again. False
// when the table has no service of that name.
bool PinServiceState(std::u16string_view name, DWORD state);
// The table as the installation left it (tests).
void ResetServiceTable();

// The state of the machine's zero-configuration daemon: SERVICE_RUNNING while
// avahi-daemon accepts a connection on its local socket, else SERVICE_STOPPED.
DWORD ZeroConfDaemonState();

}  // namespace platform

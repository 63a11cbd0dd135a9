// The requests a program sends to a port class filter, all by
// DeviceIoControl on a handle opened by the filter's device-interface
// path. A handle is bound to its filter by the path's reference string
// (the subdevice name) and then carries at most one pin. Every request is
// METHOD_BUFFERED: the I/O manager checks and copies the program's buffers,
// and the filter checks each length before it reads a field.
#pragma once

#include <cstdint>

#include "platform/ks/ks.h"
#include "platform/wdm/io.h"

#define ZARN_KS_IOCTL(function) CTL_CODE(FILE_DEVICE_KS, (0x800 + (function)), METHOD_BUFFERED, FILE_ANY_ACCESS)
// In: the subdevice name (UTF-16, no terminator needed).
#define IOCTL_ZARN_KS_BIND_FILTER ZARN_KS_IOCTL(0)
// In: ZARN_KS_PIN_CREATE. Out: the format the pin was made with (up to
// KSDATAFORMAT_WAVEFORMATEXTENSIBLE).
#define IOCTL_ZARN_KS_CREATE_PIN ZARN_KS_IOCTL(1)
// In: ULONG KSSTATE. The filter walks the states between in order.
#define IOCTL_ZARN_KS_SET_STATE ZARN_KS_IOCTL(2)
// Out: KSAUDIO_POSITION.
#define IOCTL_ZARN_KS_GET_POSITION ZARN_KS_IOCTL(3)
// In: ZARN_KS_PROPERTY. Out: the value. A pin property's request names
// the pin's stream as its minor target.
#define IOCTL_ZARN_KS_PROPERTY ZARN_KS_IOCTL(4)
// Cyclic pins: In: bytes to play (render). Out: bytes recorded (capture).
#define IOCTL_ZARN_KS_WRITE_STREAM ZARN_KS_IOCTL(5)
#define IOCTL_ZARN_KS_READ_STREAM ZARN_KS_IOCTL(6)
// WaveRT pins: In: ZARN_KS_RT_BUFFER_REQUEST. Out: ZARN_KS_RT_BUFFER
// (the buffer and the position register mapped into the program).
#define IOCTL_ZARN_KS_RT_BUFFER ZARN_KS_IOCTL(7)
// WaveRT pins: waits for the pin's notification event (In: ULONG
// milliseconds); STATUS_TIMEOUT when it did not come.
#define IOCTL_ZARN_KS_RT_WAIT ZARN_KS_IOCTL(8)
// WaveRT pins: sets the notification event, so that a program's own
// waiter wakes when it stops.
#define IOCTL_ZARN_KS_RT_WAKE ZARN_KS_IOCTL(9)

struct ZARN_KS_PIN_CREATE {
  ULONG PinId;
  KSDATARANGE_AUDIO Range;  // the program's range
};

struct ZARN_KS_PROPERTY {
  GUID Set;
  ULONG Id;
  ULONG Flags;  // KSPROPERTY_TYPE_GET / SET
  ULONG Pin;    // ULONG(-1): the filter's own property
};

struct ZARN_KS_RT_BUFFER_REQUEST {
  ULONG RequestedSize;
  ULONG NotificationCount;
};

struct ZARN_KS_RT_BUFFER {
  ULONGLONG Buffer;    // the program's address of the pin's buffer
  ULONGLONG Register;  // the program's address of the position register
  ULONG ActualSize;
  ULONG Reserved;
};

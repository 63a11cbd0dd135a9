// The USB MIDI driver's objects as the function driver on its bus children
// (and its control device's users) see them: the object of one interface,
// its description record, one open USB port and the opener's listener, the
// child's identity, and the byte pipe's requests and records. The layouts
// cross drivers, so every size and offset is fixed here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "drivers/bus/include/ChildBus.h"
#include "platform/wdm/io.h"
#include "platform/wdm/ntdef.h"

inline constexpr char16_t kUsbMidiServiceName[] = u"zarnusb64";
inline constexpr char16_t kUsbMidiDeviceName[] = u"\\DosDevices\\ZARNUSB64";
inline constexpr char16_t kUsbMidiUserDeviceName[] = u"\\\\.\\ZARNUSB64";
inline constexpr char kUsbMidiChildHardwareId[] = "ZarnUSB64\\ZarnMidi64";
// {A3A0E050-F83C-4893-9FA3-296D70F588F1}: UsbMidiDevice.
inline constexpr GUID kUsbMidiDeviceInterfaceId = {0xA3A0E050, 0xF83C, 0x4893,
                                                   {0x9F, 0xA3, 0x29, 0x6D, 0x70, 0xF5, 0x88, 0xF1}};
// {023655EB-0F56-45A8-8339-B82698F02FA7}: UsbMidiPort.
inline constexpr GUID kUsbMidiPortInterfaceId = {0x023655EB, 0x0F56, 0x45A8,
                                                 {0x83, 0x39, 0xB8, 0x26, 0x98, 0xF0, 0x2F, 0xA7}};
// {D1153D56-ADB1-4D7F-A7BE-A52FFB2C588A}: the kind of the MIDI children.
inline constexpr GUID kUsbMidiChildKind = {0xD1153D56, 0xADB1, 0x4D7F,
                                           {0xA7, 0xBE, 0xA5, 0x2F, 0xFB, 0x2C, 0x58, 0x8A}};
// {68A1CAC6-2898-49ED-A64A-76AF1B8B6726}: the device interface registered on
// each interface's physical device object.
inline constexpr GUID kUsbMidiInterfaceClass = {0x68A1CAC6, 0x2898, 0x49ED,
                                                {0xA6, 0x4A, 0x76, 0xAF, 0x1B, 0x8B, 0x67, 0x26}};

// The byte pipe of the control device: METHOD_NEITHER codes of the sound
// device type (the input-buffer pointer receives a read's reply, the
// output-buffer pointer carries a write's request).
#define IOCTL_BYTEPIPE_CLOSE CTL_CODE(FILE_DEVICE_SOUND, 0x999, METHOD_NEITHER, FILE_ANY_ACCESS)
#define IOCTL_BYTEPIPE_READ CTL_CODE(FILE_DEVICE_SOUND, 0xAAA, METHOD_NEITHER, FILE_ANY_ACCESS)
#define IOCTL_BYTEPIPE_WRITE CTL_CODE(FILE_DEVICE_SOUND, 0xBBB, METHOD_NEITHER, FILE_ANY_ACCESS)
inline constexpr ULONG kBytePipeBufferBytes = 2048;

struct BytePipeReadReply {
  ULONG overflow;  // 1: received bytes were dropped, the buffer being full
  ULONG count;     // at most 2047
  UCHAR bytes[kBytePipeBufferBytes];
};
static_assert(sizeof(BytePipeReadReply) == 8 + 2048);

struct BytePipeWriteRequest {
  ULONG count;
  UCHAR bytes[1];  // count bytes
};
static_assert(offsetof(BytePipeWriteRequest, bytes) == 4);

struct UsbMidiDeviceInfo {
  ULONG ports;   // USB ports
  ULONG second;  // the second and third values of the interface's family
  ULONG third;
  ULONG mode;    // 2 or 3
  ULONG kind;    // the device kind, 1 to 5
  ULONG index;   // the device index, also the child's instance
  const WCHAR* product;  // NUL-terminated, owned by the device
};
static_assert(sizeof(UsbMidiDeviceInfo) == 32);
static_assert(offsetof(UsbMidiDeviceInfo, product) == 24);

// What the opener of a port implements; the USB MIDI driver calls slots 3
// and 4 only, at dispatch level from its USB completions (OnWriteDone also
// at passive level from a pipe's recovery).
class MidiPortListener {
 public:
  virtual NTSTATUS QueryInterface(const GUID& interfaceId, void** object) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  virtual void OnData(const UCHAR* bytes, ULONG count, const ULONGLONG* time) = 0;
  virtual void OnWriteDone() = 0;

 protected:
  ~MidiPortListener() = default;
};

// One open USB port; released by its opener.
class UsbMidiPort {
 public:
  virtual NTSTATUS QueryInterface(const GUID& interfaceId, void** object) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  virtual NTSTATUS GetPortInfo(void* record) = 0;
  virtual NTSTATUS GetTime(ULONGLONG* microseconds) = 0;
  // Takes what it can of the bytes; `count` returns the bytes taken.
  virtual NTSTATUS Write(const UCHAR* bytes, ULONG* count) = 0;
  virtual void Suspend() = 0;
  virtual void Resume() = 0;
  virtual void Pause() = 0;
  virtual void Unpause() = 0;

 protected:
  ~UsbMidiPort() = default;
};

// {5C1E7B3A-2F4D-4C62-9E83-0A7D6B21C4F5}: a second interface of an open
// port, answered by its QueryInterface: the writes it has on the bus.
inline constexpr GUID kUsbMidiPortWritesInterfaceId = {0x5C1E7B3A, 0x2F4D, 0x4C62,
                                                       {0x9E, 0x83, 0x0A, 0x7D, 0x6B, 0x21, 0xC4, 0xF5}};
class UsbMidiPortWrites {
 public:
  virtual NTSTATUS QueryInterface(const GUID& interfaceId, void** object) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  // At passive level: waits until the writes the port has on the bus are
  // complete, up to `milliseconds` of machine time.
  virtual void WaitForWrites(ULONG milliseconds) = 0;

 protected:
  ~UsbMidiPortWrites() = default;
};

// The object of one interface, the parent object of its bus child.
class UsbMidiDevice : public ChildParentObject {
 public:
  virtual NTSTATUS GetDeviceInfo(UsbMidiDeviceInfo* info) = 0;
  virtual NTSTATUS OpenPort(ULONG index, MidiPortListener* listener, UsbMidiPort** port) = 0;
  virtual NTSTATUS Start() = 0;
  virtual void Stop() = 0;
  virtual void MarkRemoved() = 0;
  virtual void PausePorts() = 0;
  virtual void ResumePorts() = 0;
  virtual NTSTATUS SetPortValues(ULONG third, ULONG second) = 0;
  virtual ULONG GetKind() = 0;

 protected:
  ~UsbMidiDevice() = default;
};

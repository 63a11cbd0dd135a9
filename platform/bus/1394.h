// The IEEE 1394 bus driver's requests as function drivers send them: an
// internal device control IOCTL_1394_CLASS whose first argument is an IRB.
// Asynchronous reads and writes of a node's address space, the
// isochronous bandwidth, channels, resources, buffers and transfers, the
// cycle time, host address ranges that nodes write into, the local host's
// information, node addresses, speeds, the configuration information,
// bus resets and their notification, and the generation count.
//
// ROM data and asynchronous payloads are handed out as the node holds
// them: quadlets in bus (big-endian) byte order.
#pragma once

#include "platform/wdm/mm.h"
#include "platform/wdm/ntdef.h"
#include "platform/wdm/slist.h"

#define IOCTL_1394_CLASS 0x0022021Du

#define REQUEST_ASYNC_READ 0
#define REQUEST_ASYNC_WRITE 1
#define REQUEST_ISOCH_ALLOCATE_BANDWIDTH 3
#define REQUEST_ISOCH_ALLOCATE_CHANNEL 4
#define REQUEST_ISOCH_ALLOCATE_RESOURCES 5
#define REQUEST_ISOCH_ATTACH_BUFFERS 6
#define REQUEST_ISOCH_DETACH_BUFFERS 7
#define REQUEST_ISOCH_FREE_BANDWIDTH 8
#define REQUEST_ISOCH_FREE_CHANNEL 9
#define REQUEST_ISOCH_FREE_RESOURCES 10
#define REQUEST_ISOCH_LISTEN 11
#define REQUEST_ISOCH_STOP 12
#define REQUEST_ISOCH_TALK 13
#define REQUEST_ISOCH_QUERY_CYCLE_TIME 14
#define REQUEST_ALLOCATE_ADDRESS_RANGE 17
#define REQUEST_FREE_ADDRESS_RANGE 18
#define REQUEST_GET_LOCAL_HOST_INFO 19
#define REQUEST_GET_ADDR_FROM_DEVICE_OBJECT 20
#define REQUEST_GET_SPEED_BETWEEN_DEVICES 22
#define REQUEST_GET_CONFIGURATION_INFO 24
#define REQUEST_BUS_RESET 25
#define REQUEST_GET_GENERATION_COUNT 26
#define REQUEST_BUS_RESET_NOTIFICATION 29
#define REQUEST_ASYNC_STREAM 30

// The most an asynchronous-stream packet carries.
#define ASYNC_STREAM_MAX_BYTES 2048

// The bus driver's answer to a request of an older bus generation (the
// callers compare it with bits 8-15 masked off).
#define STATUS_INVALID_GENERATION ((NTSTATUS)0xC0120090L)

// Speeds (fulSpeed, SpeedSelected, GET_SPEED_BETWEEN_DEVICES).
#define SPEED_FLAGS_100 0x01
#define SPEED_FLAGS_200 0x02
#define SPEED_FLAGS_400 0x04
#define SPEED_FLAGS_800 0x08

// GET_ADDR_FROM_DEVICE_OBJECT and GET_SPEED_BETWEEN_DEVICES flags.
#define USE_LOCAL_NODE 1

// Local host information levels and the capability bits of level 2.
#define GET_HOST_CAPABILITIES 2
#define GET_HOST_DMA_CAPABILITIES 8
#define HOST_INFO_PACKET_BASED 0x00000001
#define HOST_INFO_STREAM_BASED 0x00000002
#define HOST_INFO_SUPPORTS_ISOCH_STRIPPING 0x00000004
#define HOST_INFO_SUPPORTS_START_ON_CYCLE 0x00000008
#define HOST_INFO_SUPPORTS_RETURNING_ISO_HDR 0x00000010
#define HOST_INFO_SUPPORTS_ISO_HDR_INSERTION 0x00000020

// Isochronous resource flags.
#define RESOURCE_USED_IN_LISTENING 0x00000001
#define RESOURCE_USED_IN_TALKING 0x00000002
#define RESOURCE_BUFFERS_CIRCULAR 0x00000004
#define RESOURCE_STRIP_ADDITIONAL_QUADLETS 0x00000008
#define RESOURCE_TIME_STAMP_ON_COMPLETION 0x00000010
#define RESOURCE_SYNCH_ON_TIME 0x00000020
#define RESOURCE_USE_PACKET_BASED 0x00000040

// The channel any free one (ALLOCATE_CHANNEL), the number of channels.
#define ISOCH_ANY_CHANNEL 0xFFFFFFFFu
#define ISOCH_MAX_CHANNELS 64

// Isochronous descriptor flags.
#define DESCRIPTOR_SYNCH_ON_SY 0x00000001
#define DESCRIPTOR_SYNCH_ON_TAG 0x00000002
#define DESCRIPTOR_SYNCH_ON_TIME 0x00000004
#define DESCRIPTOR_USE_SY_TAG_IN_FIRST 0x00000008
#define DESCRIPTOR_TIME_STAMP_ON_COMPLETION 0x00000010
#define DESCRIPTOR_PRIORITY_TIME_DELIVERY 0x00000020
#define DESCRIPTOR_HEADER_SCATTER_GATHER 0x00000040

// Address ranges: access and notification options.
#define ACCESS_FLAGS_TYPE_READ 1
#define ACCESS_FLAGS_TYPE_WRITE 2
#define ACCESS_FLAGS_TYPE_LOCK 4
#define ACCESS_FLAGS_TYPE_BROADCAST 8
#define NOTIFY_FLAGS_NEVER 0
#define NOTIFY_FLAGS_AFTER_READ 1
#define NOTIFY_FLAGS_AFTER_WRITE 2
#define NOTIFY_FLAGS_AFTER_LOCK 4

// Bus reset notification registration.
#define REGISTER_NOTIFICATION_ROUTINE 1
#define DEREGISTER_NOTIFICATION_ROUTINE 2

#define BUS_RESET_FLAGS_PERFORM_RESET 1
#define BUS_RESET_FLAGS_FORCE_ROOT 2

#define IRB_BUS_RESERVED_SZ 8
#define IRB_PORT_RESERVED_SZ 8

struct NODE_ADDRESS {
  USHORT NA_Node_Number : 6;
  USHORT NA_Bus_Number : 10;
};

struct ADDRESS_OFFSET {
  USHORT Off_High;
  ULONG Off_Low;
};

struct IO_ADDRESS {
  NODE_ADDRESS IA_Destination_ID;
  ADDRESS_OFFSET IA_Destination_Offset;
};

struct ADDRESS_RANGE {
  USHORT AR_Off_High;
  USHORT AR_Length;
  ULONG AR_Off_Low;
};
typedef ADDRESS_RANGE* PADDRESS_RANGE;

// A bus time: seconds (7 bits), cycles (13 bits, 0-7999) and offset
// (12 bits, 0-3071), as the cycle-time register holds it.
struct CYCLE_TIME {
  ULONG CL_CycleOffset : 12;
  ULONG CL_CycleCount : 13;
  ULONG CL_SecondCount : 7;
};
static_assert(sizeof(CYCLE_TIME) == 4);

typedef void (*PBUS_NOTIFICATION)(PVOID context);
typedef void (*PISOCH_CALLBACK)(PVOID context1, PVOID context2);

struct ISOCH_DESCRIPTOR {
  ULONG fulFlags;
  PMDL Mdl;
  ULONG ulLength;
  ULONG nMaxBytesPerFrame;
  ULONG ulSynch;
  ULONG ulTag;
  CYCLE_TIME CycleTime;
  PISOCH_CALLBACK Callback;
  PVOID Context1;
  PVOID Context2;
  NTSTATUS status;
  ULONG_PTR DeviceReserved[8];
  ULONG_PTR BusReserved[8];
  ULONG_PTR PortReserved[16];
};
typedef ISOCH_DESCRIPTOR* PISOCH_DESCRIPTOR;

// One buffer of an address range's FIFO: the caller's list entry and the
// MDL the bus writes into.
struct ADDRESS_FIFO {
  SLIST_ENTRY FifoList;
  PMDL FifoMdl;
};
typedef ADDRESS_FIFO* PADDRESS_FIFO;

// What a notification routine of an address range receives after a node
// wrote into the range: the FIFO element that holds the data, its offset
// in the range and its length.
struct NOTIFICATION_INFO {
  PMDL Mdl;
  ULONG ulOffset;
  ULONG nLength;
  ULONG fulNotificationOptions;
  PVOID Context;
  PADDRESS_FIFO Fifo;
  PVOID RequestPacket;
  PMDL ResponseMdl;
  PVOID* ResponsePacket;
  PULONG ResponseLength;
  PVOID* ResponseEvent;
};
typedef NOTIFICATION_INFO* PNOTIFICATION_INFO;
typedef void (*PNOTIFICATION_ROUTINE)(PNOTIFICATION_INFO info);

struct GET_LOCAL_HOST_INFO2 {
  ULONG HostCapabilities;
  ULONG MaxAsyncReadRequest;
  ULONG MaxAsyncWriteRequest;
};

struct GET_LOCAL_HOST_INFO8 {
  ULONG MaxDmaBufferSize;
  ULONG MaxOutstandingDmaRequests;
};

// The start of a node's configuration ROM: the bus information block and
// the root directory's header (six quadlets).
struct CONFIG_ROM {
  ULONG CR_Info;
  ULONG CR_Signiture;
  ULONG CR_BusInfoBlockCaps;
  ULONG CR_Node_UniqueID[2];
  ULONG CR_Root_Info;
};
typedef CONFIG_ROM* PCONFIG_ROM;

struct TEXTUAL_LEAF {
  USHORT TL_CRC;
  USHORT TL_Length;
  ULONG TL_Spec_Id;
  ULONG TL_Language_Id;
  UCHAR TL_Data;
};
typedef TEXTUAL_LEAF* PTEXTUAL_LEAF;

struct IRB_REQ_GET_CONFIGURATION_INFORMATION {
  PCONFIG_ROM ConfigRom;
  ULONG UnitDirectoryBufferSize;
  PVOID UnitDirectory;
  IO_ADDRESS UnitDirectoryLocation;
  ULONG UnitDependentDirectoryBufferSize;
  PVOID UnitDependentDirectory;
  IO_ADDRESS UnitDependentDirectoryLocation;
  ULONG VendorLeafBufferSize;
  PTEXTUAL_LEAF VendorLeaf;
  ULONG ModelLeafBufferSize;
  PTEXTUAL_LEAF ModelLeaf;
};

struct IRB_REQ_BUS_RESET {
  ULONG fulFlags;
};

struct IRB_REQ_ASYNC_READ {
  IO_ADDRESS DestinationAddress;
  ULONG nNumberOfBytesToRead;
  ULONG nBlockSize;
  ULONG fulFlags;
  PMDL Mdl;
  ULONG ulGeneration;
  UCHAR chPriority;
  UCHAR nSpeed;
  UCHAR tCode;
  UCHAR Reserved;
  ULONG ElapsedTime;
};

struct IRB_REQ_ASYNC_WRITE {
  IO_ADDRESS DestinationAddress;
  ULONG nNumberOfBytesToWrite;
  ULONG nBlockSize;
  ULONG fulFlags;
  PMDL Mdl;
  ULONG ulGeneration;
  UCHAR chPriority;
  UCHAR nSpeed;
  UCHAR tCode;
  UCHAR Reserved;
  ULONG ElapsedTime;
};

struct IRB_REQ_ISOCH_ALLOCATE_BANDWIDTH {
  ULONG nMaxBytesPerFrameRequested;
  ULONG fulSpeed;
  HANDLE hBandwidth;
  ULONG BytesPerFrameAvailable;
  ULONG SpeedSelected;
  ULONG nBandwidthUnitsRequired;
};

struct IRB_REQ_ISOCH_ALLOCATE_CHANNEL {
  ULONG nRequestedChannel;
  ULONG Channel;
  LARGE_INTEGER ChannelsAvailable;
};

struct IRB_REQ_ISOCH_ALLOCATE_RESOURCES {
  ULONG fulSpeed;
  ULONG fulFlags;
  ULONG nChannel;
  ULONG nMaxBytesPerFrame;
  ULONG nNumberOfBuffers;
  ULONG nMaxBufferSize;
  ULONG nQuadletsToStrip;
  HANDLE hResource;
  ULARGE_INTEGER ChannelMask;
};

struct IRB_REQ_ISOCH_ATTACH_BUFFERS {
  HANDLE hResource;
  ULONG nNumberOfDescriptors;
  PISOCH_DESCRIPTOR pIsochDescriptor;
};

struct IRB_REQ_ISOCH_DETACH_BUFFERS {
  HANDLE hResource;
  ULONG nNumberOfDescriptors;
  PISOCH_DESCRIPTOR pIsochDescriptor;
};

struct IRB_REQ_ISOCH_FREE_BANDWIDTH {
  HANDLE hBandwidth;
};

struct IRB_REQ_ISOCH_FREE_CHANNEL {
  ULONG nChannel;
};

struct IRB_REQ_ISOCH_FREE_RESOURCES {
  HANDLE hResource;
};

// LISTEN and TALK: StartTime is used when the flags ask for it; without,
// they start at once.
#define ISOCH_TALK_START_ON_CYCLE 0x1
struct IRB_REQ_ISOCH_LISTEN {
  HANDLE hResource;
  ULONG fulFlags;
  CYCLE_TIME StartTime;
};

struct IRB_REQ_ISOCH_TALK {
  HANDLE hResource;
  ULONG fulFlags;
  CYCLE_TIME StartTime;
};

struct IRB_REQ_ISOCH_STOP {
  HANDLE hResource;
  ULONG fulFlags;
};

struct IRB_REQ_ISOCH_QUERY_CYCLE_TIME {
  CYCLE_TIME CycleTime;
};

struct IRB_REQ_ALLOCATE_ADDRESS_RANGE {
  PMDL Mdl;
  ULONG fulFlags;
  ULONG nLength;
  ULONG MaxSegmentSize;
  ULONG fulAccessType;
  ULONG fulNotificationOptions;
  PNOTIFICATION_ROUTINE Callback;
  PVOID Context;
  ADDRESS_OFFSET Required1394Offset;
  PSLIST_HEADER FifoSListHead;
  PKSPIN_LOCK FifoSpinLock;
  ULONG AddressesReturned;
  PADDRESS_RANGE p1394AddressRange;
  HANDLE hAddressRange;
  PVOID DeviceExtension;
};

struct IRB_REQ_FREE_ADDRESS_RANGE {
  ULONG nAddressesToFree;
  PADDRESS_RANGE p1394AddressRange;
  PHANDLE pAddressRange;
  PVOID DeviceExtension;
};

struct IRB_REQ_GET_LOCAL_HOST_INFORMATION {
  ULONG nLevel;
  PVOID Information;
};

struct IRB_REQ_GET_ADDR_FROM_DEVICE_OBJECT {
  ULONG fulFlags;
  NODE_ADDRESS NodeAddress;
};

struct IRB_REQ_GET_SPEED_BETWEEN_DEVICES {
  ULONG fulFlags;
  ULONG ulNumberOfDestinations;
  struct DEVICE_OBJECT* hDestinationDeviceObjects[64];
  ULONG fulSpeed;
};

struct IRB_REQ_BUS_RESET_NOTIFICATION {
  ULONG fulFlags;
  PBUS_NOTIFICATION ResetRoutine;
  PVOID ResetContext;
};

// An asynchronous-stream packet: the MDL's first nNumberOfBytesToStream
// bytes go out on the channel, to every node listening there.
struct IRB_REQ_ASYNC_STREAM {
  ULONG nNumberOfBytesToStream;
  ULONG fulFlags;
  PMDL Mdl;
  ULONG ulTag;
  ULONG nChannel;
  ULONG ulSynch;
  ULONG Reserved;
  UCHAR nSpeed;
};

struct IRB_REQ_GET_GENERATION_COUNT {
  ULONG GenerationCount;
};

struct IRB {
  ULONG FunctionNumber;
  ULONG Flags;
  ULONG_PTR BusReserved[IRB_BUS_RESERVED_SZ];
  ULONG_PTR PortReserved[IRB_PORT_RESERVED_SZ];
  union {
    IRB_REQ_GET_CONFIGURATION_INFORMATION GetConfigurationInformation;
    IRB_REQ_BUS_RESET BusReset;
    IRB_REQ_ASYNC_READ AsyncRead;
    IRB_REQ_ASYNC_WRITE AsyncWrite;
    IRB_REQ_ISOCH_ALLOCATE_BANDWIDTH IsochAllocateBandwidth;
    IRB_REQ_ISOCH_ALLOCATE_CHANNEL IsochAllocateChannel;
    IRB_REQ_ISOCH_ALLOCATE_RESOURCES IsochAllocateResources;
    IRB_REQ_ISOCH_ATTACH_BUFFERS IsochAttachBuffers;
    IRB_REQ_ISOCH_DETACH_BUFFERS IsochDetachBuffers;
    IRB_REQ_ISOCH_FREE_BANDWIDTH IsochFreeBandwidth;
    IRB_REQ_ISOCH_FREE_CHANNEL IsochFreeChannel;
    IRB_REQ_ISOCH_FREE_RESOURCES IsochFreeResources;
    IRB_REQ_ISOCH_LISTEN IsochListen;
    IRB_REQ_ISOCH_TALK IsochTalk;
    IRB_REQ_ISOCH_STOP IsochStop;
    IRB_REQ_ISOCH_QUERY_CYCLE_TIME IsochQueryCycleTime;
    IRB_REQ_ALLOCATE_ADDRESS_RANGE AllocateAddressRange;
    IRB_REQ_FREE_ADDRESS_RANGE FreeAddressRange;
    IRB_REQ_GET_LOCAL_HOST_INFORMATION GetLocalHostInformation;
    IRB_REQ_GET_ADDR_FROM_DEVICE_OBJECT Get1394AddressFromDeviceObject;
    IRB_REQ_GET_SPEED_BETWEEN_DEVICES GetMaxSpeedBetweenDevices;
    IRB_REQ_BUS_RESET_NOTIFICATION BusResetNotification;
    IRB_REQ_GET_GENERATION_COUNT GetGenerationCount;
    IRB_REQ_ASYNC_STREAM AsyncStream;
    ULONG_PTR Reserved[24];
  } u;
};
typedef IRB* PIRB;
// The request block's size is the bus driver's: callers allocate and zero
// it whole.
static_assert(sizeof(IRB) == 664);

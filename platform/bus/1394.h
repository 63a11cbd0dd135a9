// The IEEE 1394 bus driver's requests as function drivers send them: an
// internal device control IOCTL_1394_CLASS whose first argument is an IRB.
// The request functions built so far are the configuration information
// (the unit's ROM header and directories) and the bus reset; the
// asynchronous and isochronous requests join this header with the FireWire
// transport.
//
// ROM data is handed out as the node holds it: quadlets in bus
// (big-endian) byte order.
#pragma once

#include "platform/wdm/ntdef.h"

#define IOCTL_1394_CLASS 0x0022021Du

#define REQUEST_GET_CONFIGURATION_INFO 24
#define REQUEST_BUS_RESET 25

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

struct IRB {
  ULONG FunctionNumber;
  ULONG Flags;
  ULONG_PTR BusReserved[IRB_BUS_RESERVED_SZ];
  ULONG_PTR PortReserved[IRB_PORT_RESERVED_SZ];
  union {
    IRB_REQ_GET_CONFIGURATION_INFORMATION GetConfigurationInformation;
    IRB_REQ_BUS_RESET BusReset;
    ULONG_PTR Reserved[24];  // room for the requests still to come
  } u;
};
typedef IRB* PIRB;

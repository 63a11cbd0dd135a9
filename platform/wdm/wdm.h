// The kernel layer in one include, for driver code.
#pragma once

#include "platform/wdm/dbg.h"
#include "platform/wdm/ex.h"
#include "platform/wdm/io.h"
#include "platform/wdm/irql.h"
#include "platform/wdm/ke.h"
#include "platform/wdm/mm.h"
#include "platform/wdm/ntdef.h"
#include "platform/wdm/ntstatus.h"
#include "platform/wdm/pnp.h"
#include "platform/wdm/pool.h"
#include "platform/wdm/probe.h"
#include "platform/wdm/ps.h"
#include "platform/wdm/rtl.h"
#include "platform/wdm/zw.h"

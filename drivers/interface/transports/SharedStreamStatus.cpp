#include "drivers/interface/transports/SharedStreamStatus.h"

volatile LONG SuspendFlag = 0;

// The sending end of a console's mailslot and the console launcher: the
// one every program that asks a console for something uses (the video
// library and the drivers' own senders among them), so that the console's
// second start speaks to the running console exactly as they do.
#pragma once

#include "asio/consolemessage/InterAppMsgApi.h"

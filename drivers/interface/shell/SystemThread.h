// Starts a kernel system thread and keeps a referenced pointer to its thread
// object, so the owner can wait on it at shutdown; the handle is closed at
// once. Answers null when the thread could not be created or referenced.
#pragma once

#include "platform/wdm/wdm.h"

PVOID StartSystemThread(PKSTART_ROUTINE routine, PVOID context, KPRIORITY priority);

// The driver's debug output: the kernel debugger, component 79, level 0.
#pragma once

void FWVideoPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The filter every MIDI port of the MIDI drivers shows: a render stream
// pin and its bridge, a capture bridge and its stream pin, two synthesizer
// nodes between them; or, for a port without input, the render half only.
#pragma once

#include "platform/ks/portcls.h"

// The full filter (4 pins, 2 nodes, 4 connections) or the render-only one
// (2 pins, 1 connection). `renderInstances` limits the render pin
// (0: unlimited).
PPCFILTER_DESCRIPTOR MidiFilterDescriptor(bool capture, ULONG renderInstances = 0);

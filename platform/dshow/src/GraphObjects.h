// The graph's own objects, made by the class objects and by the capture
// graph builder: each answers the interface asked for with one reference.
#pragma once

#include "platform/dshow/graph.h"

namespace platform::dshow {

HRESULT CreateFilterGraph(REFIID iid, void** object);
HRESULT CreateCaptureGraphBuilder(REFIID iid, void** object);
// The AVI multiplexer: an output pin for the file writer and an input pin
// more whenever every input is connected.
HRESULT CreateAviMux(REFIID iid, void** object);
// The file writer: one input pin, and the file's name (IFileSinkFilter).
HRESULT CreateFileWriter(REFIID iid, void** object);

}  // namespace platform::dshow

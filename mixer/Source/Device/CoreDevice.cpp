#include "mixer/Source/Device/CoreDevice.h"

CoreDevice::~CoreDevice() = default;

void CoreDevice::ReadAnalysisSamples(AnalysisSampleBlock*) {}

PennaplexServiceClient* CoreDevice::ClientInterface() { return nullptr; }

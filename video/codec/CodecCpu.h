// What the codec knows of the machine, read once when the library loads:
// the processor count (the thread split of RunChannels) and whether the
// vector routines may run (SSE2 and SSSE3). Tests set both.
#pragma once

class CodecCpu {
 public:
  static int ProcessorCount();
  static void SetProcessorCount(int count);
  // True when the processor reports SSE2 and SSSE3; the plain routines run
  // otherwise.
  static bool VectorUnits();
  // Asks the processor again (after a test took features away).
  static void DetectFeatures();
};

// The editor's export to tape as it drives a device-control module: the
// Print2Tape command (10) through the device entry and, once the module
// answers 0, the transfer: the record's setupWaitProc with phase 1 before
// the first frame, phase 2 with each frame of the timeline played out, and
// phase 3 when the transfer has ended, after a cancel too, so the module
// ends its edit. The frames are the playback side's: `playFrame(n)` plays
// out frame n of the timeline and answers false when it cannot go on. A
// module that answers 0 without an export-progress callback leaves a fault
// with the host.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/hosts/premiere/DeviceRecords.h"
#include "platform/hosts/premiere/PremiereHost.h"

namespace premiere_host {

class ExportRoad {
 public:
  static constexpr int16_t kExecute = 2;
  static constexpr int16_t kPrint2Tape = 10;

  struct Result {
    int32_t print2Tape = -1;
    // -1 when the phase was not called.
    int32_t phase1 = -1;
    int32_t phase3 = -1;
    int32_t framesPlayed = 0;
    // The first phase-2 answer other than 0 (the transfer stopped there),
    // else 0.
    int32_t phase2Stop = 0;
  };

  // `entry`: the module's device-control entry, called with `kind`.
  ExportRoad(PremiereHost& host, DeviceEntry entry, int32_t kind) : fHost(host), fEntry(entry), fKind(kind) {}

  // `record` carries the pre-roll and the export's duration in frames;
  // that many frames are played. `begin`, when given, runs once Print2Tape
  // answered 0 and before phase 1: the playback side prepares and starts
  // the timeline's playback for the export, which holds its first picture
  // until the deck comes to the record point. `finish`, when given, runs
  // after the last frame was handed over and before phase 3: the playback
  // side waits there until its last frame is out.
  Result Run(DeviceRecord& record, const std::function<bool(int32_t frame)>& playFrame,
             const std::function<void()>& finish = {}, const std::function<void()>& begin = {});

 private:
  PremiereHost& fHost;
  DeviceEntry fEntry;
  int32_t fKind;
};

}  // namespace premiere_host

#include "platform/hosts/premiere/ExportRoad.h"

namespace premiere_host {

ExportRoad::Result ExportRoad::Run(DeviceRecord& record, const std::function<bool(int32_t frame)>& playFrame,
                                   const std::function<void()>& finish, const std::function<void()>& begin) {
  Result result;
  char* recordPointer = reinterpret_cast<char*>(&record);
  record.fSetupWaitProc = nullptr;
  record.fCommand = kPrint2Tape;
  result.print2Tape = fEntry(kExecute, &recordPointer, fKind);
  if (result.print2Tape != 0) return result;
  const DeviceSetupWaitFunction progress = record.fSetupWaitProc;
  if (!progress) {
    fHost.AddFault("Print2Tape answered 0 without an export-progress callback");
    return result;
  }
  if (begin) begin();
  result.phase1 = progress(nullptr, 1);
  if (result.phase1 == 0) {
    for (int32_t frame = 0; frame < record.fExportDuration; ++frame) {
      if (!playFrame(frame)) break;
      ++result.framesPlayed;
      const int32_t answer = progress(nullptr, 2);
      if (answer != 0) {
        result.phase2Stop = answer;
        break;
      }
    }
    if (result.phase2Stop == 0 && finish) finish();
  }
  result.phase3 = progress(nullptr, 3);
  return result;
}

}  // namespace premiere_host

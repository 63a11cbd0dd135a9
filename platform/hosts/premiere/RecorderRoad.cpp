#include "platform/hosts/premiere/RecorderRoad.h"

#include <cstring>

#include "platform/com/objbase.h"

namespace premiere_host {

RecorderRoad::RecorderRoad(PremiereHost& host, uint64_t swidMask, int32_t presetIndex)
    : fHost(host), fMask(swidMask), fPreset(presetIndex) {
  fOpenRecord.fCallbackData = this;
  fOpenRecord.fFormatProc = &FormatProc;
  fOpenRecord.fMeterProc = &MeterProc;
  fOptions.fParentWindow = host.GetMainWindow();
}

int32_t RecorderRoad::Call(int32_t selector, intptr_t param1, intptr_t param2) {
  return fHost.CallRecorder(fMask, fPreset, selector, param1, param2);
}

int32_t RecorderRoad::Startup() {
  fApartmentsBefore = platform::com::ThreadApartmentCount();
  const int32_t result = Call(kRecordStartup, reinterpret_cast<intptr_t>(&fModuleInfo), 0);
  if (platform::com::ThreadApartmentCount() != fApartmentsBefore + 1)
    fHost.AddFault("Startup left the thread without a COM apartment of its own");
  return result;
}

int32_t RecorderRoad::Open() {
  return Call(kRecordOpen, reinterpret_cast<intptr_t>(&fInstance), reinterpret_cast<intptr_t>(&fOpenRecord));
}

int32_t RecorderRoad::ShowOptions(int32_t optionsMode) {
  fOptions.fOptionsMode = optionsMode;
  return Call(kRecordShowOptions, reinterpret_cast<intptr_t>(fInstance), reinterpret_cast<intptr_t>(&fOptions));
}

int32_t RecorderRoad::SetActive(intptr_t flag) {
  return Call(kRecordSetActive, reinterpret_cast<intptr_t>(fInstance), flag);
}

int32_t RecorderRoad::Idle() {
  return Call(kRecordIdle, reinterpret_cast<intptr_t>(fInstance), reinterpret_cast<intptr_t>(&fStatus));
}

void RecorderRoad::SetCapture(const std::u16string& path, bool video, bool audio, int32_t frameCount,
                              int32_t timecodeIn, bool preroll, int16_t hostRate, bool abortOnDrop) {
  fParams = RecordCaptureParams{};
  fParams.fCaptureVideo = video ? 1 : 0;
  fParams.fCaptureAudio = audio ? 1 : 0;
  const size_t units = path.size() < 259 ? path.size() : 259;
  std::memcpy(fParams.fFilePath, path.data(), units * sizeof(char16_t));
  fParams.fStatusProc = &StatusProc;
  fParams.fPrerollProc = preroll ? &PrerollProc : nullptr;
  fParams.fFrameCount = frameCount;
  fParams.fAbortOnDrop = abortOnDrop ? 1 : 0;
  fParams.fHostRate = hostRate;
  fParams.fTimecodeIn = timecodeIn;
}

int32_t RecorderRoad::PrepRecord8() {
  return Call(kRecordPrepRecord8, reinterpret_cast<intptr_t>(fInstance), reinterpret_cast<intptr_t>(&fParams));
}

int32_t RecorderRoad::StartRecord() {
  fFileInfo = RecordFileInfo{};
  return Call(kRecordStartRecord, reinterpret_cast<intptr_t>(fInstance), reinterpret_cast<intptr_t>(&fFileInfo));
}

int32_t RecorderRoad::ServiceRecord() { return Call(kRecordServiceRecord, reinterpret_cast<intptr_t>(fInstance), 0); }
int32_t RecorderRoad::StopRecord() { return Call(kRecordStopRecord, reinterpret_cast<intptr_t>(fInstance), 0); }
int32_t RecorderRoad::CloseRecord() { return Call(kRecordCloseRecord, reinterpret_cast<intptr_t>(fInstance), 0); }

int32_t RecorderRoad::Close() {
  const int32_t result = Call(kRecordClose, reinterpret_cast<intptr_t>(fInstance), 0);
  fInstance = nullptr;
  return result;
}

int32_t RecorderRoad::Shutdown() {
  const int32_t result = Call(kRecordShutdown, 0, 0);
  if (platform::com::ThreadApartmentCount() != fApartmentsBefore)
    fHost.AddFault("Shutdown did not undo the COM apartment Startup made");
  return result;
}

std::vector<RecorderRoad::Step> RecorderRoad::Play(const std::function<void()>& whileRecording, int maxServices) {
  std::vector<Step> steps;
  auto note = [&steps](int32_t selector, int32_t result) { steps.push_back(Step{selector, result}); };
  note(kRecordStartup, Startup());
  note(kRecordOpen, Open());
  note(kRecordShowOptions, ShowOptions());
  note(kRecordSetActive, SetActive(1));
  note(kRecordIdle, Idle());
  note(kRecordPrepRecord8, PrepRecord8());
  note(kRecordStartRecord, StartRecord());
  for (int i = 0; i < maxServices; ++i) {
    if (whileRecording) whileRecording();
    const int32_t result = ServiceRecord();
    note(kRecordServiceRecord, result);
    if (result != 0) break;
  }
  note(kRecordStopRecord, StopRecord());
  note(kRecordCloseRecord, CloseRecord());
  note(kRecordClose, Close());
  note(kRecordShutdown, Shutdown());
  return steps;
}

int32_t RecorderRoad::StatusProc(RecordCallbackData data, char* text, int32_t frames) {
  auto* road = static_cast<RecorderRoad*>(data);
  road->fStatusCalls.push_back(StatusCall{text != nullptr, text ? std::string(text) : std::string(), frames});
  return road->fStatusAnswer;
}

int32_t RecorderRoad::PrerollProc(RecordCallbackData data) {
  auto* road = static_cast<RecorderRoad*>(data);
  ++road->fPrerolls;
  return road->fPrerollAnswer;
}

void RecorderRoad::FormatProc(RecordCallbackData data, int32_t aspectNum, int32_t aspectDen, int32_t width,
                              int32_t height, RecordRate* rate, int32_t dropFrame) {
  auto* road = static_cast<RecorderRoad*>(data);
  road->fFormatCalls.push_back(FormatCall{aspectNum, aspectDen, width, height, rate ? *rate : RecordRate{}, dropFrame});
}

void RecorderRoad::MeterProc(RecordCallbackData data, void* levels) {
  auto* road = static_cast<RecorderRoad*>(data);
  const auto* bytes = static_cast<const uint8_t*>(levels);
  int32_t count = 0;
  std::memcpy(&count, bytes, 4);
  std::vector<MeterEntry> entries;
  for (int32_t i = 0; i < count && i < 6; ++i) {
    MeterEntry entry{};
    const uint8_t* at = bytes + 4 + 9 * i;
    std::memcpy(&entry.level, at, 4);
    std::memcpy(&entry.peak, at + 4, 4);
    entry.zero = at[8];
    entries.push_back(entry);
  }
  road->fMeterCalls.push_back(entries);
}

}  // namespace premiere_host

// The editor's capture road as it drives a capture module: Startup, Open,
// the settings dialog, activation, idle calls while the capture window is
// open, PrepRecord8, StartRecord, ServiceRecord until the clip is done,
// StopRecord, CloseRecord, Close and Shutdown. The road keeps the records
// it passes and what the module reported through each callback; a module
// that initialises COM on Startup without undoing it on Shutdown (or the
// reverse) leaves a fault with the host.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/hosts/premiere/PremiereHost.h"
#include "platform/hosts/premiere/RecorderRecords.h"

namespace premiere_host {

class RecorderRoad {
 public:
  struct StatusCall {
    bool hasText;
    std::string text;
    int32_t frames;
  };
  struct FormatCall {
    int32_t aspectNum, aspectDen, width, height;
    RecordRate rate;
    int32_t dropFrame;
  };
  struct MeterEntry {
    int32_t level, peak;
    uint8_t zero;
  };
  struct Step {
    int32_t selector;
    int32_t result;
  };

  RecorderRoad(PremiereHost& host, uint64_t swidMask, int32_t presetIndex);

  // ---- one selector each ----
  int32_t Startup();
  int32_t Open();
  int32_t ShowOptions(int32_t optionsMode = 0);
  int32_t SetActive(intptr_t flag);
  int32_t Idle();
  // The capture parameters for a clip at `path` (a Windows path).
  void SetCapture(const std::u16string& path, bool video, bool audio, int32_t frameCount, int32_t timecodeIn = -1,
                  bool preroll = false, int16_t hostRate = 30, bool abortOnDrop = false);
  int32_t PrepRecord8();
  int32_t StartRecord();
  int32_t ServiceRecord();
  int32_t StopRecord();
  int32_t CloseRecord();
  int32_t Close();
  int32_t Shutdown();

  // The whole road from Startup to Shutdown. `whileRecording` runs before
  // each ServiceRecord (a test moves the clock there); ServiceRecord is
  // called until it answers anything but 0, at most `maxServices` times.
  std::vector<Step> Play(const std::function<void()>& whileRecording, int maxServices);

  void* Instance() const { return fInstance; }
  RecorderModuleInfo fModuleInfo{};
  RecordOpenRecord fOpenRecord{};
  OptionsRecord fOptions{};
  RecordCaptureParams fParams{};
  RecordFileInfo fFileInfo{};
  RecordStatusRecord fStatus{};
  int32_t fStatusAnswer = 0;
  int32_t fPrerollAnswer = 0;
  int fPrerolls = 0;
  std::vector<StatusCall> fStatusCalls;
  std::vector<FormatCall> fFormatCalls;
  std::vector<std::vector<MeterEntry>> fMeterCalls;

 private:
  static int32_t StatusProc(RecordCallbackData data, char* text, int32_t frames);
  static int32_t PrerollProc(RecordCallbackData data);
  static void FormatProc(RecordCallbackData data, int32_t aspectNum, int32_t aspectDen, int32_t width,
                         int32_t height, RecordRate* rate, int32_t dropFrame);
  static void MeterProc(RecordCallbackData data, void* levels);
  int32_t Call(int32_t selector, intptr_t param1, intptr_t param2);

  PremiereHost& fHost;
  uint64_t fMask;
  int32_t fPreset;
  void* fInstance = nullptr;
  int fApartmentsBefore = 0;
};

}  // namespace premiere_host

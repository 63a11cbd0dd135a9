#include "plugins/premiere/RecorderEntry.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/app/Application.h"
#include "framework/items/WarningMessage.h"
#include "platform/com/objbase.h"
#include "plugins/premiere/CapturePresets.h"
#include "plugins/premiere/ConfigureWnd.h"
#include "plugins/premiere/Recorder.h"
#include "video/lib/VideoConfig.h"

using namespace premiere_host;

namespace zarn_premiere {

namespace {

HMODULE gModule = nullptr;
// One settings dialog at a time in the process.
std::atomic<bool> gDialogOpen{false};
Orvanta::Application* gApplication = nullptr;

constexpr UINT kWarningIcon = 0x30;

int32_t Startup(RecorderModuleInfo* info, uint64_t mask, int32_t presetIndex) {
  const CapturePreset* preset = FindCapturePreset(mask, presetIndex);
  if (!preset || !info) return kRecordNoDevice;
  UString device;
  {
    PreferredDevice::Client client(1, mask);
    VideoConfigPtr config = client.GetConfig();
    if (config.get()) device = config->GetShortName();
  }
  if (device.IsEmpty()) device = IsFireWireMask(mask) ? UString(u"FireWire") : UString(u"PCI");

  info->fFileType = preset->fileTypeCode;
  info->fSubtype = preset->subtypeCode;
  const int32_t values12[4] = {1, 1, 0, 0};
  std::memcpy(info->fValues12, values12, sizeof(values12));
  std::memset(info->fReserved28, 0, sizeof(info->fReserved28));
  const int32_t values48[8] = {1, 0, 1, 0, 1, 1, 12, 1};
  std::memcpy(info->fValues48, values48, sizeof(values48));
  info->fValue144 = 0;
  info->fMinWidth = preset->minWidth;
  info->fMinHeight = preset->minHeight;
  info->fMaxWidth = preset->maxWidth;
  info->fMaxHeight = preset->maxHeight;
  info->fPixelAspect = (static_cast<uint32_t>(preset->aspectNum) << 16) | static_cast<uint32_t>(preset->aspectDen);
  std::memset(info->fReserved176, 0, sizeof(info->fReserved176));
  std::u16string name = u"ZARN " + device.Units() + u" " + preset->name;
  if (preset->minWidth == preset->maxWidth && preset->minHeight == preset->maxHeight) {
    const std::string size = " " + std::to_string(preset->minWidth) + "x" + std::to_string(preset->minHeight);
    name += std::u16string(size.begin(), size.end());
  }
  if (name.size() > 255) name.resize(255);
  std::memset(info->fName, 0, sizeof(info->fName));
  std::memcpy(info->fName, name.c_str(), name.size() * sizeof(char16_t));
  info->fAVIV = 0x41564956;  // 'AVIV'
  info->fValue700 = 0;
  info->fValue704 = 0;
  std::memcpy(info->fPresetID, preset->presetID, sizeof(info->fPresetID));
  return kRecordNoError;
}

int32_t GetSetupInfo(SetupInfoRecord* info) {
  if (!info) return kRecordUnsupported;
  info->fShowButton = 1;
  info->fEnabled = 1;
  const char16_t text[] = u"Configure...";
  std::memcpy(info->fText, text, sizeof(text));
  return kRecordNoError;
}

// Clears the dialog flag however the dialog ends.
struct DialogMark {
  DialogMark() { gDialogOpen = true; }
  ~DialogMark() { gDialogOpen = false; }
};

int32_t ShowOptions(zarn::Recorder* recorder, StandardParms* stdParms, OptionsRecord* options) {
  if (!recorder || !options) return kRecordNoError;
  VideoConfigPtr config = recorder->GetConfig();
  if (!config.get()) {
    Orvanta::ShowWarningMessage(UString(u"No device of this type could be found."), UString(u"ZARN Video"),
                                kWarningIcon);
    return kRecordNoError;
  }
  if (gDialogOpen || options->fOptionsMode != 0) return kRecordNoError;
  if (!stdParms || !stdParms->fSuites || !stdParms->fSuites->fMemory) return kRecordNoError;
  recorder->ClearActivationPending();
  recorder->AcquireAudio();
  DialogMark mark;
  try {
    std::vector<Orvanta::AudioInputRecord> inputs;
    if (recorder->AcquiredAudio()) {
      AudioClassPtr audio = recorder->GetAudioDevice();
      std::vector<AudioClass::InputName> names;
      if (audio.get() && audio->GetInputNames(names))
        for (const auto& input : names)
          inputs.push_back(Orvanta::AudioInputRecord{UString(input.name), static_cast<int32_t>(input.index)});
    }
    if (!gApplication && !Orvanta::Application::GetApplication()) {
      Orvanta::Application::StartRecord start;
      start.instance = gModule;
      start.name = UString(u"Video\\Adobe Support");
      gApplication = new Orvanta::Application(start);
    }
    auto window = Orvanta::ConfigureWnd::Create(UString(u"Configure ZARN Video Capture Settings"),
                                                recorder->GetFormat(), config, {0, 1, -1, -1, -1, -1}, inputs,
                                                options->fParentWindow);
    const MemoryFunctions& memory = *stdParms->fSuites->fMemory;
    const uint32_t required = CaptureSettings::Size(config);
    if (options->fSettingsBlock &&
        static_cast<uint32_t>(FunctionAt<BlockSizeFunction>(memory, kMemoryBlockSize)(options->fSettingsBlock)) !=
            required) {
      FunctionAt<FreeBlockFunction>(memory, kMemoryFreeBlock)(options->fSettingsBlock);
      options->fSettingsBlock = nullptr;
    }
    if (!options->fSettingsBlock)
      options->fSettingsBlock = FunctionAt<NewClearBlockFunction>(memory, kMemoryNewClearBlock)(required);
    window->LoadSettings(options->fSettingsBlock, required);
    if (window->RunModal()) {
      window->SaveSettings(options->fSettingsBlock);
      recorder->GetSettings().Read(options->fSettingsBlock, required);
      recorder->ApplySettings();
      recorder->GetSettings().Write(options->fSettingsBlock);
    }
  } catch (...) {
  }
  return kRecordNoError;
}

zarn::Recorder* Instance(intptr_t param) { return reinterpret_cast<zarn::Recorder*>(param); }

}  // namespace

void SetRecorderModule(HMODULE module) { gModule = module; }

int32_t DispatchRecord(int32_t selector, StandardParms* stdParms, intptr_t param1, intptr_t param2, uint64_t mask,
                       int32_t presetIndex) {
  switch (selector) {
    case kRecordShutdown:
      CoUninitialize();
      return kRecordNoError;
    case kRecordStartup: {
      CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
      return Startup(reinterpret_cast<RecorderModuleInfo*>(param1), mask, presetIndex);
    }
    case kRecordGetSetupInfo:
      return GetSetupInfo(reinterpret_cast<SetupInfoRecord*>(param2));
    case 13:
      return 11;
    case 29:
      return kRecordNoError;
    case kRecordOpen: {
      auto recorder = std::make_unique<zarn::Recorder>(mask, presetIndex);
      recorder->SetModule(gModule);
      const int32_t result = recorder->Open(stdParms, reinterpret_cast<const RecordOpenRecord*>(param2));
      if (result == kRecordNoError && param1) *reinterpret_cast<zarn::Recorder**>(param1) = recorder.release();
      return result;
    }
    default:
      break;
  }
  zarn::Recorder* recorder = Instance(param1);
  // A selector of an instance without one is one the module does not serve.
  if (!recorder) return kRecordUnsupported;
  switch (selector) {
    case kRecordClose:
      recorder->Close();
      delete recorder;
      return kRecordNoError;
    case kRecordStartRecord:
      return recorder->StartRecord(reinterpret_cast<RecordFileInfo*>(param2));
    case kRecordServiceRecord:
      return recorder->ServiceRecord();
    case kRecordStopRecord:
      return recorder->StopRecord();
    case kRecordCloseRecord:
      return recorder->CloseRecord();
    case kRecordShowOptions:
      return ShowOptions(recorder, stdParms, reinterpret_cast<OptionsRecord*>(param2));
    case kRecordSetActive:
      // The flag is the parameter's value itself, not a pointer to one.
      recorder->SetActive(param2 != 0);
      return kRecordNoError;
    case kRecordIdle:
      return recorder->Idle(reinterpret_cast<RecordStatusRecord*>(param2));
    case kRecordSetPreviewRect:
      recorder->SetPreviewRect(reinterpret_cast<const RecordOpenRecord*>(param2));
      return kRecordNoError;
    case kRecordPrepRecord8:
      return recorder->PrepRecord8(reinterpret_cast<const RecordCaptureParams*>(param2));
    default:
      return kRecordUnsupported;
  }
}

}  // namespace zarn_premiere

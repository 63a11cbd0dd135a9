#include "tools/zarn-video-services/CaptureAudio.h"

#include "clientapi/fw/DriverMessages.h"
#include "clientapi/fw/FWCnslException.h"
#include "clientapi/fw/InterfaceOperations.h"
#include "hardware/firewire/SignalSources.h"
#include "platform/win32/clock.h"
#include "video/lib/VideoService.h"

namespace {

std::string Narrow(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

// Runs `work`; a driver error or a library error becomes `error`.
bool Guarded(const std::function<void()>& work, std::string* error) {
  try {
    work();
    return true;
  } catch (const zarnfw::FWCnslException& e) {
    *error = "the interface driver: " + Narrow(zarnfw::DriverExceptionText(e));
  } catch (unsigned long code) {
    *error = "error " + std::to_string(static_cast<long>(code));
  } catch (...) {
    *error = "an unexpected error";
  }
  return false;
}

}  // namespace

CaptureAudio::CaptureAudio(Runner run) : fRun(std::move(run)) {}

CaptureAudio::~CaptureAudio() { Release(); }

void CaptureAudio::Release() {
  // The device side stops and unregisters on the machine's clock.
  if (!fAudio) return;
  fRun([&] {
    std::string ignored;
    Guarded([&] { fAudio.reset(); }, &ignored);
  });
  fAudio.reset();
  fCapturing = false;
}

bool CaptureAudio::Start(const VideoService& service, const VideoConfigPtr& config, uint32_t rate, uint32_t inputs,
                         double fps, uint32_t bufferFrames, std::string* error) {
  fAudio = service.CreateAudioObject(config);
  if (!fAudio) {
    *error = "the device has no audio";
    return false;
  }
  bool ok = false;
  uint32_t available = 0;
  fRun([&] {
    ok = Guarded(
        [&] {
          // The interface runs at the capture's rate, set as its audio
          // console sets it: the audio class itself changes a rate only
          // where the driver needs no restart.
          zarnfw::FWCnslException record("CaptureAudio", __LINE__);
          if (zarnfw::GetSampleRate(record.Status()) != rate && record.code == 0)
            zarnfw::SetSampleRate(record.Status(), rate, 0);
          zarnfw::ThrowIfDriverError(record);
          // A buffer size asked for: the largest the driver offers up to
          // it, set as the audio console sets it.
          if (bufferFrames) {
            uint32_t best = 0;
            for (uint32_t i = 0; i < 32; ++i) {
              const uint32_t size = zarnfw::GetBufferSizeAtIndex(record.Status(), i);
              if (record.code != 0 || size == 0) break;
              if (size <= bufferFrames && size > best) best = size;
            }
            record.code = 0;
            if (best && zarnfw::GetBufferSize(record.Status()) != best && record.code == 0)
              zarnfw::SetBufferSize(record.Status(), best, 0);
            zarnfw::ThrowIfDriverError(record);
          }
          fAudio->Open();
          fRate = fAudio->GetSampleRate();
          fBlockFrames = fAudio->GetBufferFrames();
          available = fAudio->GetNumberOfInputs();
        },
        error);
  });
  if (ok && fRate != rate) {
    *error = "the audio runs at " + std::to_string(fRate) + " Hz, not " + std::to_string(rate);
    ok = false;
  }
  if (ok && (inputs == 0 || inputs > AudioClass::kSlots || inputs > available)) {
    *error = "the audio has " + std::to_string(available) + " inputs, not " + std::to_string(inputs);
    ok = false;
  }
  if (!ok) {
    Release();
    return false;
  }
  uint32_t channels[AudioClass::kSlots];
  for (uint32_t slot = 0; slot < AudioClass::kSlots; ++slot) channels[slot] = slot < inputs ? slot : AudioClass::kNoChannel;
  fAudio->SetInputChannels(channels);
  fChannels.assign(inputs, {});
  fFramesPerSecond = fps;
  fRun([&] {
    ok = Guarded(
        [&] {
          fAudio->StartCapture(nullptr);
          fCapturing = true;
          // Waits for the stream to run.
          fAudio->AttachReceiver(this, fps);
        },
        error);
  });
  if (!ok) Release();
  return ok;
}

void CaptureAudio::AddFrame(uint32_t cycleTime) { fWaiting.push_back(cycleTime); }

void CaptureAudio::DeliverFrames(int64_t now) {
  while (fAudio && fCapturing && !fWaiting.empty()) {
    // Until the first frame is placed in the rings it is offered again
    // with each new block.
    if (fPlaced && now < fPlacedAt + static_cast<int64_t>(fHanded * platform::kTicksPerSecond / fFramesPerSecond))
      return;
    if (!fAudio->WriteAudioFrame(fWaiting.front())) return;
    if (!fPlaced) fPlacedAt = now;
    fPlaced = true;
    fWaiting.pop_front();
    ++fHanded;
  }
}

void CaptureAudio::Finish() {
  if (!fAudio || !fCapturing) return;
  std::string ignored;
  fRun([&] {
    Guarded(
        [&] {
          fAudio->DetachReceiver();
          fAudio->StopCapture();
        },
        &ignored);
  });
  fCapturing = false;
}

bool CaptureAudio::Write(const std::string& path, std::string* error) const {
  return hardware::WriteWav24(path, fRate, fChannels, error);
}

void CaptureAudio::ReceiveAudio(AudioClass* source, uint32_t samples) {
  for (uint32_t slot = 0; slot < fChannels.size(); ++slot) {
    const int32_t* from = source->GetInputSamples(slot);
    std::vector<int32_t>& to = fChannels[slot];
    // The device's samples are 24 bits in the top of each word.
    for (uint32_t i = 0; i < samples; ++i) to.push_back(from ? from[i] >> 8 : 0);
  }
}

#include "platform/dshow/avimux.h"

namespace platform::dshow {

AviMultiplexer::AviMultiplexer() = default;

AviMultiplexer::~AviMultiplexer() { Stop(); }

bool AviMultiplexer::Start(const std::u16string& path) {
  if (fRunning || !fFile.Open(path)) return false;
  fRunning = true;
  fStopping = false;
  fThread = std::thread([this] { Stream(); });
  return true;
}

HRESULT AviMultiplexer::Receive(int stream, IMediaSample* sample) {
  if (!sample) return E_POINTER;
  {
    std::lock_guard<std::mutex> lock(fMutex);
    if (!fRunning || fStopping) return VFW_E_NOT_COMMITTED;
    sample->AddRef();
    fQueue.push_back({stream, sample});
  }
  fChanged.notify_one();
  return S_OK;
}

void AviMultiplexer::EndOfStream(int stream) {
  {
    std::lock_guard<std::mutex> lock(fMutex);
    if (!fRunning) return;
    fQueue.push_back({stream, nullptr});
  }
  fChanged.notify_one();
}

void AviMultiplexer::Stream() {
  for (;;) {
    Item item;
    {
      std::unique_lock<std::mutex> lock(fMutex);
      fChanged.wait(lock, [&] { return !fQueue.empty() || fStopping; });
      if (fQueue.empty()) return;
      item = fQueue.front();
      fQueue.pop_front();
    }
    if (!item.sample) {
      fFile.EndOfStream(item.stream);
      continue;
    }
    BYTE* data = nullptr;
    REFERENCE_TIME start = 0, stop = 0;
    item.sample->GetPointer(&data);
    item.sample->GetTime(&start, &stop);
    bool written = fFile.Write(item.stream, data, uint32_t(item.sample->GetActualDataLength()), start);
    // The file keeps its own copy until the streams' order is known: the
    // buffer goes back at once.
    item.sample->Release();
    if (!written) {
      bool first;
      {
        std::lock_guard<std::mutex> lock(fMutex);
        first = !fFailed;
        fFailed = true;
      }
      if (first && fOnFailure) fOnFailure();
    }
  }
}

bool AviMultiplexer::Stop() {
  if (!fRunning) return !fFailed;
  {
    std::lock_guard<std::mutex> lock(fMutex);
    fStopping = true;
  }
  fChanged.notify_all();
  fThread.join();
  fRunning = false;
  if (!fFile.Close()) fFailed = true;
  return !fFailed;
}

bool AviMultiplexer::Succeeded() {
  std::lock_guard<std::mutex> lock(fMutex);
  return !fFailed;
}

}  // namespace platform::dshow

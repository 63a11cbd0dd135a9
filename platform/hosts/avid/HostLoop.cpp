#include "platform/hosts/avid/HostLoop.h"

namespace avidhost {

HostLoop::HostLoop(acf::IHw_Control* control) : fControl(control) {
  fControl->AddRef();
  fControl->QueryInterface(acf::kIID_IVideo_Stream, reinterpret_cast<void**>(&fVideo));
}

HostLoop::~HostLoop() {
  Stop();
  for (auto& [number, buffer] : fQueued) buffer->Release();
  if (fVideo) fVideo->Release();
  fControl->Release();
}

acf::ACFRESULT HostLoop::QueryInterface(const GUID& iid, void** object) {
  if (!object) return acf::kPointer;
  *object = nullptr;
  if (!(iid == acf::kIID_IUnknown)) return acf::kNoInterface;
  *object = static_cast<acf::HostEventSink*>(this);
  return acf::kOK;
}

acf::ACFRESULT HostLoop::ChooseFormat(bool capture, int32_t height, int32_t pixelFormat, int32_t rate) {
  if (!fVideo) return acf::kNoInterface;
  acf::IVideo_FormatEnumerator* formats = nullptr;
  acf::ACFRESULT result = fVideo->GetFormats(&formats);
  if (result != acf::kOK) return result;
  result = acf::kFail;
  for (acf::HostVideoFormat* format = nullptr; formats->Next(&format) == acf::kOK; format = nullptr) {
    int32_t h = 0, p = 0, r = 0, w = 0;
    format->Get18(&h);
    format->Get8(&p);
    format->Get24(&r);
    format->Get16(&w);
    if (h == height && p == pixelFormat && r == rate && result != acf::kOK) {
      result = capture ? fVideo->SetCaptureFormat(format) : fVideo->SetPlaybackFormat(format);
      std::lock_guard<std::recursive_mutex> lock(fMutex);
      fWidth = static_cast<uint32_t>(FormatValue(format, 19));
      fHeight = static_cast<uint32_t>(h);
      fDepth = p == 1024 ? 10 : 8;
    }
    format->Release();
  }
  formats->Release();
  return result;
}

HostVideoBuffer* HostLoop::MakeBuffer(uint32_t number) {
  auto* buffer = new HostVideoBuffer(fWidth, fHeight, fDepth);
  if (!fCapture) buffer->Number(number);
  return buffer;
}

acf::ACFRESULT HostLoop::Start(bool capture, uint32_t first, uint32_t count, uint32_t ahead, int64_t startFrame) {
  {
    std::lock_guard<std::recursive_mutex> lock(fMutex);
    fCapture = capture;
    fNext = first;
    fLast = first + count;
    fAhead = ahead;
  }
  acf::ACFRESULT result = fControl->SetEventSink(this);
  if (result != acf::kOK) return result;
  fControl->SetState(0, capture ? 3 : 1, 0);
  fControl->SetStreamMode(0, 0);
  {
    std::lock_guard<std::recursive_mutex> lock(fMutex);
    fRunning = true;
    Service();
  }
  int64_t actual = 0;
  return fControl->StartStreams(startFrame, &actual);
}

acf::ACFRESULT HostLoop::Stop() {
  {
    std::lock_guard<std::recursive_mutex> lock(fMutex);
    if (!fRunning) return acf::kOK;
    fRunning = false;
  }
  fControl->RequestStop(0);
  fControl->PerformStops();
  fControl->SetEventSink(nullptr);
  std::lock_guard<std::recursive_mutex> lock(fMutex);
  Service();
  return acf::kOK;
}

void HostLoop::Service() {
  for (size_t i = 0; i < fQueued.size();) {
    HostVideoBuffer* buffer = fQueued[i].second;
    const int32_t state = buffer->State();
    if (state == acf::kBufferQueued) {
      ++i;
      continue;
    }
    const int32_t mark = fCapture && fInspector && state == acf::kBufferDone ? fInspector(buffer->Picture(), buffer->Bytes()) : 0;
    fFinished.push_back({fQueued[i].first, state, buffer->Time(), fTicks, mark});
    buffer->Release();
    fQueued.erase(fQueued.begin() + static_cast<std::ptrdiff_t>(i));
  }
  while (fRunning && fQueued.size() < fAhead && fNext < fLast) {
    HostVideoBuffer* buffer = MakeBuffer(fNext);
    fQueued.emplace_back(fNext++, buffer);
    if (fCapture)
      fVideo->QueueCaptureBuffer(buffer);
    else
      fVideo->QueuePlaybackBuffer(buffer);
  }
}

acf::ACFRESULT HostLoop::Post(uint32_t event, int32_t code, acf::IACFUnknown* data) {
  std::lock_guard<std::recursive_mutex> lock(fMutex);
  fEvents.push_back({event, code, data != nullptr});
  if (event == acf::kEventTick) {
    ++fTicks;
    if (fRunning) Service();
  }
  return acf::kOK;
}

std::vector<HostLoop::Done> HostLoop::Finished() {
  std::lock_guard<std::recursive_mutex> lock(fMutex);
  return fFinished;
}

size_t HostLoop::Ticks() {
  std::lock_guard<std::recursive_mutex> lock(fMutex);
  return fTicks;
}

std::vector<EventSink::Event> HostLoop::Events() {
  std::lock_guard<std::recursive_mutex> lock(fMutex);
  return fEvents;
}

}  // namespace avidhost

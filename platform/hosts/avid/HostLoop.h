// The Avid host's streaming loop over an opened instance: it chooses a
// format from the instance's list, starts the video stream with method 7 of
// the control interface, and on every tick the instance posts tops up the
// playback buffers (numbered pictures, in order) or takes the captured ones
// back, as the host does.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/hosts/avid/AvidHost.h"
#include "platform/hosts/avid/HostVideoBuffer.h"

namespace avidhost {

class HostLoop final : public acf::HostEventSink {
 public:
  // Keeps a reference to the instance.
  explicit HostLoop(acf::IHw_Control* control);
  ~HostLoop();

  acf::ACFRESULT QueryInterface(const GUID& iid, void** object) override;
  uint32_t AddRef() override { return 2; }
  uint32_t Release() override { return 1; }
  acf::ACFRESULT Post(uint32_t event, int32_t code, acf::IACFUnknown* data) override;

  // The first listed format of the height, pixel format (getter 8) and
  // whole rate (getter 24), set for the direction; kFail when none is.
  acf::ACFRESULT ChooseFormat(bool capture, int32_t height, int32_t pixelFormat, int32_t rate);
  // Playback of `count` numbered pictures from `first`, `ahead` of them
  // queued at a time; capture into `ahead` buffers at a time, `count` in
  // all. The buffers are of the chosen format's size.
  acf::ACFRESULT Start(bool capture, uint32_t first, uint32_t count, uint32_t ahead, int64_t startFrame = 0);
  acf::ACFRESULT Stop();
  // Looks at each captured picture as it comes back; its answer is kept as
  // the buffer's mark.
  using Inspector = std::function<int32_t(const uint8_t* picture, uint32_t bytes)>;
  void SetInspector(Inspector inspector) { fInspector = std::move(inspector); }

  struct Done {
    uint32_t number;  // playback: the picture's number; capture: the order queued
    int32_t state;
    uint64_t time;    // capture: the time the instance stamped
    size_t tick;      // ticks seen when the host took it back
    int32_t mark;     // the inspector's answer (capture), else 0
  };
  std::vector<Done> Finished();
  size_t Ticks();
  std::vector<EventSink::Event> Events();

 private:
  // Under the mutex: buffers finished are taken back, new ones queued.
  void Service();
  HostVideoBuffer* MakeBuffer(uint32_t number);

  acf::IHw_Control* fControl;
  acf::IVideo_Stream* fVideo = nullptr;
  std::recursive_mutex fMutex;  // the instance posts back while the host queues
  bool fCapture = false, fRunning = false;
  uint32_t fWidth = 0, fHeight = 0, fDepth = 8;
  uint32_t fNext = 0, fLast = 0, fAhead = 0;
  std::vector<std::pair<uint32_t, HostVideoBuffer*>> fQueued;
  std::vector<Done> fFinished;
  size_t fTicks = 0;
  std::vector<EventSink::Event> fEvents;
  Inspector fInspector;
};

}  // namespace avidhost

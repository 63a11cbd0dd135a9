// The AVI multiplexer: its inputs take media samples from the pins that
// feed them, and its own streaming thread writes them into the file (see
// AviFileWriter) and hands each sample back, so a pin that has every
// buffer downstream waits in its allocator until the disk catches up.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "platform/dshow/allocator.h"
#include "platform/dshow/aviwriter.h"

namespace platform::dshow {

class AviMultiplexer {
 public:
  AviMultiplexer();
  ~AviMultiplexer();
  AviMultiplexer(const AviMultiplexer&) = delete;
  AviMultiplexer& operator=(const AviMultiplexer&) = delete;

  // Streams and options are set here before Start.
  AviFileWriter& File() { return fFile; }
  // Opens the file and starts the streaming thread; false when the file
  // cannot be made.
  bool Start(const std::u16string& path);
  // Holds a reference to the sample until it is written.
  HRESULT Receive(int stream, IMediaSample* sample);
  void EndOfStream(int stream);
  // Writes everything received, closes the file and ends the thread;
  // false when any write failed.
  bool Stop();
  bool Succeeded();
  // Called once, on the streaming thread, when a write fails; set before
  // Start.
  void SetFailureHandler(std::function<void()> handler) { fOnFailure = std::move(handler); }

 private:
  struct Item {
    int stream;
    IMediaSample* sample;  // null for an end of stream
  };
  void Stream();

  AviFileWriter fFile;
  std::thread fThread;
  std::mutex fMutex;
  std::condition_variable fChanged;
  std::deque<Item> fQueue;
  bool fRunning = false;
  bool fStopping = false;
  bool fFailed = false;
  std::function<void()> fOnFailure;
};

}  // namespace platform::dshow

// The connection to a USB interface's audio service. The console's core
// device keeps one open while the interface is in use; it receives the
// service's notifications for its owner and remembers whether the
// interface streams, so that closing it first stops the stream (property
// call 4 with 5, 0).
//
// The family's stream driver also registers one shared block of double
// buffers with it (service method 6): the service host moves the samples
// and sets the buffer thread's event once per period with the index of the
// half it hands over, and the buffer thread calls the buffer callback.
// The block is freed only once the thread has ended and the service host
// has let go of it (method 7): until then either may still write into it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mixer/Source/Device/usb/PennaplexServiceClient.h"
#include "platform/win32/types.h"

class PennaplexAudioUserClient : public PennaplexServiceClient {
 public:
  // Once per period on the buffer thread: (connection, user, half index).
  using BufferCallback = void (*)(PennaplexAudioUserClient* connection, void* user, uint32_t index);
  class BufferCallbackThread;
  // The record method 6 takes.
  static constexpr uint32_t kRegistrationBytes = 48;
  // How long a release waits for the buffer thread to end.
  static constexpr DWORD kThreadStopWaitMs = 2000;

  PennaplexAudioUserClient(const PennaplexService& service, void* owner, NotificationTarget target);
  ~PennaplexAudioUserClient() override;

  bool Open() override;
  void Close() override;
  void SetStarted(bool started) { fStarted = started; }
  bool IsStarted() const { return fStarted; }

  // Called by every period's thread from now on.
  void SetBufferCallback(BufferCallback callback, void* user);
  // Allocates the block for the channels (inputs first, each channel two
  // halves of bytesPerChannel / 8 32-bit samples), starts the buffer thread
  // and registers both with the service. False, with nothing left, when a
  // block exists already or any step fails.
  bool RegisterBuffers(uint32_t inputs, uint32_t outputs, uint32_t bytesPerChannel);
  // Ends the buffer thread (waiting up to kThreadStopWaitMs), unregisters
  // the block and frees it. False when the block had to be kept: the
  // thread has not ended or the service kept the registration; a later
  // call tries again.
  bool ReleaseBuffers();
  // Property 5 = 1, only while the block exists; a failure is not reported.
  void StartAudio();
  // Property 5 = 0 when the audio runs.
  void StopAudio();

  uint8_t* BufferBlock() const { return fBlock; }
  size_t BufferBlockBytes() const { return fBlockBytes; }
  bool BuffersRegistered() const { return fRegistered; }
  BufferCallbackThread* BufferThread() const { return fThread; }

 private:
  // True when no thread is left (it ended and its record is gone).
  bool StopBufferThread();
  void FreeBlock();

  bool fStarted = false;
  BufferCallbackThread* fThread = nullptr;
  uint8_t* fBlock = nullptr;
  size_t fBlockBytes = 0;
  bool fRegistered = false;
  BufferCallback fCallback = nullptr;
  void* fCallbackUser = nullptr;
};

// The buffer thread and the words the service host writes. It has a page
// of its own: the service host locks the two words, and a page locked
// twice would be mapped twice.
class alignas(4096) PennaplexAudioUserClient::BufferCallbackThread {
 public:
  BufferCallbackThread(PennaplexAudioUserClient* owner, void* user, BufferCallback callback);
  ~BufferCallbackThread();
  BufferCallbackThread(const BufferCallbackThread&) = delete;
  BufferCallbackThread& operator=(const BufferCallbackThread&) = delete;

  // The auto-reset event, then the thread at time-critical priority.
  bool Start();
  // Sets the stop flag and wakes the thread; true when it ended in time.
  bool Stop(DWORD waitMs);

  HANDLE Event() const { return fEvent; }
  HANDLE Thread() const { return fThread; }
  DWORD ThreadId() const { return fThreadId; }
  uint32_t* IndexWord() { return &fIndex; }
  uint64_t* PositionWord() { return &fPosition; }

 private:
  static DWORD WINAPI Run(LPVOID self);
  void Loop();

  HANDLE fEvent = nullptr;
  HANDLE fThread = nullptr;
  DWORD fThreadId = 0;
  LONG fStop = 0;
  // Written by the service host, read atomically.
  uint32_t fIndex = 0;
  uint64_t fPosition = 0;
  PennaplexAudioUserClient* fOwner;
  void* fUser;
  BufferCallback fCallback;
};

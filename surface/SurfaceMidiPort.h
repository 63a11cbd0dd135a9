// The MIDI port of one surface: an input and an output port of the
// multimedia system. Input arrives on the system's thread and waits in a
// queue until the console's thread polls; output goes out as long messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "platform/win32/sync.h"
#include "platform/winmm/mmsystem.h"
#include "surface/SurfaceEntry.h"

class SurfaceMidiPort {
 public:
  explicit SurfaceMidiPort(const SurfaceEntry& entry);
  ~SurfaceMidiPort();
  SurfaceMidiPort(const SurfaceMidiPort&) = delete;
  SurfaceMidiPort& operator=(const SurfaceMidiPort&) = delete;

  void Open();
  void Close();
  void Reset();
  void Send(const uint8_t* bytes, size_t length);
  void Send(const std::vector<uint8_t>& bytes) { Send(bytes.data(), bytes.size()); }
  // The oldest packed message (status in the low byte, then data 1, data 2).
  bool PopMessage(uint32_t* message);
  // Waits 250 ms, so the surface has taken what was sent.
  static void Pause();

  bool IsOpen() const { return fOpen; }
  uint32_t Type() const { return fType; }
  uint32_t GroupID() const { return fGroupID; }
  uint32_t GroupPos() const { return fGroupPos; }

 private:
  static void CALLBACK InputProc(HMIDIIN handle, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR param2);
  void Received(uint32_t message);
  void FreeFinished(bool all);

  struct Buffer {
    MIDIHDR fHeader;
    std::vector<uint8_t> fBytes;
  };

  uint32_t fMidiIn;
  uint32_t fMidiOut;
  uint32_t fType;
  uint32_t fGroupID;
  uint32_t fGroupPos;
  CRITICAL_SECTION fLock;
  bool fOpen = false;
  HMIDIIN fIn = nullptr;
  HMIDIOUT fOut = nullptr;
  uint8_t fLastStatus = 0;
  std::deque<uint32_t> fQueue;
  // Long messages the driver has not finished with (console thread only).
  std::vector<Buffer*> fSending;
};

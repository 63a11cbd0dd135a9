// The MXF clip writer: one capture as an OP-Atom clip, a video MXF file
// and one MXF file per audio channel, with the P2 clip XML file and, for
// progressive material, an XMP side file. Laid out as a P2 clip folder
// when the chosen path lies in a VIDEO folder.
#pragma once

#include <cstdint>

#include "platform/win32/types.h"

class MXFClipWriter {
 public:
  static constexpr int32_t kMaxAudioChannels = 8;

  class Impl;

  MXFClipWriter();
  ~MXFClipWriter();
  MXFClipWriter(const MXFClipWriter&) = delete;
  MXFClipWriter& operator=(const MXFClipWriter&) = delete;

  // 0 open; 1 no MXF dictionary; 2 general failure (more than eight
  // channels among them); 3 an unknown scan type (0 interlaced, 1
  // progressive, 2 segmented frame); 4, 5, 6 from the first file that
  // failed: no essence, no wrapping, the file could not be created (or
  // would overwrite a file of another clip).
  int32_t Open(const WCHAR* fileName, const char* productName, const char* versionString,
               const uint8_t* productUID, const char* clipName, uint32_t videoFourCC, int32_t scanType,
               int32_t videoRateNum, int32_t videoRateDen, int32_t audioChannels, int32_t audioSampleRate,
               int32_t audioBitsPerSample, int32_t timecodeRateNum, int32_t timecodeRateDen);
  // Whole compressed frames.
  bool WriteVideo(const void* bytes, int64_t count);
  // Little-endian PCM samples of one channel (0-based).
  bool WriteAudio(int32_t channel, const void* bytes, int64_t count);
  void SetStartTimecode(int64_t frameNumber, bool dropFrame);
  // Durations, footers, headers rewritten in place, then the clip XML and
  // XMP files. Only after Open answered 0.
  void Close();
  uint32_t GetBytesPerEditUnit() const;

  Impl* GetImplementation() const { return fImpl; }

 private:
  Impl* fImpl;
};

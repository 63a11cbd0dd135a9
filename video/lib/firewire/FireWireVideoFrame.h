// The frames of a FireWire ring: a slot of the DMA ring holding one frame
// as the interface sends or takes it, behind a header of h bytes. An
// uncompressed frame is the client's raster line for line (a 480-line
// frame of a Quiven4 sits four lines into a 486-line slot whose first four
// and last two lines are black); a DV frame holds only the video blocks of
// its DIF sequences, and is rebuilt into whole DIF sequences (header,
// subcode, VAUX and empty audio blocks around them) for the client.
#pragma once

#include <cstdint>
#include <memory>

#include "video/lib/VideoFrame.h"

class FireWireVideoFrame : public VideoFrame {
 public:
  FireWireVideoFrame(unsigned long softwareID, const VideoFormat& format, unsigned long headerBytes, uint8_t* buffer,
                     unsigned long index);
  ~FireWireVideoFrame() override;

  // PackFrame into the client's buffer, one line of BytesPerFrame / Height
  // bytes at a time.
  void WriteToBuffer(void* destination, unsigned long destinationBytes, unsigned long rowBytes, bool flag,
                     int value) override;
  virtual unsigned long GetIndex() const;
  // The slot into the client's layout: `step` is the destination line step
  // (uncompressed) or carries the channel choice of the 720-line DV kinds
  // in its low byte (with `flag`).
  virtual void PackFrame(void* destination, unsigned long destinationBytes, unsigned long step, bool flag,
                         int value) = 0;

  // An uncompressed frame for '2vuy', 'v210' and the full-raster codes, a
  // DV frame for every DV code; any other code throws unsigned long -50.
  static std::unique_ptr<FireWireVideoFrame> CreateFrame(unsigned long softwareID, const VideoFormat& format,
                                                         double framesPerSecond, unsigned long headerBytes,
                                                         uint8_t* buffer, unsigned long index);

  unsigned long GetSoftwareID() const { return fSoftwareID; }
  unsigned long GetHeaderBytes() const { return fHeaderBytes; }

 protected:
  unsigned long fSoftwareID;
  unsigned long fHeaderBytes;
  unsigned long fIndex;
};

class Uncompressed_Frame : public FireWireVideoFrame {
 public:
  Uncompressed_Frame(unsigned long softwareID, const VideoFormat& format, unsigned long headerBytes, uint8_t* buffer,
                     unsigned long index);
  // Copied whole when the client's row holds the format's width of
  // pixels, else scaled into the frame's raster.
  void ReadFromBuffer(const void* source, unsigned long sourceBytes, unsigned long rowBytes) override;
  void PackFrame(void* destination, unsigned long destinationBytes, unsigned long step, bool flag, int value) override;

 private:
  // The frame bytes the slot holds from the frame pointer on: the high-
  // definition rows are larger than the stream the bus carries for them.
  unsigned long fSlotBytes;
};

class DVCProNTSC_Frame : public FireWireVideoFrame {
 public:
  // The DIF layout of a DV kind.
  struct Kind {
    uint32_t sequences;  // DIF sequences per channel
    uint32_t channels;
    bool twelveSequences;  // the 625/50 and 1080/25 systems
    uint8_t apt;           // the header's application IDs
    uint8_t sourcePack[5];
    uint8_t sourceControlPack[5];
  };
  static Kind KindOf(unsigned long code);
  static constexpr uint32_t kBlockBytes = 80;
  static constexpr uint32_t kSequenceBytes = 150 * kBlockBytes;
  static constexpr uint32_t kVideoBytesPerSequence = 135 * kBlockBytes;

  DVCProNTSC_Frame(unsigned long softwareID, const VideoFormat& format, unsigned long headerBytes, uint8_t* buffer,
                   unsigned long index);
  // The client's DV frame (whole DIF sequences): its video blocks into the
  // slot.
  void ReadFromBuffer(const void* source, unsigned long sourceBytes, unsigned long rowBytes) override;
  virtual void UnpackFrame(const void* source, unsigned long sourceBytes);
  void PackFrame(void* destination, unsigned long destinationBytes, unsigned long step, bool flag, int value) override;
};

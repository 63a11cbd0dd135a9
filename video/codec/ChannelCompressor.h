// The DV encoders' frame object: one client frame into one compressed frame
// of a codec type, its channels encoded in parallel by per-thread encoder
// objects (DVCProCompressor for the SD types 3-6; the HD and full-raster
// encoder for types 0, 1, 2, 7, 8, 9).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "video/codec/ChannelProcessor.h"
#include "video/codec/DVFormats.h"

// Layouts of the client frame: 0 32-bit pixels (blue, green, red, alpha),
// 1 '2vuy', 2 'v210', 3 and 4 '2vuy' at half and quarter size.
enum : int32_t {
  kSourceArgb = 0,
  kSource2vuy = 1,
  kSourceV210 = 2,
  kSource2vuyHalf = 3,
  kSource2vuyQuarter = 4,
};

// A per-thread encoder.
class CompressorBase {
 public:
  virtual ~CompressorBase();
  virtual void SetSource(const uint8_t* source, int32_t rowStep) = 0;
  // Writes channel `channel`'s part of the frame starting at `frame`.
  virtual void EncodeChannel(int32_t channel, uint8_t* frame) = 0;
};

class ChannelCompressor : public ChannelProcessor {
 public:
  class CompressorState : public State {
   public:
    explicit CompressorState(std::unique_ptr<CompressorBase> encoder) : fEncoder(std::move(encoder)) {}
    CompressorBase* Encoder() const { return fEncoder.get(); }

   private:
    std::unique_ptr<CompressorBase> fEncoder;
  };

  // The smallest full-raster segment: its 80-byte header and the end of
  // block of each of its 40 blocks.
  static constexpr int32_t kMinimumSegmentBytes = 100;

  ChannelCompressor(int32_t sourceKind, DVCodecType type);

  // One frame: `toleranceSearch` is 1 when the format's flag 0x02 is clear.
  // Nothing is written when `frameBytes` is short of the type's frame.
  void EncodeFrame(int32_t toleranceSearch, const uint8_t* source, int32_t rowStep, uint8_t* destination,
                   size_t frameBytes);

  // Encodes part `part` of the current frame: a channel, or a half of a
  // split frame's sequences (below).
  void ProcessChannel(State* state, int part) override;
  // Null for a type this build has no encoder for: the frame is skipped.
  std::unique_ptr<State> CreateState() override;

  // Segments of the last frame that were encoded again (a one-channel
  // 4:1:1 frame on two threads), for the tests.
  int ReencodedSegments() const { return fReencoded; }

 private:
  // On more than one processor a one-channel 4:1:1 frame is encoded on two
  // threads at once, each taking the channel's next DIF sequence not yet
  // taken. The quantiser prediction runs on from segment to segment through
  // the whole channel: a sequence starts from a guess (the index its
  // thread's last sequence ended with), and once all are done each
  // sequence whose start guessed wrong is encoded again, in walk order,
  // from the index the one before it ended with, up to the segment whose
  // start the guess's walk met too. The frame is the one a single walk
  // writes.
  bool fSplit = false;
  int32_t fToleranceSearch = 1;
  int32_t fSourceKind;
  DVCodecType fType;
  const uint8_t* fSource = nullptr;
  int32_t fRowStep = 0;
  uint8_t* fDestination = nullptr;
  int32_t fSegmentBytes = 0;
  // The split frame: the index each segment of each sequence started from,
  // the index each sequence ended with.
  std::atomic<int> fNextSequence{0};
  std::atomic<int> fEncodedSequences{0};
  uint8_t fEntering[12][27] = {};
  uint8_t fLeaving[12] = {};
  int fReencoded = 0;
};

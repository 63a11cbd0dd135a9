// The run/amplitude code of the DIF video blocks: the code tables, the
// counting lengths the quantiser searches sum, the packing of one block's
// code words into its bit buffer and the distribution of the bits that do
// not fit a block's own area into spare room of its macroblock and then of
// its segment.
#pragma once

#include <cstdint>

// One block's bits, numbered from the most significant bit of byte 0.
// `limit` is where the block's own area ends (moved on as its overflow is
// placed elsewhere); `capacity` is the size of its area in the DIF block.
struct BlockBitBuffer {
  uint8_t* bits = nullptr;  // 64 bytes
  int32_t limit = 0;
  int32_t used = 0;
  int32_t capacity = 0;
};

namespace DifVlc {

constexpr int kBufferBytes = 64;
// A block whose words pass this many bits makes its macroblock count as
// kOverflowCount at that quantiser.
constexpr int kMaxBlockBits = 472;
constexpr int kOverflowCount = 10000;
constexpr uint32_t kEndOfBlock = 0x6;  // 0110
constexpr int kEndOfBlockBits = 4;

// One entry of the code, in the order the code values are assigned
// (increasing length). Amplitude 0 with run -1 is the end of block;
// amplitude 0 with a run of 0-5 is a run-only word.
struct CodeEntry {
  int8_t run;
  uint8_t amplitude;
  uint8_t length;  // the sign bit included where there is an amplitude
};
constexpr int kCodeEntries = 89;
extern const CodeEntry kCodeTable[kCodeEntries];

// Builds the derived tables once per process (safe to call from any
// thread, any number of times).
void BuildTables();

// A code word: length in the upper 16 bits, value in the lower 16 with the
// sign bit clear. Zero where there is none.
uint32_t JointCode(int d, int amplitude);  // d = run + 1, 1 ... 15
uint32_t RunCode(int d);                   // d 2 ... 63
uint32_t AmplitudeCode(int amplitude);     // 1 ... 255
// The largest d that has a joint code for the amplitude.
int LongestJointRun(int amplitude);
// Bits of a coefficient of `amplitude` (1-255) at distance d (1-63) from
// the previous coded one, sign included.
int CountLength(int amplitude, int d);
// The same lengths as one table, [amplitude][d], for the counters' inner
// loops; filled by BuildTables.
extern uint8_t gCountLengths[256][64];

// Codes one block: `count` coefficients at increasing scan `positions`
// (1-63) with their quantised `amplitudes` (zero ones are skipped, above
// 255 are limited to 255), signs from bit p of `signs`. The buffer is
// cleared and starts with the 4 header bits (the upper nibble of
// `header`); the words and the end of block follow. Nothing is written
// past the 64 bytes: what does not fit is dropped.
void PackBlock(BlockBitBuffer& buffer, uint8_t header, const uint8_t* positions, const uint16_t* amplitudes,
               int count, uint64_t signs);

// Moves the bits past each block's limit into room left in other blocks:
// first within each macroblock, then across the whole segment, lowest
// numbered blocks first. `buffers` holds macroblock-major records.
void DistributeBits(BlockBitBuffer* buffers, int macroblocks, int blocksPerMacroblock);

// Writes `length` bits of `value` (most significant first) at bit
// `position` of `bytes`, whose size is `sizeBytes`; bits past the end are
// dropped.
void PutBits(uint8_t* bytes, int sizeBytes, int position, uint32_t value, int length);
uint32_t GetBits(const uint8_t* bytes, int sizeBytes, int position, int length);

// The decoder's reading of the code: indexed by the next 16 bits of a
// stream, the word they begin with. `length` counts the sign bit; 0 marks
// a pattern that begins no word. `run` zero coefficients come before the
// coefficient the word carries (0 for a run-only word); kEndOfBlockRun
// marks the end of block.
struct DecodedWord {
  uint8_t length;
  uint8_t run;
  int16_t amplitude;  // signed; 0 for the end of block and run-only words
};
constexpr uint8_t kEndOfBlockRun = 0xFF;
// 65536 entries, built once per process.
const DecodedWord* DecodeTable();

}  // namespace DifVlc

// KLV coding (SMPTE 336M): big-endian numbers and BER lengths, and the
// labels of the partition, primer, fill, index and random-index packs and
// of the essence containers and codings the clip writers use.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/mxf/Types.h"

namespace mxflib {

using Bytes = std::vector<uint8_t>;

void PutU8(Bytes& out, uint8_t value);
void PutU16(Bytes& out, uint16_t value);
void PutU32(Bytes& out, uint32_t value);
void PutU64(Bytes& out, uint64_t value);
void PutBytes(Bytes& out, const uint8_t* data, size_t size);
void PutUL(Bytes& out, const UL& label);

uint16_t GetU16(const uint8_t* data);
uint32_t GetU32(const uint8_t* data);
uint64_t GetU64(const uint8_t* data);

// The BER length of a value: of exactly `size` bytes (1 is the short form,
// else 0x80 + size - 1 followed by size - 1 big-endian bytes), or of the
// fewest bytes when size is 0. Empty when the value does not fit.
Bytes MakeBER(uint64_t length, unsigned size = 0);
// The largest value a BER length of `size` bytes holds.
uint64_t MaxBERValue(unsigned size);
// Reads a BER length; false on a malformed one. `used` gets its size.
bool ReadBER(const uint8_t* data, size_t available, uint64_t& length, unsigned& used);

// One KLV item: key, BER length of `berSize` bytes (0: fewest), value.
Bytes MakeKLV(const UL& key, const Bytes& value, unsigned berSize = 0);

// A KLV fill item of exactly `size` bytes (at least 17; with forceBER4 the
// length takes 4 bytes, so at least 20).
Bytes MakeFill(uint64_t size, bool forceBER4);
// The smallest fill item.
unsigned MinFillSize(bool forceBER4);

namespace Labels {
// Fill item.
extern const UL Fill;
// Partition packs: byte 13 is the kind (2 header, 3 body, 4 footer), byte
// 14 the status (1 open incomplete, 2 closed incomplete, 3 open complete,
// 4 closed complete).
extern const UL OpenIncompleteHeader;
extern const UL ClosedIncompleteHeader;
extern const UL OpenCompleteHeader;
extern const UL ClosedCompleteHeader;
extern const UL OpenIncompleteBody;
extern const UL ClosedIncompleteBody;
extern const UL OpenCompleteBody;
extern const UL ClosedCompleteBody;
extern const UL ClosedIncompleteFooter;
extern const UL ClosedCompleteFooter;
extern const UL PrimerPack;
extern const UL IndexTableSegment;
extern const UL RandomIndexPack;
// Operational patterns.
extern const UL OPAtom;
extern const UL OP1a;
// Track data definitions.
extern const UL TimecodeDataDef;
extern const UL PictureDataDef;
extern const UL SoundDataDef;
// SMPTE 379M generic-container essence element key, bytes 12 to 15 being
// the item type, element count, element type and element number.
extern const UL GCEssenceElement;
}  // namespace Labels

// The DV-DIF essence container label (SMPTE 383M): `kind` is the mapping
// kind byte, `wrapping` 1 frame or 2 clip.
UL DVDIFContainerLabel(uint8_t kind, uint8_t wrapping);
// The DV-based compression coding label (SMPTE RP 224).
UL DVCodingLabel(uint8_t kind);
// The clip-wrapped AES3 essence container label (SMPTE 382M).
UL AES3ClipContainerLabel();

bool IsPartitionKey(const UL& key);

}  // namespace mxflib

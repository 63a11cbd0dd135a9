// The compiled-in dictionary: the header-metadata sets the clip writers
// build (key, base set) and their properties (name, 2-byte local tag, UL,
// value type). Sets and properties are looked up by name or key once the
// dictionary is loaded into the default symbol space.
#pragma once

#include <cstdint>
#include <string>

#include "platform/mxf/Types.h"

namespace mxflib {

enum class ValueKind {
  UInt8,
  UInt16,
  UInt32,
  UInt64,
  Int32,
  Int64,
  Boolean,
  Rational,
  Label,           // a UL
  Identifier,      // a UUID
  PackageID,       // a UMID
  UTF16String,
  Timestamp,       // year, month, day, hour, minute, second, quarter-milliseconds
  ProductVersion,  // five 16-bit numbers
  StrongRef,
  WeakRef,
  StrongRefArray,  // batch of strong references
  LabelBatch,      // batch of ULs
  Int32Array,      // batch of 32-bit integers (VideoLineMap)
  RawBytes,
};

struct PropertyType {
  const char* Name;
  uint16_t Tag;
  UL Key;
  ValueKind Kind;
};

struct SetType {
  const char* Name;
  UL Key;
  const char* Base;  // name of the base set, or null
};

// Loads the compiled-in dictionary into the default symbol space; true
// when it holds the symbols afterwards.
bool LoadDictionary();
// Whether the default symbol space holds symbols.
bool DictionaryLoaded();
// Empties the default symbol space (for tests of a missing dictionary).
void UnloadDictionary();

const SetType* FindSetType(const std::string& name);
const SetType* FindSetType(const UL& key);
const PropertyType* FindPropertyType(const std::string& name);
const PropertyType* FindPropertyType(uint16_t tag);
// Whether the set is of the named base set or derives from it.
bool SetIsA(const SetType* set, const UL& baseKey);

// Named set keys the writers test against.
extern const UL GenericPictureEssenceDescriptor_UL;
extern const UL GenericSoundEssenceDescriptor_UL;
extern const UL CDCIEssenceDescriptor_UL;
extern const UL AES3PCMDescriptor_UL;
extern const UL Identification_UL;

}  // namespace mxflib

// A header-metadata object: a set of the dictionary with its properties,
// or one property (or array element) holding a typed value or a reference
// to another set. Sets carry a UUID instance ID; references point at sets
// by that ID when written.
#pragma once

#include <string>
#include <vector>

#include "platform/mxf/Dictionary.h"
#include "platform/mxf/Klv.h"
#include "platform/mxf/SmartPtr.h"
#include "platform/mxf/Types.h"

namespace mxflib {

class MDObject;
using MDObjectPtr = SmartPtr<MDObject>;
using MDObjectParent = ParentPtr<MDObject>;

class MDObject : public std::enable_shared_from_this<MDObject> {
 public:
  // A new set of the given key or name; null when the dictionary does not
  // know it (or is not loaded).
  static MDObjectPtr New(const UL& setKey);
  static MDObjectPtr New(const std::string& setName);

  bool IsSet() const { return fSet != nullptr; }
  std::string Name() const;
  // The set key, or the property's UL.
  UL GetUL() const;
  // Whether this set is of the given set or derives from it.
  bool IsA(const UL& setKey) const;
  const UUID& GetInstanceUID() const { return fInstanceUID; }

  // Properties of a set, by dictionary name.
  MDObjectPtr Child(const std::string& name) const;
  // The existing property, or a new empty one; null for a name the
  // dictionary does not know.
  MDObjectPtr AddChild(const std::string& name);
  // A new element appended to an array property.
  MDObjectPtr AddChild();
  void RemoveChild(const std::string& name);
  // The set's properties in the order they were added, or an array's
  // elements.
  const std::vector<MDObjectPtr>& Children() const { return fChildren; }

  // Setting and reading a property's value through its set; a rational
  // property reads its parts as "Numerator" and "Denominator".
  bool SetInt(const std::string& name, int64_t value);
  bool SetUInt(const std::string& name, uint64_t value) { return SetInt(name, int64_t(value)); }
  bool SetString(const std::string& name, const std::string& text);
  bool SetValue(const std::string& name, const Bytes& raw);
  int64_t GetInt(const std::string& name, int64_t otherwise = 0) const;
  uint64_t GetUInt(const std::string& name, uint64_t otherwise = 0) const {
    return uint64_t(GetInt(name, int64_t(otherwise)));
  }
  std::string GetString(const std::string& name, const std::string& otherwise = "") const;

  // A property's own value. Numbers, rationals ("30000/1001"), labels
  // ("06.0e.2b..."), texts, timestamps ("2026-12-17 18:51:04.000") and
  // versions ("1.0.0.0.1") are set from text and read back as text.
  void SetInt(int64_t value);
  int64_t GetInt() const;
  bool SetString(const std::string& text);
  std::string GetString() const;
  void SetValue(const Bytes& raw);
  const Bytes& GetRawValue() const { return fBytes; }
  void SetRational(const Rational& value) { fRational = value; }
  Rational GetRational() const { return fRational; }
  ValueKind Kind() const { return fKind; }

  // References: a reference property points at a set.
  bool MakeRef(const MDObjectPtr& target);
  MDObjectPtr GetLink() const;

  // The bytes of a property's value as written in a local set.
  Bytes WriteValue() const;
  // The whole set as a KLV item with 2-byte local tags and lengths (the
  // set's own length a 4-byte BER).
  Bytes WriteSet() const;
  // Sets this one strongly refers to, in property order.
  std::vector<MDObjectPtr> StrongChildren() const;


 private:
  MDObject() = default;
  static MDObjectPtr NewProperty(const PropertyType* type, ValueKind kind);

  const SetType* fSet = nullptr;
  const PropertyType* fProperty = nullptr;
  ValueKind fKind = ValueKind::RawBytes;
  UUID fInstanceUID;
  std::vector<MDObjectPtr> fChildren;
  int64_t fInt = 0;
  Rational fRational;
  Bytes fBytes;
  std::u16string fText;
  MDObjectPtr fStrong;
  MDObjectParent fWeak;
};

}  // namespace mxflib

#include "platform/mxf/MDObject.h"

#include <cstdio>
#include <cstdlib>

namespace mxflib {
namespace {

ValueKind ElementKind(ValueKind kind) {
  switch (kind) {
    case ValueKind::StrongRefArray: return ValueKind::StrongRef;
    case ValueKind::LabelBatch: return ValueKind::Label;
    case ValueKind::Int32Array: return ValueKind::Int32;
    default: return kind;
  }
}

bool IsArray(ValueKind kind) {
  return kind == ValueKind::StrongRefArray || kind == ValueKind::LabelBatch || kind == ValueKind::Int32Array;
}

bool ParseInt(const std::string& text, int64_t& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  long long parsed = std::strtoll(text.c_str(), &end, 0);
  if (!end || *end) return false;
  value = parsed;
  return true;
}

// Hex bytes separated by dots, spaces or nothing.
bool ParseHexBytes(const std::string& text, Bytes& out, size_t count) {
  out.clear();
  int high = -1;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else if (c == '.' || c == ' ' || c == '-') continue;
    else return false;
    if (high < 0) {
      high = digit;
    } else {
      out.push_back(uint8_t(high * 16 + digit));
      high = -1;
    }
  }
  return high < 0 && out.size() == count;
}

std::u16string FromUtf8(const std::string& text) {
  std::u16string out;
  for (size_t i = 0; i < text.size();) {
    unsigned char c = text[i];
    char32_t code;
    size_t extra;
    if (c < 0x80) { code = c; extra = 0; }
    else if ((c >> 5) == 6) { code = c & 0x1F; extra = 1; }
    else if ((c >> 4) == 14) { code = c & 0x0F; extra = 2; }
    else if ((c >> 3) == 30) { code = c & 0x07; extra = 3; }
    else { code = 0xFFFD; extra = 0; }
    ++i;
    for (size_t k = 0; k < extra && i < text.size(); ++k, ++i) code = (code << 6) | (text[i] & 0x3F);
    if (code >= 0x10000) {
      code -= 0x10000;
      out.push_back(char16_t(0xD800 + (code >> 10)));
      out.push_back(char16_t(0xDC00 + (code & 0x3FF)));
    } else {
      out.push_back(char16_t(code));
    }
  }
  return out;
}

std::string ToUtf8(const std::u16string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t code = text[i];
    if (code >= 0xD800 && code < 0xDC00 && i + 1 < text.size()) {
      code = 0x10000 + ((code - 0xD800) << 10) + (text[++i] - 0xDC00);
    }
    if (code < 0x80) {
      out.push_back(char(code));
    } else if (code < 0x800) {
      out.push_back(char(0xC0 | (code >> 6)));
      out.push_back(char(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
      out.push_back(char(0xE0 | (code >> 12)));
      out.push_back(char(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(char(0x80 | (code & 0x3F)));
    } else {
      out.push_back(char(0xF0 | (code >> 18)));
      out.push_back(char(0x80 | ((code >> 12) & 0x3F)));
      out.push_back(char(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(char(0x80 | (code & 0x3F)));
    }
  }
  return out;
}

}  // namespace

MDObjectPtr MDObject::New(const UL& setKey) {
  const SetType* type = FindSetType(setKey);
  if (!type) return nullptr;
  MDObjectPtr object(new MDObject);
  object->fSet = type;
  object->fInstanceUID = MakeUUID();
  return object;
}

MDObjectPtr MDObject::New(const std::string& setName) {
  const SetType* type = FindSetType(setName);
  return type ? New(type->Key) : nullptr;
}

MDObjectPtr MDObject::NewProperty(const PropertyType* type, ValueKind kind) {
  MDObjectPtr object(new MDObject);
  object->fProperty = type;
  object->fKind = kind;
  return object;
}

std::string MDObject::Name() const {
  if (fSet) return fSet->Name;
  return fProperty ? fProperty->Name : "";
}

UL MDObject::GetUL() const {
  if (fSet) return fSet->Key;
  return fProperty ? fProperty->Key : UL{};
}

bool MDObject::IsA(const UL& setKey) const { return fSet && SetIsA(fSet, setKey); }

MDObjectPtr MDObject::Child(const std::string& name) const {
  for (const MDObjectPtr& child : fChildren)
    if (child->fProperty && name == child->fProperty->Name) return child;
  return nullptr;
}

MDObjectPtr MDObject::AddChild(const std::string& name) {
  if (!fSet) return nullptr;
  if (MDObjectPtr existing = Child(name)) return existing;
  const PropertyType* type = FindPropertyType(name);
  if (!type || type->Tag == 0x3C0A) return nullptr;
  MDObjectPtr child = NewProperty(type, type->Kind);
  fChildren.push_back(child);
  return child;
}

MDObjectPtr MDObject::AddChild() {
  if (fSet || !IsArray(fKind)) return nullptr;
  MDObjectPtr element = NewProperty(fProperty, ElementKind(fKind));
  fChildren.push_back(element);
  return element;
}

void MDObject::RemoveChild(const std::string& name) {
  for (auto it = fChildren.begin(); it != fChildren.end(); ++it) {
    if ((*it)->fProperty && name == (*it)->fProperty->Name) {
      fChildren.erase(it);
      return;
    }
  }
}

bool MDObject::SetInt(const std::string& name, int64_t value) {
  MDObjectPtr child = AddChild(name);
  if (!child) return false;
  child->SetInt(value);
  return true;
}

bool MDObject::SetString(const std::string& name, const std::string& text) {
  MDObjectPtr child = AddChild(name);
  return child && child->SetString(text);
}

bool MDObject::SetValue(const std::string& name, const Bytes& raw) {
  MDObjectPtr child = AddChild(name);
  if (!child) return false;
  child->SetValue(raw);
  return true;
}

int64_t MDObject::GetInt(const std::string& name, int64_t otherwise) const {
  if (fKind == ValueKind::Rational && !fSet) {
    if (name == "Numerator") return fRational.Numerator;
    if (name == "Denominator") return fRational.Denominator;
    return otherwise;
  }
  MDObjectPtr child = Child(name);
  return child ? child->GetInt() : otherwise;
}

std::string MDObject::GetString(const std::string& name, const std::string& otherwise) const {
  MDObjectPtr child = Child(name);
  return child ? child->GetString() : otherwise;
}

void MDObject::SetInt(int64_t value) {
  fInt = value;
  if (fKind == ValueKind::Rational) fRational = Rational{int32_t(value), 1};
}

int64_t MDObject::GetInt() const {
  if (fKind == ValueKind::Boolean) return fInt ? 1 : 0;
  return fInt;
}

bool MDObject::SetString(const std::string& text) {
  switch (fKind) {
    case ValueKind::UInt8:
    case ValueKind::UInt16:
    case ValueKind::UInt32:
    case ValueKind::UInt64:
    case ValueKind::Int32:
    case ValueKind::Int64: {
      int64_t value;
      if (!ParseInt(text, value)) return false;
      fInt = value;
      return true;
    }
    case ValueKind::Boolean:
      if (text == "true") fInt = 1;
      else if (text == "false") fInt = 0;
      else if (int64_t value; ParseInt(text, value)) fInt = value != 0;
      else return false;
      return true;
    case ValueKind::Rational: {
      size_t slash = text.find('/');
      int64_t numerator, denominator = 1;
      if (!ParseInt(text.substr(0, slash), numerator)) return false;
      if (slash != std::string::npos && !ParseInt(text.substr(slash + 1), denominator)) return false;
      fRational = Rational{int32_t(numerator), int32_t(denominator)};
      return true;
    }
    case ValueKind::Label:
    case ValueKind::Identifier: {
      Bytes raw;
      if (!ParseHexBytes(text, raw, 16)) return false;
      fBytes = raw;
      return true;
    }
    case ValueKind::PackageID: {
      Bytes raw;
      if (!ParseHexBytes(text, raw, 32)) return false;
      fBytes = raw;
      return true;
    }
    case ValueKind::UTF16String:
      fText = FromUtf8(text);
      return true;
    case ValueKind::Timestamp: {
      unsigned year, month, day, hour, minute, second, milli = 0;
      int got = std::sscanf(text.c_str(), "%u-%u-%u %u:%u:%u.%u", &year, &month, &day, &hour, &minute, &second, &milli);
      if (got < 6) return false;
      fBytes = {uint8_t(year >> 8), uint8_t(year), uint8_t(month), uint8_t(day),
                uint8_t(hour),      uint8_t(minute), uint8_t(second), uint8_t(milli / 4)};
      return true;
    }
    case ValueKind::ProductVersion: {
      std::string bare;
      for (char c : text)
        if (c != '"') bare.push_back(c);
      unsigned part[5] = {0, 0, 0, 0, 0};
      int got = std::sscanf(bare.c_str(), "%u.%u.%u.%u.%u", &part[0], &part[1], &part[2], &part[3], &part[4]);
      if (got < 1) return false;
      fBytes.clear();
      for (unsigned value : part) PutU16(fBytes, uint16_t(value));
      return true;
    }
    default:
      return false;
  }
}

std::string MDObject::GetString() const {
  char text[64];
  switch (fKind) {
    case ValueKind::UInt8:
    case ValueKind::UInt16:
    case ValueKind::UInt32:
    case ValueKind::UInt64:
    case ValueKind::Int32:
    case ValueKind::Int64:
      return std::to_string(fInt);
    case ValueKind::Boolean:
      return fInt ? "true" : "false";
    case ValueKind::Rational:
      return std::to_string(fRational.Numerator) + "/" + std::to_string(fRational.Denominator);
    case ValueKind::Label:
    case ValueKind::Identifier:
    case ValueKind::PackageID: {
      std::string out;
      for (size_t i = 0; i < fBytes.size(); ++i) {
        std::snprintf(text, sizeof text, i ? ".%02x" : "%02x", fBytes[i]);
        out += text;
      }
      return out;
    }
    case ValueKind::UTF16String:
      return ToUtf8(fText);
    case ValueKind::Timestamp:
      if (fBytes.size() != 8) return "";
      std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u.%03u", unsigned(GetU16(fBytes.data())),
                    fBytes[2], fBytes[3], fBytes[4], fBytes[5], fBytes[6], fBytes[7] * 4u);
      return text;
    case ValueKind::ProductVersion:
      if (fBytes.size() != 10) return "";
      std::snprintf(text, sizeof text, "%u.%u.%u.%u.%u", GetU16(&fBytes[0]), GetU16(&fBytes[2]),
                    GetU16(&fBytes[4]), GetU16(&fBytes[6]), GetU16(&fBytes[8]));
      return text;
    default:
      return "";
  }
}

void MDObject::SetValue(const Bytes& raw) {
  if (fKind == ValueKind::UTF16String) {
    fText.clear();
    for (size_t i = 0; i + 1 < raw.size(); i += 2) fText.push_back(char16_t((raw[i] << 8) | raw[i + 1]));
    return;
  }
  fBytes = raw;
}

bool MDObject::MakeRef(const MDObjectPtr& target) {
  if (!target || !target->IsSet()) return false;
  if (fKind == ValueKind::StrongRef) {
    fStrong = target;
    return true;
  }
  if (fKind == ValueKind::WeakRef) {
    fWeak = target;
    return true;
  }
  return false;
}

MDObjectPtr MDObject::GetLink() const {
  if (fKind == ValueKind::StrongRef) return fStrong;
  if (fKind == ValueKind::WeakRef) return fWeak.lock();
  return nullptr;
}

Bytes MDObject::WriteValue() const {
  Bytes out;
  switch (fKind) {
    case ValueKind::UInt8:
    case ValueKind::Boolean:
      PutU8(out, uint8_t(fInt));
      break;
    case ValueKind::UInt16:
      PutU16(out, uint16_t(fInt));
      break;
    case ValueKind::UInt32:
    case ValueKind::Int32:
      PutU32(out, uint32_t(fInt));
      break;
    case ValueKind::UInt64:
    case ValueKind::Int64:
      PutU64(out, uint64_t(fInt));
      break;
    case ValueKind::Rational:
      PutU32(out, uint32_t(fRational.Numerator));
      PutU32(out, uint32_t(fRational.Denominator));
      break;
    case ValueKind::UTF16String:
      for (char16_t c : fText) PutU16(out, uint16_t(c));
      break;
    case ValueKind::StrongRef:
    case ValueKind::WeakRef: {
      MDObjectPtr target = GetLink();
      UUID id = target ? target->GetInstanceUID() : UUID{};
      PutBytes(out, id.bytes.data(), 16);
      break;
    }
    case ValueKind::StrongRefArray:
    case ValueKind::LabelBatch:
    case ValueKind::Int32Array: {
      PutU32(out, uint32_t(fChildren.size()));
      PutU32(out, fKind == ValueKind::Int32Array ? 4 : 16);
      for (const MDObjectPtr& element : fChildren) {
        Bytes item = element->WriteValue();
        out.insert(out.end(), item.begin(), item.end());
      }
      break;
    }
    default:
      out = fBytes;
      break;
  }
  return out;
}

Bytes MDObject::WriteSet() const {
  Bytes value;
  auto putItem = [&value](uint16_t tag, const Bytes& item) {
    PutU16(value, tag);
    PutU16(value, uint16_t(item.size()));
    value.insert(value.end(), item.begin(), item.end());
  };
  putItem(0x3C0A, Bytes(fInstanceUID.bytes.begin(), fInstanceUID.bytes.end()));
  for (const MDObjectPtr& child : fChildren) putItem(child->fProperty->Tag, child->WriteValue());
  return MakeKLV(fSet->Key, value, 4);
}

std::vector<MDObjectPtr> MDObject::StrongChildren() const {
  std::vector<MDObjectPtr> out;
  for (const MDObjectPtr& child : fChildren) {
    if (child->fKind == ValueKind::StrongRef && child->fStrong) out.push_back(child->fStrong);
    if (child->fKind == ValueKind::StrongRefArray)
      for (const MDObjectPtr& element : child->fChildren)
        if (element->fStrong) out.push_back(element->fStrong);
  }
  return out;
}

}  // namespace mxflib

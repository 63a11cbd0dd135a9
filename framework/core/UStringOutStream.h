// UStringOutStream: lets stream formatting produce a UString. The bytes
// written into the stream are appended to the target, one unit per byte,
// when the object ends.
#pragma once

#include <ostream>

class UString;

namespace Orvanta {

class UStringOutStream {
 public:
  explicit UStringOutStream(UString& target);
  ~UStringOutStream();
  UStringOutStream(const UStringOutStream&) = delete;
  UStringOutStream& operator=(const UStringOutStream&) = delete;

  std::ostream& Stream();
  template <class T>
  UStringOutStream& operator<<(const T& value) {
    Stream() << value;
    return *this;
  }

 private:
  struct Impl;
  Impl* fImpl;
  UString& fTarget;
};

}  // namespace Orvanta

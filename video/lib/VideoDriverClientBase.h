// Keeps a driver client from registering before it is fully built: the
// most derived class names its own type to this base, and the object is
// fully constructed once its dynamic type is that type, that is once the
// most derived constructor runs (and until its destructor starts).
#pragma once

#include <typeinfo>

class VideoDriverClientBase {
 public:
  explicit VideoDriverClientBase(const std::type_info& mostDerived);
  VideoDriverClientBase(const VideoDriverClientBase& other);
  virtual ~VideoDriverClientBase();
  VideoDriverClientBase& operator=(const VideoDriverClientBase&) = default;

  bool IsFullyConstructed() const;

 private:
  const std::type_info* fMostDerived;
};

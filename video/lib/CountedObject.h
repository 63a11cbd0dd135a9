// The count of a reference-counted object of the library (configuration,
// isoc, audio object), kept in a remove lock that starts with the object's
// own hold. The handles retain and release it; the handle whose release
// leaves one hold or fewer deletes the object.
#pragma once

#include <memory>

namespace Orvanta {
class RemoveLock;
}

namespace zarnvideo {

class CountedObject {
 public:
  CountedObject();
  virtual ~CountedObject();
  CountedObject(const CountedObject&) = delete;
  CountedObject& operator=(const CountedObject&) = delete;

  // Adds a hold; answers the holds now counted.
  long Retain();
  // Drops a hold; answers the holds left.
  long Release();

  // Retains a target (nothing for null).
  static void RetainTarget(CountedObject* target);
  // Releases a target and deletes it when its release leaves one hold or
  // fewer (nothing for null).
  static void ReleaseTarget(CountedObject* target);

 protected:
  // The lock that keeps the count; a class may also drain its users with it.
  Orvanta::RemoveLock& GetRemoveLock() { return *fRemoveLock; }

 private:
  std::unique_ptr<Orvanta::RemoveLock> fRemoveLock;
};

}  // namespace zarnvideo

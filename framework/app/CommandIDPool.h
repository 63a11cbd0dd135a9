// The process-wide pool of command IDs for items of pop-up menus built at
// run time: 6000 to 10095, handed out from the back and given back to the
// back, so a returned ID is the next one handed out.
#pragma once

#include <vector>

namespace Orvanta {

class CommandIDPool {
 public:
  static constexpr int kFirstID = 6000;
  static constexpr int kIDCount = 4096;

  static CommandIDPool& Instance();

  // Throws the framework's generic error when the pool is empty.
  int Take();
  // An ID outside the pool's range is reported and dropped.
  void Release(int id);
  bool Contains(int id) const { return id >= kFirstID && id < kFirstID + kIDCount; }

  // References held by the dynamic menus.
  void Retain() { ++fReferences; }
  void Unretain() { --fReferences; }
  int References() const { return fReferences; }
  int IDsOut() const { return kIDCount - static_cast<int>(fFree.size()); }

  // The end-of-program lines: references and IDs not given back.
  void WriteReport() const;

  CommandIDPool(const CommandIDPool&) = delete;
  CommandIDPool& operator=(const CommandIDPool&) = delete;

 private:
  CommandIDPool();
  ~CommandIDPool();

  std::vector<int> fFree;
  int fReferences = 0;
};

}  // namespace Orvanta

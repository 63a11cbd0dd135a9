// The class factory the COM base kit makes for one entry of a module's
// class table. Aggregation is offered: an outer unknown may ask for the
// object's own unknown only.
#pragma once

#include <atomic>

#include "asio/kit/KitModule.h"

namespace zarnkit {

class KitClassFactory final : public IClassFactory {
 public:
  explicit KitClassFactory(const KitClassEntry& entry);
  KitClassFactory(const KitClassFactory&) = delete;
  KitClassFactory& operator=(const KitClassFactory&) = delete;

  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override;
  HRESULT LockServer(BOOL lock) override;

 private:
  ~KitClassFactory();
  const KitClassEntry& fEntry;
  std::atomic<ULONG> fRefs{0};
};

}  // namespace zarnkit

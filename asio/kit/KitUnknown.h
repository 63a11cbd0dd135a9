// The reference-counted unknown of the COM base kit that the USB and PCI
// video stream drivers are built on. An object has its own unknown (the
// non-delegating one: it counts the object's references and answers its
// interfaces) and an owning unknown that every interface of the object
// forwards QueryInterface, AddRef and Release to: the outer unknown of an
// aggregating object, else its own. The last release of the own unknown
// destroys the object. Every live object counts in its module's object
// count.
#pragma once

#include <atomic>

#include "platform/com/objbase.h"

namespace zarnkit {

class KitUnknown {
 public:
  // `outer`: the aggregating object's unknown, or null.
  KitUnknown(const char* name, IUnknown* outer);
  virtual ~KitUnknown();
  KitUnknown(const KitUnknown&) = delete;
  KitUnknown& operator=(const KitUnknown&) = delete;

  // What a creation function answers and an aggregating owner holds.
  IUnknown* NonDelegatingUnknown() { return &fInner; }
  IUnknown* Owner() const { return fOwner; }
  const char* ObjectName() const { return fName; }
  ULONG References() const { return fRefs.load(); }

 protected:
  // IID_IUnknown answers the own unknown; an object answers its own
  // interfaces first and hands the rest to this.
  virtual HRESULT NonDelegatingQueryInterface(REFIID iid, void** object);
  // Hands out an interface of the object with a reference added through it.
  static HRESULT GetInterface(IUnknown* unknown, void** object);

 private:
  class Inner final : public IUnknown {
   public:
    explicit Inner(KitUnknown* object) : fObject(object) {}
    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;

   private:
    KitUnknown* fObject;
  };

  Inner fInner{this};
  IUnknown* fOwner;
  std::atomic<ULONG> fRefs{0};
  const char* fName;
};

}  // namespace zarnkit

// The IUnknown slots of an interface the object implements: forwarded to
// the owning unknown, so that the object's references are counted once.
#define ZARN_KIT_FORWARD_UNKNOWN                                                                     \
  HRESULT QueryInterface(REFIID iid, void** object) override { return Owner()->QueryInterface(iid, object); } \
  ULONG AddRef() override { return Owner()->AddRef(); }                                               \
  ULONG Release() override { return Owner()->Release(); }

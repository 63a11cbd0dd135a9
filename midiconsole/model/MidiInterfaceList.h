// The interfaces found among the WINMM ports, one model each, in the order
// of the output devices.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "midiconsole/model/MidiInterfaceProvider.h"
#include "midiconsole/model/MidiPort.h"
#include "midiconsole/model/Provider.h"
#include "midiconsole/model/WithReferenceCount.h"

// The discovery cursor: the next input, output and configured-synchroniser
// index, all 0 at the start of a scan.
struct InterfaceSearch {
  UINT nextInput = 0;
  UINT nextOutput = 0;
  UINT nextSynchroniser = 0;
  // Inputs already paired in this scan (each pairs with one output only).
  std::vector<bool> pairedInputs;
};

class MidiInterfaceListProvider : public EZProvider, public WithReferenceCount {
 public:
  class Listener : public virtual EZDependent {
   public:
    virtual void InterfaceListChanged() = 0;
  };

  virtual MidiInterfaceProvider* GetInterface(size_t index) = 0;
  virtual void Scan() = 0;
  virtual void Clear() = 0;
  virtual size_t GetCount() = 0;
};

class MidiInterfaceList : public MidiInterfaceListProvider {
 public:
  // Builds the model of one found interface; the list takes its reference.
  using ModelBuilder = std::function<MidiInterfaceProvider*(const InterfaceLocation&)>;

  MidiInterfaceList();
  explicit MidiInterfaceList(ModelBuilder builder);
  ~MidiInterfaceList() override;

  MidiInterfaceProvider* GetInterface(size_t index) override;
  void Scan() override;
  void Clear() override;
  size_t GetCount() override { return fModels.size(); }

  // True when another interface was found (the location filled) or the
  // configured-synchroniser list still had an entry.
  bool FindNextInterface(InterfaceSearch& cursor, InterfaceLocation& location);

 private:
  ModelBuilder fBuilder;
  std::vector<MidiInterfaceProvider*> fModels;
};

// The application's side: holds the list and hears its changes.
class MidiMgr : public MidiInterfaceListProvider::Listener {
 public:
  MidiMgr() = default;
  ~MidiMgr() override;
  // Takes over one reference of the list.
  void SetInterfaceList(MidiInterfaceList* list) { fList = list; }
  MidiInterfaceList* GetInterfaceList() const { return fList; }

 protected:
  MidiInterfaceList* fList = nullptr;
};

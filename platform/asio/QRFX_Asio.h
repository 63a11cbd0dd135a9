// The host's list of installed stream drivers and their loading: the
// subkeys of HKEY_LOCAL_MACHINE "SOFTWARE\ASIO", each with the driver's
// "CLSID" and "Description" (the name; the subkey's name when missing),
// in the registry's order. A driver is created as an in-process server by
// its class ID and kept until released.
#pragma once

#include <string>
#include <vector>

struct IASIO;

class QRFX_Asio {
 public:
  // Reads the list; joins this thread's apartment for the loads.
  QRFX_Asio();
  // Releases every loaded driver.
  ~QRFX_Asio();
  QRFX_Asio(const QRFX_Asio&) = delete;
  QRFX_Asio& operator=(const QRFX_Asio&) = delete;

  // The process-wide list, created on first use; null when it could not be.
  static QRFX_Asio* Shared();

  const std::vector<std::string>& DriverNames() const { return fNames; }
  // The index of the driver named so (exactly), -1 when none.
  int IndexOf(const std::string& name) const;
  // Creates the driver at `index` (or answers the one already loaded);
  // null when the index is bad or the driver cannot be created.
  IASIO* LoadDriver(int index);
  // Releases the driver at `index`; nothing when none is loaded.
  void ReleaseDriver(int index);
  bool IsLoaded(int index) const;

 private:
  struct Entry {
    std::u16string clsid;
    IASIO* driver = nullptr;
  };
  std::vector<std::string> fNames;
  std::vector<Entry> fEntries;
  bool fApartment = false;
};

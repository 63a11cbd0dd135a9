// Preference: typed access to one section of the process-wide preference
// tree, which lives in "Preferences.xml" in the user's local application
// data. The file is written back when a Preference is destroyed after any
// change.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/core/UString.h"

namespace Orvanta {

class Preference {
 public:
  class Data;

  // Binds to the section, loading the tree on first use (a new tree when the
  // file is missing or unreadable; an unreadable file is kept aside as
  // "Preferences.xml.bak"). Throws the Windows error code when the folders
  // cannot be made.
  explicit Preference(const UString& section);
  // Writes the tree when anything changed. A failed write throws (the
  // integer -50), keeps the old file and leaves the change pending for the
  // next Preference; while an exception is already unwinding, the failure
  // is only printed.
  virtual ~Preference() noexcept(false);
  Preference(const Preference&) = delete;
  Preference& operator=(const Preference&) = delete;

  // Each get answers true and the value when the section has an item of the
  // getter's kind under the key; else false, the value untouched.
  bool GetSInt32(const UString& key, int32_t& value) const;
  void SetSInt32(const UString& key, int32_t value);
  bool GetFloat(const UString& key, float& value) const;
  void SetFloat(const UString& key, float value);
  bool GetUString(const UString& key, UString& value) const;
  void SetUString(const UString& key, const UString& value);

  // Forgets the process-wide tree, as at program start (tests).
  static void ForgetTree();

 private:
  std::unique_ptr<Data> fData;
};

}  // namespace Orvanta

// The names of every client the user added to one interface's server,
// present or not, sorted by UTF-16 code unit and without duplicates; stored
// in a preference group as "numElements" and one text per index.
#pragma once

#include <vector>

#include "framework/core/UString.h"

class OSCClientNameList {
 public:
  virtual ~OSCClientNameList() = default;

  void Add(const UString& name);
  void Remove(const UString& name);
  void Clear() { fNames.clear(); }
  void Save(const UString& group) const;
  void Load(const UString& group);
  const std::vector<UString>& Names() const { return fNames; }

 private:
  std::vector<UString> fNames;
};

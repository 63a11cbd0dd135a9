#include "framework/text/Pasteboard.h"

#include "framework/text/Data.h"

namespace Orvanta {

Pasteboard::Pasteboard() = default;

Pasteboard::~Pasteboard() { ClearData(); }

void Pasteboard::ClearStrings() { fStringMap.clear(); }

void Pasteboard::ClearData() {
  for (auto& [type, block] : fDataMap) delete block;
  fDataMap.clear();
}

void Pasteboard::SetString(const UString& type, const UString& text) { fStringMap[type] = text; }

Data*& Pasteboard::AddData(const UString& type, const Data& like) {
  // The copy is made before the old block goes, so adding a stored block
  // under its own type again keeps its bytes.
  Data* copy = new Data(like.GetBytes(), like.GetSize());
  Data*& entry = fDataMap[type];
  delete entry;
  entry = copy;
  return entry;
}

bool Pasteboard::GetString(const UString& type, UString& text) {
  auto it = fStringMap.find(type);
  if (it == fStringMap.end()) return false;
  text = it->second;
  return true;
}

Data* Pasteboard::GetData(const UString& type) {
  auto it = fDataMap.find(type);
  return it == fDataMap.end() ? nullptr : it->second;
}

Pasteboard::DataMap& Pasteboard::GetDataMap() { return fDataMap; }

Pasteboard::StringMap& Pasteboard::GetStringMap() { return fStringMap; }

}  // namespace Orvanta

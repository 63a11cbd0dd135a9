// Localised strings: user-visible texts looked up by key in the
// "LocalizableStrings" table of the user's language.
#pragma once

#include <memory>

class UString;

namespace Orvanta {

class ContainerItem;

// The localised text of a key: the table's 'TEXT' entry of that name, the
// key itself when the table has none, an empty text when there is no table.
// The table is loaded on the first call; a table that cannot be read throws
// the integer -50, and the next call tries again.
UString GetLocalizedString(const UString& key);
// The key widened one unit per byte.
UString GetLocalizedString(const char* key);
// Finds the resource, reads it and makes it the process-wide table, which
// it answers (empty when the file is not there).
std::shared_ptr<ContainerItem> LoadLocalizableStrings(const UString& name, const UString& extension);
// Forgets the table, as at program start (tests).
void ForgetLocalizableStrings();

}  // namespace Orvanta

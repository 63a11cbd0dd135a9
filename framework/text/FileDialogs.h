// The open and save dialogs for files known by their extension. Each hands
// back the chosen location and a stream already opened on it; the save
// dialog completes the extension and asks before replacing a file.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <vector>

#include "framework/core/FileSpecification.h"
#include "framework/core/UString.h"

namespace Orvanta {

class FileTypeFilter;

// A type of file the dialogs offer; only the extension (without the dot,
// for example "xml") is used by them.
struct FileType {
  uint32_t fCode = 0;
  UString fExtension;
};

// Null when cancelled or failed (`chosen` unchanged). A stream whose file
// cannot be opened is still answered, in its failed state.
std::unique_ptr<std::ifstream> ShowOpenFileDialog(const std::vector<FileType>& types, FileSpecification& chosen);
// Null when cancelled, failed or when the user refuses to overwrite. The
// stream writes to a temporary file beside the chosen one, which replaces
// the chosen file only when the stream is destroyed in a good state; a
// failed write leaves the old file as it was.
std::unique_ptr<std::ofstream> ShowSaveFileDialog(const FileSpecification& suggested, const FileType& type,
                                                 FileSpecification& chosen);
// Completes the extension of a chosen save path from the filter entry at
// `filterIndex` (0: the all-types entry) unless it already has one of the
// filter's extensions (compared case-sensitively), then asks before an
// existing file is overwritten. False when the user answers No; otherwise
// `path` becomes the completed full path and the answer is true.
bool ConfirmOverwrite(FileTypeFilter& filter, UString& path, int filterIndex);

// The text after the last "." of a name; empty without one.
UString GetExtension(const UString& name);
// The name without its last "." and what follows, then "." and the new
// extension.
UString ReplaceExtension(const UString& name, const UString& extension);

}  // namespace Orvanta

// The filter list of a file dialog for files known by their extension: one
// entry that shows every added type, then one entry per type, written as
// display text and pattern pairs into one zero-separated buffer.
#pragma once

#include <memory>
#include <vector>

#include "framework/core/UString.h"

namespace Orvanta {

class FileTypeFilter {
 public:
  FileTypeFilter();
  ~FileTypeFilter();
  FileTypeFilter(const FileTypeFilter&) = delete;
  FileTypeFilter& operator=(const FileTypeFilter&) = delete;

  // Adds the type: display description + "(*.ext)", pattern "*.ext".
  void Add(const UString& description, const UString& extension);
  // Writes the buffer: the all-types display and patterns, then every
  // entry, each ended by a zero unit, and the list by two more. Throws the
  // integer -50 when the buffer cannot be allocated.
  void Build();

  // The built buffer (null before Build) and its length in units.
  const char16_t* GetBuffer() const { return fBuffer.get(); }
  size_t GetBufferLength() const { return fBufferLength; }
  const std::vector<UString>& GetEntries() const { return fEntries; }
  const std::vector<UString>& GetExtensions() const { return fExtensions; }

 private:
  std::vector<UString> fEntries;
  std::vector<UString> fExtensions;
  UString fAllDisplay;
  UString fAllPatterns;
  size_t fTotal = 0;
  std::unique_ptr<char16_t[]> fBuffer;
  size_t fBufferLength = 0;
};

}  // namespace Orvanta

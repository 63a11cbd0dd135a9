#include "framework/text/FileTypeFilter.h"

#include <algorithm>
#include <new>

namespace Orvanta {

FileTypeFilter::FileTypeFilter() : fAllDisplay(u"(") {}

FileTypeFilter::~FileTypeFilter() = default;

void FileTypeFilter::Add(const UString& description, const UString& extension) {
  UString pattern = UString(u"*.") + extension;
  UString display = description + UString(u"(") + pattern + UString(u")");
  fTotal += display.Length() + 1;
  fTotal += pattern.Length() + 1;
  fEntries.push_back(display);
  fEntries.push_back(pattern);
  if (!fAllPatterns.IsEmpty()) {
    fAllPatterns += u';';
    fAllDisplay += u',';
  }
  fAllPatterns += pattern;
  fAllDisplay += pattern;
  fExtensions.push_back(extension);
}

void FileTypeFilter::Build() {
  fAllDisplay += u')';
  size_t units = fAllPatterns.Length() + fAllDisplay.Length() + fTotal + 4;
  std::unique_ptr<char16_t[]> buffer(new (std::nothrow) char16_t[units]);
  if (!buffer) throw -50;
  char16_t* out = buffer.get();
  auto put = [&out](const UString& text) {
    out = std::copy(text.begin(), text.end(), out);
    *out++ = 0;
  };
  put(fAllDisplay);
  put(fAllPatterns);
  for (const UString& entry : fEntries) put(entry);
  *out++ = 0;
  *out++ = 0;
  // The two further units the allocation leaves are zero too.
  std::fill(out, buffer.get() + units, u'\0');
  fBufferLength = static_cast<size_t>(out - buffer.get());
  fBuffer = std::move(buffer);
}

}  // namespace Orvanta

// For the build-time picture generators: a picture as the bytes of a 24-bit
// bottom-up BMP file, files written to a temporary name and renamed (an
// interrupted run never leaves half a picture), and the C++ source that
// holds the files' bytes as a program's bitmap resources.
#pragma once

#include <QtGui/QImage>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace bitmap_resources {

inline std::string BmpBytes(const QImage& picture) {
  const QImage image = picture.convertToFormat(QImage::Format_RGB32);
  const int w = image.width();
  const int h = image.height();
  const int stride = (w * 3 + 3) & ~3;
  const uint32_t imageSize = static_cast<uint32_t>(stride) * h;
  std::string out;
  auto put16 = [&](uint32_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
  };
  auto put32 = [&](uint32_t v) {
    put16(v & 0xFFFF);
    put16(v >> 16);
  };
  out += "BM";
  put32(54 + imageSize);
  put16(0);
  put16(0);
  put32(54);
  put32(40);
  put32(static_cast<uint32_t>(w));
  put32(static_cast<uint32_t>(h));
  put16(1);
  put16(24);
  put32(0);
  put32(imageSize);
  put32(2835);
  put32(2835);
  put32(0);
  put32(0);
  for (int y = h - 1; y >= 0; --y) {
    const auto* row = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
    for (int x = 0; x < w; ++x) {
      out.push_back(static_cast<char>(row[x] & 0xFF));
      out.push_back(static_cast<char>((row[x] >> 8) & 0xFF));
      out.push_back(static_cast<char>((row[x] >> 16) & 0xFF));
    }
    for (int pad = w * 3; pad < stride; ++pad) out.push_back(0);
  }
  return out;
}

inline bool WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  const std::filesystem::path temporary = path.string() + ".tmp";
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file.good()) return false;
  }
  std::error_code error;
  std::filesystem::rename(temporary, path, error);
  return !error;
}

// Each picture as "<folder>/bitmaps/<id>.bmp", and `sourceName` in the
// folder: `const unsigned char kBitmap<id>[]` for each and a function
// `void <function>()` in `nameSpace` that registers them all with
// RegisterBitmapResource. False with `error` said when a file cannot be
// written.
inline bool WriteBitmapResources(const std::filesystem::path& folder, const std::string& sourceName,
                                 const std::string& nameSpace, const std::string& function,
                                 const std::vector<std::pair<int, QImage>>& pictures, std::string* error) {
  std::error_code made;
  std::filesystem::create_directories(folder / "bitmaps", made);
  std::ostringstream source;
  source << "// Drawn at build time: the program's bitmap resources as the bytes of\n"
            "// their BMP files.\n"
            "#include \"platform/ui/gdi_bitmaps.h\"\n\nnamespace "
         << nameSpace << " {\nnamespace {\n";
  for (const auto& [id, picture] : pictures) {
    const std::string bytes = BmpBytes(picture);
    if (!WriteFile(folder / "bitmaps" / (std::to_string(id) + ".bmp"), bytes)) {
      *error = "cannot write bitmap " + std::to_string(id);
      return false;
    }
    source << "const unsigned char kBitmap" << id << "[" << bytes.size() << "] = {";
    for (size_t i = 0; i < bytes.size(); ++i) {
      if (i % 24 == 0) source << "\n";
      source << static_cast<unsigned>(static_cast<unsigned char>(bytes[i])) << ",";
    }
    source << "\n};\n";
  }
  source << "}  // namespace\n\nvoid " << function << "() {\n";
  for (const auto& [id, picture] : pictures)
    source << "  platform::ui::RegisterBitmapResource(" << id << ", kBitmap" << id << ", sizeof kBitmap" << id << ");\n";
  source << "}\n\n}  // namespace " << nameSpace << "\n";
  if (!WriteFile(folder / sourceName, source.str())) {
    *error = "cannot write " + sourceName;
    return false;
  }
  return true;
}

}  // namespace bitmap_resources

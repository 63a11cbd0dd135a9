#include "platform/ui/testing/WindowPixels.h"

#include <QtGui/QImage>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/ui/testing/WindowInput.h"
#include "platform/ui/qt/surfaces.h"

namespace platform::ui::testing {

bool WindowPixels::LoadPng(const std::string& path, std::vector<uint32_t>* pixels, int* width, int* height) {
  QImage image(QString::fromStdString(path));
  if (image.isNull()) return false;
  image = image.convertToFormat(QImage::Format_ARGB32);
  *width = image.width();
  *height = image.height();
  pixels->resize(static_cast<size_t>(image.width()) * image.height());
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
    std::copy(row, row + image.width(), pixels->begin() + static_cast<ptrdiff_t>(y) * image.width());
  }
  return true;
}

namespace {
// The screenshot is read back from a file of this process's own: another
// test program capturing under the same name at the same time must not
// write over it, nor remove it, before it is read.
std::filesystem::path PrivateFile(const std::string& name) {
  static std::atomic<unsigned> captures{0};
  return std::filesystem::temp_directory_path() /
         ("zarn-window-" + std::to_string(getpid()) + "-" + std::to_string(captures++) + "-" + name + ".png");
}

// The copy a person looks at, put in place whole.
bool KeepCopy(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code error;
  const std::filesystem::path partial = to.string() + ".part-" + std::to_string(getpid());
  if (!std::filesystem::copy_file(from, partial, std::filesystem::copy_options::overwrite_existing, error)) return false;
  std::filesystem::rename(partial, to, error);
  if (error) std::filesystem::remove(partial, error);
  return !error;
}
}  // namespace

WindowPixels WindowPixels::Capture(HWND topLevel, const std::string& name) {
  WindowPixels shot;
  WindowInput::Pump();
  std::string folder;
  const char* requested = std::getenv("ZARN_SCREENSHOT");
  if (requested && *requested && std::filesystem::is_directory(requested)) folder = requested;
  const std::filesystem::path file = PrivateFile(name);
  std::error_code error;
  if (!platform::ui::SaveWindowScreenshot(topLevel, file.string().c_str())) {
    std::filesystem::remove(file, error);
    return shot;
  }
  int width = 0;
  int height = 0;
  const bool loaded = LoadPng(file.string(), &shot.fPixels, &width, &height);
  shot.fFile = file.string();
  if (loaded && !folder.empty()) {
    const std::filesystem::path kept = std::filesystem::path(folder) / (name + ".png");
    if (KeepCopy(file, kept)) shot.fFile = kept.string();
  }
  std::filesystem::remove(file, error);
  if (!loaded) return shot;
  RECT client{};
  GetClientRect(topLevel, &client);
  shot.fWidth = width;
  shot.fMenuBar = height - (client.bottom - client.top);
  if (shot.fMenuBar < 0) shot.fMenuBar = 0;
  shot.fHeight = height - shot.fMenuBar;
  return shot;
}

uint32_t WindowPixels::At(int x, int y) const {
  if (x < 0 || y < 0 || x >= fWidth || y >= fHeight) return 0;
  return fPixels[static_cast<size_t>(y + fMenuBar) * fWidth + x];
}

bool WindowPixels::FirstBrighter(int x, int y, int w, int h, int level, int* foundX, int* foundY) const {
  const auto above = [level](uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xFF) > level; };
  for (int j = y; j < y + h; ++j)
    for (int i = x; i < x + w; ++i) {
      const uint32_t c = At(i, j);
      if (above(c, 16) && above(c, 8) && above(c, 0)) {
        *foundX = i;
        *foundY = j;
        return true;
      }
    }
  return false;
}

bool WindowPixels::RegionMatches(int x, int y, const std::vector<uint32_t>& picture, int pictureWidth, int fx,
                                 int fy, int w, int h, int tolerance) const {
  if (pictureWidth <= 0) return false;
  const int pictureHeight = static_cast<int>(picture.size() / pictureWidth);
  for (int j = 0; j < h; ++j) {
    for (int i = 0; i < w; ++i) {
      int px = fx + i;
      int py = fy + j;
      if (px < 0 || py < 0 || px >= pictureWidth || py >= pictureHeight) return false;
      uint32_t want = picture[static_cast<size_t>(py) * pictureWidth + px];
      if ((want >> 24) < 255) continue;  // blended with what lies behind
      uint32_t got = At(x + i, y + j);
      for (int shift = 0; shift <= 16; shift += 8) {
        int a = static_cast<int>((want >> shift) & 0xFF);
        int b = static_cast<int>((got >> shift) & 0xFF);
        if (std::abs(a - b) > tolerance) return false;
      }
    }
  }
  return true;
}

}  // namespace platform::ui::testing

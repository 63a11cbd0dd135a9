// The Renderer converts, decodes and draws inside its bitmap only. This
// program links malloc and free wrapped, so that the one allocation of the
// bitmap's pixels can be placed with its last byte against an inaccessible
// page: a conversion, a decode or a drawing call that went past the bitmap
// stops the program there. The cases ask for source rectangles larger than
// the bitmap, off its edges, one field of them, and a DV code whose picture
// is taller than the format's.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "framework/ui/Geometry.h"
#include "video/codec/CodecTable.h"
#include "video/codec/Renderer.h"
#include "video/codec/classes/tests/ClassTestSupport.h"
#include "video/codec/classes/tests/RendererTarget.h"

extern "C" void* __real_malloc(size_t size);
extern "C" void __real_free(void* block);

namespace {

// The request to place against the guard page (0: none), and the block and
// mapping made for it.
std::atomic<size_t> gGuardedRequest{0};
std::atomic<uint8_t*> gGuardedBlock{nullptr};
uint8_t* gMapping = nullptr;
size_t gMappingBytes = 0;

}  // namespace

extern "C" void* __wrap_malloc(size_t size) {
  size_t wanted = gGuardedRequest.load();
  if (wanted == 0 || size != wanted || !gGuardedRequest.compare_exchange_strong(wanted, 0))
    return __real_malloc(size);
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t pages = (size + page - 1) / page;
  void* mapping = mmap(nullptr, (pages + 1) * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) return nullptr;
  gMapping = static_cast<uint8_t*>(mapping);
  gMappingBytes = (pages + 1) * page;
  uint8_t* guard = gMapping + pages * page;
  if (mprotect(guard, page, PROT_NONE) != 0) std::abort();
  gGuardedBlock = guard - size;
  return guard - size;
}

extern "C" void __wrap_free(void* block) {
  if (block && block == gGuardedBlock.load()) {
    munmap(gMapping, gMappingBytes);
    gGuardedBlock = nullptr;
    return;
  }
  __real_free(block);
}

using namespace classtest;
using Orvanta::Rect;
using Orvanta::Renderer;

namespace {

using RendererGuard = RendererTargetTest;

TEST_F(RendererGuard, OversizedSourcesStayInsideTheBitmap) {
  MakeTarget(1280, 720);
  // White in both uncompressed layouts, sized for the largest source asked.
  std::vector<uint8_t> white2vuy(static_cast<size_t>(2560) * 2 * 1440);
  for (size_t i = 0; i < white2vuy.size(); i += 2) {
    white2vuy[i] = 128;
    white2vuy[i + 1] = 235;
  }
  std::vector<uint8_t> whiteV210(static_cast<size_t>(2560 + 47) / 48 * 128 * 1440);
  const uint32_t word[4] = {512u | 940u << 10 | 512u << 20, 940u | 512u << 10 | 940u << 20,
                            512u | 940u << 10 | 512u << 20, 940u | 512u << 10 | 940u << 20};
  for (size_t i = 0; i + 16 <= whiteV210.size(); i += 16) std::memcpy(whiteV210.data() + i, word, 16);
  const Aligned bars720 = EncodeArgb(5, MakePicture(720, 480, [](int x, int) { return Bars(x, 720); }), 120000);
  const Aligned bars960 = EncodeArgb(0, MakePicture(960, 720, [](int x, int) { return Bars(x, 960); }), 240000);

  const struct Case {
    const char* name;
    unsigned long code;
    long width, height;
    unsigned long frameBytes;
    const uint8_t* frame;
    Renderer::Mode mode;
    Rect destination, source;
    uint8_t lastAlpha;  // of the bitmap's last pixel afterwards: converted or not
  } cases[] = {
      {"2vuy twice the size", kFourCC2vuy, 720, 480, 691200, white2vuy.data(), Renderer::FullFrame,
       {0, 0, 720, 480}, {0, 0, 1440, 960}, 255},
      {"2vuy off both edges", kFourCC2vuy, 720, 480, 691200, white2vuy.data(), Renderer::FullFrame,
       {0, 0, 720, 480}, {-360, -240, 1440, 960}, 255},
      {"2vuy past the corner", kFourCC2vuy, 720, 480, 691200, white2vuy.data(), Renderer::FullFrame,
       {0, 0, 100, 100}, {700, 470, 100, 100}, 0},
      {"2vuy negative extents", kFourCC2vuy, 720, 480, 691200, white2vuy.data(), Renderer::FullFrame,
       {720, 480, -720, -480}, {1440, 960, -1440, -960}, 0},
      {"2vuy one field", kFourCC2vuy, 720, 480, 691200, white2vuy.data(), Renderer::FieldAlways,
       {0, 0, 720, 480}, {0, 0, 1440, 1920}, 0},
      {"2vuy reduced", kFourCC2vuy, 720, 480, 691200, white2vuy.data(), Renderer::FieldIfReduced,
       {0, 0, 360, 240}, {0, 0, 1440, 960}, 0},
      {"v210 twice the size", kFourCCV210, 1280, 720, 3686400, whiteV210.data(), Renderer::FullFrame,
       {0, 0, 1280, 720}, {0, 0, 2560, 1440}, 255},
      {"dvc  taller than the format", FourCC('d', 'v', 'c', ' '), 720, 240, 120000, bars720.data(),
       Renderer::FullFrame, {0, 0, 720, 480}, {0, 0, 720, 480}, 0},
      {"dvhp its own size", FourCC('d', 'v', 'h', 'p'), 960, 720, 240000, bars960.data(), Renderer::FullFrame,
       {0, 0, 1280, 720}, {0, 0, 1920, 1440}, 255},
      {"dvhp one field", FourCC('d', 'v', 'h', 'p'), 960, 720, 240000, bars960.data(), Renderer::FieldAlways,
       {0, 0, 960, 720}, {-100, -100, 1920, 1440}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t bytes = static_cast<size_t>(c.width) * c.height * 4;
    // A multiple of 64: the 64-byte aligned start leaves no slack before
    // the guard.
    ASSERT_EQ(bytes % 64, 0u);
    gGuardedRequest = bytes + 63;
    auto renderer = std::make_unique<Renderer>();
    renderer->SetMode(c.mode);
    renderer->SetCompressionFormat(MakeFormat(c.code, c.width, c.height, c.frameBytes));
    uint8_t* block = gGuardedBlock.load();
    ASSERT_NE(block, nullptr) << "the pixels were not the guarded allocation";
    ASSERT_EQ(gGuardedRequest.load(), 0u);
    uint8_t* const end = block + bytes + 63;
    platform::ui::StartRecordingDrawImage();
    renderer->Draw(fContext, c.destination, c.source, c.frame);
    const std::vector<platform::ui::DrawImageCall> calls = platform::ui::StopRecordingDrawImage();
    EXPECT_EQ(end[-1], c.lastAlpha);
    for (const auto& call : calls) {
      EXPECT_GE(call.source.X, 0);
      EXPECT_GE(call.source.Y, 0);
      EXPECT_LE(call.source.X + call.source.Width, c.width);
      EXPECT_LE(call.source.Y + call.source.Height, c.height);
    }
    renderer.reset();
    EXPECT_EQ(gGuardedBlock.load(), nullptr);
  }
}

}  // namespace

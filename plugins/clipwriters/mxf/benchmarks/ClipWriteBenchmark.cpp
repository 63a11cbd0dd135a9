// Writing 1,000 PAL DV frames (144000 bytes each) into a clip-wrapped
// item through the inside-out GC writer, against the anchor of plain
// write(2) calls of the same bytes to the same folder in the same run:
// the ratio of the two rows is what counts (at most 1.05). A second
// anchor, ffmpeg writing the same frames to an OP-Atom file, is reported
// for comparison only.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/mxf/Dictionary.h"
#include "platform/mxf/EssenceParser.h"
#include "plugins/clipwriters/mxf/FourCC.h"
#include "plugins/clipwriters/mxf/InsideOutGCWriter.h"
#include "plugins/clipwriters/mxf/StreamingDVSource_EssenceSubParser.h"

namespace {

constexpr int kFrames = 1000;
constexpr size_t kFrameBytes = 144000;

// A folder of its own, removed with its files when the program ends (the
// files come to some 450 MB).
struct BenchFolder {
  BenchFolder() {
    char name[] = "/tmp/zarn-clipwrite-XXXXXX";
    if (const char* made = mkdtemp(name)) Path = made;
  }
  ~BenchFolder() {
    if (Path.empty()) return;
    for (const char* file : {"/plain.bin", "/clip.mxf", "/frames.dv", "/ffmpeg.mxf"}) ::unlink((Path + file).c_str());
    ::rmdir(Path.c_str());
  }
  std::string Path;
};

const std::string& Folder() {
  static const BenchFolder folder;
  return folder.Path;
}

const std::vector<uint8_t>& Frame() {
  static const std::vector<uint8_t> frame = [] {
    std::vector<uint8_t> bytes(kFrameBytes);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 31);
    return bytes;
  }();
  return frame;
}

void PlainWrite(benchmark::State& state) {
  const std::string path = Folder() + "/plain.bin";
  for (auto _ : state) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    for (int n = 0; n < kFrames; ++n) benchmark::DoNotOptimize(::write(fd, Frame().data(), kFrameBytes));
    ::close(fd);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kFrames * int64_t(kFrameBytes));
}

void WriteClipData(benchmark::State& state) {
  using namespace mxflib;
  LoadDictionary();
  const std::string path = Folder() + "/clip.mxf";
  for (auto _ : state) {
    auto file = std::make_shared<MXFFile>();
    file->OpenNew(path);
    auto parser = std::make_shared<StreamingDVSource_EssenceSubParser>(MakeFourCC("dvpp"), Rational{25, 1}, 1);
    auto list = std::make_shared<ParserDescriptorList>();
    list->push_back(std::make_shared<ParserDescriptor>(ParserDescriptor{parser, parser->IdentifyEssence(kNoFile)}));
    SelectWrappingOption(kNoFile, list);
    EssenceSourcePtr source = parser->GetEssenceSource(kNoFile, 0, 1);
    InsideOutGCWriter writer(file, 2);
    uint32_t id = writer.AddEssenceElement(source->GetGCEssenceType(), source->GetGCElementType());
    writer.AddEssenceData(id, source, true);
    writer.StartClipWrapItem();
    for (int n = 0; n < kFrames; ++n) benchmark::DoNotOptimize(writer.WriteClipData(Frame().data(), kFrameBytes));
    writer.EndClipWrapItem();
    file->Close();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kFrames * int64_t(kFrameBytes));
}

// The same frames as real DV, made once by ffmpeg, rewrapped by ffmpeg.
void FfmpegOpAtom(benchmark::State& state) {
  const std::string frames = Folder() + "/frames.dv";
  static const bool made = std::system(("ffmpeg -nostdin -v error -f lavfi -i testsrc=size=720x576:rate=25 -frames:v 1000 "
                                        "-c:v dvvideo -pix_fmt yuv420p -f dv -y '" + frames + "'").c_str()) == 0;
  if (!made) {
    state.SkipWithError("ffmpeg could not make the DV frames");
    return;
  }
  const std::string command =
      "ffmpeg -nostdin -v error -f dv -i '" + frames + "' -c copy -f mxf_opatom -y '" + Folder() + "/ffmpeg.mxf'";
  for (auto _ : state) benchmark::DoNotOptimize(std::system(command.c_str()));
  state.SetBytesProcessed(int64_t(state.iterations()) * kFrames * int64_t(kFrameBytes));
}

}  // namespace

BENCHMARK(PlainWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(WriteClipData)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FfmpegOpAtom)->Unit(benchmark::kMillisecond)->UseRealTime();

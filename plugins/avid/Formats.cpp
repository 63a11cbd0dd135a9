#include "plugins/avid/Formats.h"

#include "platform/win32/sync.h"
#include "plugins/avid/ZARNDevice.h"
#include "video/lib/VideoConfig.h"

namespace AvidPlugIn {

namespace {
constexpr char kSource[] = "AvidPlugInFormats";
constexpr unsigned long k2vuy = FourCC("2vuy");
constexpr unsigned long kV210 = FourCC("v210");

struct Row {
  unsigned long code;
  VideoFormat::Flags flags;
  int32_t raster;
};
constexpr Row kRows[] = {
    {k2vuy, 4, 4096},   {kV210, 4, 4096},   {k2vuy, 2, 512},    {kV210, 2, 512},    {k2vuy, 8, 256},
    {kV210, 8, 256},    {k2vuy, 272, 512},  {kV210, 272, 512},  {k2vuy, 528, 256},  {kV210, 528, 256},
};
}  // namespace

Formats::Formats(acf::HostComponentFactory* factory, ZARNDevice& adaptor)
    : fFactory(factory),
      fAdaptor(adaptor),
      fEntries{{VideoFormat(adaptor.GetConfig(), k2vuy, 4), 29.97, false, 4},
               {VideoFormat(adaptor.GetConfig(), k2vuy, 4), 29.97, false, 4}},
      fSegmented(adaptor.IsSegmentedFrameInput()) {
  if (fFactory) fFactory->AddRef();
}

Formats::~Formats() {
  for (acf::HostVideoFormat* description : fDescriptions) description->Release();
  if (fFactory) fFactory->Release();
}

uint32_t Formats::AddRef() { return static_cast<uint32_t>(InterlockedIncrement(&fRefs)); }

uint32_t Formats::Release() {
  const LONG left = InterlockedDecrement(&fRefs);
  if (left == 0) delete this;
  return static_cast<uint32_t>(left);
}

ACFRESULT Formats::Describe(const VideoFormat& format, unsigned long code, double rate, int32_t raster, bool setup) {
  int32_t pixel = 0;
  if (code == k2vuy) pixel = 1;
  else if (code == kV210) pixel = 1024;
  else return acf::kInvalidArg;
  acf::HostVideoFormat* description = nullptr;
  const ACFRESULT created = fFactory ? fFactory->CreateInstance(acf::kCLSID_HostVideoFormat, nullptr,
                                                                acf::kIID_HostVideoFormat,
                                                                reinterpret_cast<void**>(&description))
                                     : acf::kPointer;
  if (created != acf::kOK || !description) {
    ReportError(created, kSource, __LINE__, "Error Code: result");
    return created != acf::kOK ? created : acf::kPointer;
  }
  const int32_t width = static_cast<int32_t>(format.Width());
  const int32_t height = static_cast<int32_t>(format.Height());
  description->Set1(2);
  description->Set3(format.IsHD() ? 8 : 4);
  description->Set5(1);
  description->Set7(pixel);
  description->Set9(raster);
  description->Set11(256);
  description->Set13(1);
  description->Set19(width);
  description->Set15(width);
  description->Set21(height);
  description->Set17(height);
  description->Set23(static_cast<int32_t>(rate));
  if (format.IsNTSC()) description->Set25(setup ? 1 : 0);
  fDescriptions.push_back(description);
  return acf::kOK;
}

ACFRESULT Formats::Build() {
  try {
    VideoConfigPtr& config = fAdaptor.GetConfig();
    for (const Row& row : kRows) {
      const VideoFormat format(config, row.code, row.flags + VideoFormat::kConverted);
      if (!config->SupportsFormat(format.GetHardwareFormat(config))) continue;
      for (unsigned long n = 0; n < format.GetNumPossibleFrameRates(); ++n) {
        const double rate = format.GetNthPossibleFrameRate(n);
        if ((row.flags & 0x100) && rate <= 24) continue;
        const int32_t raster = rate <= 24 ? 256 : row.raster;
        ACFRESULT result = Describe(format, row.code, rate, raster, false);
        if (result == acf::kOK && format.IsNTSC()) result = Describe(format, row.code, rate, raster, true);
        if (result != acf::kOK) return result;
      }
    }
  } catch (...) {
    return acf::kUnexpected;
  }
  return acf::kOK;
}

ACFRESULT Formats::SetFromHost(acf::HostVideoFormat* description, int direction) {
  if (!description) return acf::kPointer;
  if (direction != kPlayback && direction != kCapture) return acf::kInvalidArg;
  int32_t raster = 0, height = 0, pixel = 0, rate = 0, setup = 0;
  description->Get10(&raster);
  description->Get18(&height);
  description->Get8(&pixel);
  description->Get24(&rate);
  description->Get26(&setup);
  VideoFormat::Flags flags = 0;
  switch (height) {
    case 480: flags = 36; break;
    case 486: flags = 4; break;
    case 576: flags = raster == 4096 ? 66 : 2; break;
    case 720: flags = 8; break;
    case 1080: flags = raster != 256 ? 272 : fSegmented ? 784 : 528; break;
    default: flags = 0; break;
  }
  flags += direction == kCapture ? 0xC00 : 0xC80;
  Entry& entry = fEntries[direction];
  entry.format = VideoFormat(fAdaptor.GetConfig(), pixel == 1024 ? kV210 : k2vuy, flags);
  entry.flags = flags;
  switch (rate) {
    case 23: entry.rate = 23.976; break;
    case 29: entry.rate = 29.97; break;
    case 59: entry.rate = 59.94; break;
    default: entry.rate = rate; break;
  }
  entry.setup = (flags & 4) != 0 && setup != 0;
  return acf::kOK;
}

void Formats::SegmentedFrameChanged() {
  const bool segmented = fAdaptor.IsSegmentedFrameInput();
  if (segmented == fSegmented) return;
  fSegmented = segmented;
  for (int direction : {kPlayback, kCapture}) {
    Entry& entry = fEntries[direction];
    if (!(entry.flags & 0x200)) continue;
    const VideoFormat::Flags flags = (direction == kPlayback ? 0x80 : 0) + (segmented ? 768 : 512) + 0xC10;
    entry.format = VideoFormat(fAdaptor.GetConfig(), entry.format.QTFormat(), flags);
    entry.flags = flags;
  }
}

}  // namespace AvidPlugIn

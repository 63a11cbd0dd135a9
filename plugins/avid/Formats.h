// The video formats the device can run, as the host's own format
// descriptions, and the format of each direction as the host set it.
#pragma once

#include <vector>

#include "plugins/avid/AvidPlugInModule.h"
#include "video/lib/VideoFormat.h"

namespace AvidPlugIn {

class ZARNDevice;

class Formats {
 public:
  // Directions.
  static constexpr int kPlayback = 0;
  static constexpr int kCapture = 1;

  struct Entry {
    VideoFormat format;
    double rate;
    bool setup;
    // The flags the format was asked for.
    VideoFormat::Flags flags;
  };

  Formats(acf::HostComponentFactory* factory, ZARNDevice& adaptor);
  Formats(const Formats&) = delete;
  Formats& operator=(const Formats&) = delete;

  virtual ~Formats();
  virtual uint32_t AddRef();
  virtual uint32_t Release();

  // Describes every supported format at each of its rates; a failure ends
  // the build and is its result.
  ACFRESULT Build();
  const std::vector<acf::HostVideoFormat*>& Descriptions() const { return fDescriptions; }

  // A direction's format from a host description.
  ACFRESULT SetFromHost(acf::HostVideoFormat* description, int direction);
  const Entry& GetEntry(int direction) const { return fEntries[direction]; }
  // The segmented-frame input changed (the configuration changed): the
  // 1080 progressive or segmented formats follow it.
  void SegmentedFrameChanged();

 private:
  ACFRESULT Describe(const VideoFormat& format, unsigned long code, double rate, int32_t raster, bool setup);

  volatile LONG fRefs = 1;
  acf::HostComponentFactory* fFactory;
  ZARNDevice& fAdaptor;
  std::vector<acf::HostVideoFormat*> fDescriptions;
  Entry fEntries[2];
  bool fSegmented;
};

}  // namespace AvidPlugIn

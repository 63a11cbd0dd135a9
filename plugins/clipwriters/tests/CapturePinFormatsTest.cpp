// The capture pins' media types field by field, the checks they make of
// offered types, their capabilities, their pin category, and the times and
// sizes of what they deliver.
#include <gtest/gtest.h>

#include <cstring>

#include "plugins/clipwriters/CapturePinFormats.h"
#include "plugins/clipwriters/tests/WriterTestSupport.h"

namespace clipwriters_test {
namespace {

using Orvanta::AudioPinFormat;
using Orvanta::CapturePinFormat;
using Orvanta::VideoPinFormat;

constexpr DWORD Code(const char (&t)[5]) {
  return DWORD(uint8_t(t[0])) | DWORD(uint8_t(t[1])) << 8 | DWORD(uint8_t(t[2])) << 16 | DWORD(uint8_t(t[3])) << 24;
}

TEST(CapturePinFormats, TheVideoTypeFieldByField) {
  struct Row {
    const char* code;
    long width, height;
    unsigned long bytes;
    double rate;
    GUID subtype;
    WORD bitCount;
    DWORD compression;
    int64_t duration;
    DWORD bitRate;
  } rows[] = {
      {"2vuy", 720, 486, 699840, 29.97, MEDIASUBTYPE_UYVY, 16, Code("UYVY"), 333667, 167793638},
      {"v210", 1920, 1080, 5529600, 25.0, MEDIASUBTYPE_UYVY, 20, Code("v210"), 400000, 1105920000},
      {"dvc ", 720, 480, 120000, 29.97, MEDIASUBTYPE_dvsd, 24, Code("dvsd"), 333667, 28771200},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.code);
    char text[5] = {row.code[0], row.code[1], row.code[2], row.code[3], 0};
    VideoPinFormat pin(MakeFormat(reinterpret_cast<const char(&)[5]>(text), row.width, row.height, row.bytes),
                        row.rate);
    CMediaType type;
    ASSERT_EQ(pin.GetMediaType(0, &type), S_OK);
    EXPECT_TRUE(type.majortype == MEDIATYPE_Video);
    EXPECT_TRUE(type.subtype == row.subtype);
    EXPECT_TRUE(type.bFixedSizeSamples);
    EXPECT_FALSE(type.bTemporalCompression);
    EXPECT_EQ(type.lSampleSize, row.bytes);
    EXPECT_TRUE(type.formattype == FORMAT_VideoInfo);
    ASSERT_EQ(type.cbFormat, 88u);
    VIDEOINFOHEADER v;
    std::memcpy(&v, type.pbFormat, sizeof v);
    for (const RECT& r : {v.rcSource, v.rcTarget}) {
      EXPECT_EQ(r.left, 0);
      EXPECT_EQ(r.top, 0);
      EXPECT_EQ(r.right, row.width);
      EXPECT_EQ(r.bottom, row.height);
    }
    EXPECT_EQ(v.dwBitRate, row.bitRate);
    EXPECT_EQ(v.dwBitErrorRate, 0u);
    EXPECT_EQ(v.AvgTimePerFrame, row.duration);
    EXPECT_EQ(v.bmiHeader.biSize, 40u);
    EXPECT_EQ(v.bmiHeader.biWidth, row.width);
    EXPECT_EQ(v.bmiHeader.biHeight, row.height);
    EXPECT_EQ(v.bmiHeader.biPlanes, 1);
    EXPECT_EQ(v.bmiHeader.biBitCount, row.bitCount);
    EXPECT_EQ(v.bmiHeader.biCompression, row.compression);
    EXPECT_EQ(v.bmiHeader.biSizeImage, row.bytes);
    EXPECT_EQ(v.bmiHeader.biXPelsPerMeter | v.bmiHeader.biYPelsPerMeter | LONG(v.bmiHeader.biClrUsed) |
                  LONG(v.bmiHeader.biClrImportant),
              0);
    EXPECT_EQ(pin.CheckMediaType(&type), S_OK);
    EXPECT_EQ(pin.SetFormat(&type), S_OK);
  }
}

TEST(CapturePinFormats, TheAudioTypeFieldByField) {
  struct Row {
    uint32_t bits;
    ULONG sampleSize;
    WORD container, align;
    uint32_t buffer;
  } rows[] = {{24, 4, 32, 8, 196608}, {16, 2, 16, 4, 98304}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.bits);
    AudioPinFormat pin(48000, 2, row.bits);
    EXPECT_EQ(pin.GetBlockAlign(), row.align);
    EXPECT_EQ(pin.GetBufferSize(), row.buffer);
    CMediaType type;
    ASSERT_EQ(pin.GetMediaType(0, &type), S_OK);
    EXPECT_TRUE(type.majortype == MEDIATYPE_Audio);
    EXPECT_TRUE(type.subtype == MEDIASUBTYPE_PCM);
    EXPECT_TRUE(type.bFixedSizeSamples);
    EXPECT_FALSE(type.bTemporalCompression);
    EXPECT_EQ(type.lSampleSize, row.sampleSize);
    EXPECT_TRUE(type.formattype == FORMAT_WaveFormatEx);
    ASSERT_EQ(type.cbFormat, 40u);
    WAVEFORMATEXTENSIBLE w;
    std::memcpy(&w, type.pbFormat, sizeof w);
    EXPECT_EQ(w.Format.wFormatTag, 0xFFFE);
    EXPECT_EQ(w.Format.nChannels, 2);
    EXPECT_EQ(w.Format.nSamplesPerSec, 48000u);
    EXPECT_EQ(w.Format.nBlockAlign, row.align);
    EXPECT_EQ(w.Format.nAvgBytesPerSec, 48000u * row.align);
    EXPECT_EQ(w.Format.wBitsPerSample, row.container);
    EXPECT_EQ(w.Format.cbSize, 22);
    EXPECT_EQ(w.Samples.wValidBitsPerSample, row.bits);
    EXPECT_EQ(w.dwChannelMask, 3u);
    EXPECT_TRUE(w.SubFormat == KSDATAFORMAT_SUBTYPE_PCM);
    EXPECT_EQ(pin.CheckMediaType(&type), S_OK);
    EXPECT_EQ(pin.SetFormat(&type), S_OK);
    // A null subtype is taken as PCM; another channel count is not.
    type.subtype = GUID_NULL;
    EXPECT_EQ(pin.CheckMediaType(&type), S_OK);
    reinterpret_cast<WAVEFORMATEXTENSIBLE*>(type.pbFormat)->Format.nChannels = 1;
    EXPECT_EQ(pin.CheckMediaType(&type), VFW_E_TYPE_NOT_ACCEPTED);
  }
}

TEST(CapturePinFormats, OffersOneTypeAndRefusesOthers) {
  VideoPinFormat pin(MakeFormat("2vuy", 720, 486, 699840), 29.97);
  CMediaType type;
  EXPECT_EQ(pin.GetMediaType(1, &type), VFW_S_NO_MORE_ITEMS);
  EXPECT_EQ(pin.GetMediaType(0, nullptr), E_INVALIDARG);
  EXPECT_EQ(pin.CheckMediaType(nullptr), E_POINTER);
  ASSERT_EQ(pin.GetMediaType(0, &type), S_OK);
  // Size and rate are not the check's business; bit count is.
  reinterpret_cast<VIDEOINFOHEADER*>(type.pbFormat)->AvgTimePerFrame = 400000;
  EXPECT_EQ(pin.CheckMediaType(&type), S_OK);
  EXPECT_EQ(pin.SetFormat(&type), VFW_E_TYPE_NOT_ACCEPTED);
  reinterpret_cast<VIDEOINFOHEADER*>(type.pbFormat)->bmiHeader.biBitCount = 20;
  EXPECT_EQ(pin.CheckMediaType(&type), VFW_E_TYPE_NOT_ACCEPTED);
  type.ResetFormatBuffer();
  EXPECT_EQ(pin.CheckMediaType(&type), VFW_E_TYPE_NOT_ACCEPTED);

  AM_MEDIA_TYPE* copy = nullptr;
  ASSERT_EQ(pin.GetFormat(&copy), S_OK);
  EXPECT_NE(copy->pbFormat, pin.GetPinType().pbFormat);
  EXPECT_EQ(pin.CheckMediaType(copy), S_OK);
  DeleteMediaType(copy);
  EXPECT_EQ(pin.GetFormat(nullptr), E_POINTER);
}

TEST(CapturePinFormats, TheCapabilitiesOfBothPins) {
  VideoPinFormat ntsc(MakeFormat("2vuy", 720, 486, 699840, false, true), 29.97);
  VideoPinFormat pal(MakeFormat("2vuy", 720, 576, 829440, false, false), 25.0);
  int count = 0, size = 0;
  ASSERT_EQ(ntsc.GetNumberOfCapabilities(&count, &size), S_OK);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(size, 128);
  BYTE caps[128];
  AM_MEDIA_TYPE* type = nullptr;
  EXPECT_EQ(ntsc.GetStreamCaps(1, &type, caps), E_POINTER);
  ASSERT_EQ(ntsc.GetStreamCaps(0, &type, caps), S_OK);
  DeleteMediaType(type);
  VIDEO_STREAM_CONFIG_CAPS v;
  std::memcpy(&v, caps, sizeof v);
  EXPECT_TRUE(v.guid == FORMAT_VideoInfo);
  EXPECT_EQ(v.VideoStandard, ULONG(AnalogVideo_NTSC_M));
  for (const SIZE& s : {v.InputSize, v.MinCroppingSize, v.MaxCroppingSize, v.MinOutputSize, v.MaxOutputSize}) {
    EXPECT_EQ(s.cx, 720);
    EXPECT_EQ(s.cy, 486);
  }
  EXPECT_EQ(v.CropGranularityX | v.CropAlignY | v.OutputGranularityX | v.StretchTapsX | v.ShrinkTapsY, 0);
  EXPECT_EQ(v.MinFrameInterval, 333667);
  EXPECT_EQ(v.MaxFrameInterval, 333667);
  EXPECT_EQ(v.MinBitsPerSecond, 167793638);
  ASSERT_EQ(pal.GetStreamCaps(0, &type, caps), S_OK);
  DeleteMediaType(type);
  std::memcpy(&v, caps, sizeof v);
  EXPECT_EQ(v.VideoStandard, ULONG(AnalogVideo_PAL_B));

  AudioPinFormat audio(48000, 6, 24);
  ASSERT_EQ(audio.GetNumberOfCapabilities(&count, &size), S_OK);
  EXPECT_EQ(size, 52);
  ASSERT_EQ(audio.GetStreamCaps(0, &type, caps), S_OK);
  DeleteMediaType(type);
  AUDIO_STREAM_CONFIG_CAPS a;
  std::memcpy(&a, caps, sizeof a);
  EXPECT_TRUE(a.guid == MEDIATYPE_Audio);
  EXPECT_EQ(a.MinimumChannels + a.MaximumChannels + a.ChannelsGranularity, 18u);
  EXPECT_EQ(a.MinimumBitsPerSample + a.MaximumBitsPerSample + a.BitsPerSampleGranularity, 72u);
  EXPECT_EQ(a.MinimumSampleFrequency, 48000u);
  EXPECT_EQ(a.SampleFrequencyGranularity, 48000u);
}

TEST(CapturePinFormats, ThePinCategoryIsCapture) {
  GUID category{};
  DWORD returned = 0;
  EXPECT_EQ(CapturePinFormat::Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &category, 15, &returned),
            E_UNEXPECTED);
  ASSERT_EQ(CapturePinFormat::Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &category, 16, &returned), S_OK);
  EXPECT_TRUE(category == PIN_CATEGORY_CAPTURE);
  EXPECT_EQ(returned, 16u);
  returned = 0;
  EXPECT_EQ(CapturePinFormat::Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, nullptr, 0, &returned), S_OK);
  EXPECT_EQ(returned, 16u);
  EXPECT_EQ(CapturePinFormat::Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, nullptr, 0, nullptr), E_POINTER);
  EXPECT_EQ(CapturePinFormat::Get(PIN_CATEGORY_CAPTURE, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &category, 16, &returned),
            E_PROP_SET_UNSUPPORTED);
  EXPECT_EQ(CapturePinFormat::Get(AMPROPSETID_Pin, 1, nullptr, 0, &category, 16, &returned), E_PROP_ID_UNSUPPORTED);
  DWORD support = 0;
  ASSERT_EQ(CapturePinFormat::QuerySupported(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, &support), S_OK);
  EXPECT_EQ(support, DWORD(KSPROPERTY_SUPPORT_GET));
  EXPECT_EQ(CapturePinFormat::QuerySupported(AMPROPSETID_Pin, 2, &support), E_PROP_ID_UNSUPPORTED);
}

TEST(CapturePinFormats, FramesAndAudioBuffersAreStampedInWholeUnits) {
  VideoPinFormat video(MakeFormat("2vuy", 720, 486, 699840), 29.97);
  for (int64_t n = 0; n < 1000; ++n) {
    int64_t start, stop;
    video.Stamp(start, stop);
    ASSERT_EQ(start, n * 333667);
    ASSERT_EQ(stop, (n + 1) * 333667);
  }
  AudioPinFormat audio(48000, 2, 24);
  int64_t start, stop;
  audio.Stamp(196608, start, stop);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(stop, 5111808);
  audio.Stamp(8000, start, stop);  // a last buffer of 1000 sample frames
  EXPECT_EQ(start, 5111808);
  EXPECT_EQ(stop - start, 208000);
}

}  // namespace
}  // namespace clipwriters_test

#include "video/codec/tests/DVEncoderTestSupport.h"

#include <gtest/gtest.h>
#include <libdv/dv.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <map>

#include "platform/win32/testing/TestSupport.h"

namespace dvtest {

const SDType kSDTypes[4] = {
    {5, 720, 480, "30000/1001", "yuv411p", 120000},
    {6, 720, 576, "25", "yuv411p", 144000},
    {3, 720, 480, "30000/1001", "yuv422p", 240000},
    {4, 720, 576, "25", "yuv422p", 288000},
};

const SDType kHDTypes[4] = {
    {2, 1280, 1080, "30000/1001", "yuv422p", 480000},
    {1, 1440, 1080, "25", "yuv422p", 576000},
    {0, 960, 720, "60000/1001", "yuv422p", 240000},
    {9, 960, 720, "50", "yuv422p", 288000},
};

const SDType& TypeInfo(int type) {
  for (const SDType& t : kHDTypes)
    if (t.type == type) return t;
  for (const SDType& t : kSDTypes)
    if (t.type == type) return t;
  return kSDTypes[0];
}

const char* const kSourceNames[6] = {"testsrc2", "smptehdbars", "mandelbrot", "zoneplate", "lines", "grey"};

std::string Run(const std::string& folder, const std::string& command) {
  const std::string full = "cd '" + folder + "' && " + command + " > tool.log 2>&1";
  const int status = std::system(full.c_str());
  std::ifstream log(folder + "/tool.log");
  std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_EQ(status, 0) << command << ": " << text;
  return text;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return {};
  std::vector<uint8_t> bytes(static_cast<size_t>(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

std::vector<uint8_t> MakeSource(const char* name, int width, int lines, const char* rate) {
  // Made once per run and size: the pictures of types that share a size
  // differ only in the time stamp of their moving sources.
  static std::map<std::string, std::vector<uint8_t>> made;
  const std::string key = std::string(name) + "@" + std::to_string(width) + "x" + std::to_string(lines);
  auto found = made.find(key);
  if (found != made.end()) return found->second;
  const std::string size = std::to_string(width) + "x" + std::to_string(lines);
  const std::string common = "size=" + size + ":rate=" + rate;
  std::string graph;
  const std::string n = name;
  if (n == "zoneplate")
    graph = "color=c=gray:" + common + ",format=yuv444p,geq=lum='128+90*sin((X*X+Y*Y)/300+N)':cb=128:cr=128";
  else if (n == "lines")
    graph = "color=c=gray:" + common + ",format=yuv444p,geq=lum='if(mod(Y,2),235,16)':cb=128:cr=128";
  else if (n == "grey")
    graph = "color=c=0x808080:" + common;
  else if (n == "mandelbrot")
    graph = n + "=" + common + ":maxiter=256";  // the default depth costs seconds a picture
  else
    graph = n + "=" + common;
  const std::string folder = platform::testing::MakeTempFolder("dvsource");
  Run(folder, "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i \"" + graph +
                  "\" -frames:v 2 -pix_fmt uyvy422 -f rawvideo source.yuv");
  return made[key] = ReadFile(folder + "/source.yuv");
}

double PlanePsnr(const uint8_t* a, const uint8_t* b, size_t bytes, int plane) {
  // Y every second byte from 1, Cb every fourth from 0, Cr from 2.
  const size_t first = plane == 0 ? 1 : (plane == 1 ? 0 : 2);
  const size_t step = plane == 0 ? 2 : 4;
  uint64_t sum = 0;
  size_t count = 0;
  for (size_t i = first; i < bytes; i += step) {
    const int d = static_cast<int>(a[i]) - b[i];
    sum += static_cast<uint64_t>(d * d);
    ++count;
  }
  if (count == 0) return 0;
  const double mse = static_cast<double>(sum) / static_cast<double>(count);
  return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

const int kLibdvSample411 = e_dv_sample_411;

LibdvFrame DecodeWithLibdv(const uint8_t* frame, size_t bytes) {
  LibdvFrame result;
  dv_decoder_t* decoder = dv_decoder_new(0, 0, 0);
  if (!decoder) return result;
  if (bytes >= 120000 && dv_parse_header(decoder, frame) >= 0) {
    dv_set_quality(decoder, DV_QUALITY_BEST);
    result.width = decoder->width;
    result.height = decoder->height;
    result.system = decoder->system == e_dv_system_625_50 ? 1 : 0;
    result.sampling = decoder->sampling;
    result.apt = decoder->std;
    std::vector<uint8_t> yuy2(static_cast<size_t>(result.width) * result.height * 2);
    uint8_t* pixels[3] = {yuy2.data(), nullptr, nullptr};
    int pitches[3] = {result.width * 2, 0, 0};
    dv_decode_full_frame(decoder, frame, e_dv_color_yuv, pixels, pitches);
    result.picture.resize(yuy2.size());
    // YUY2 (Y0 Cb Y1 Cr) to '2vuy' (Cb Y0 Cr Y1).
    for (size_t i = 0; i + 3 < yuy2.size(); i += 4) {
      result.picture[i] = yuy2[i + 1];
      result.picture[i + 1] = yuy2[i];
      result.picture[i + 2] = yuy2[i + 3];
      result.picture[i + 3] = yuy2[i + 2];
    }
  }
  dv_decoder_free(decoder);
  return result;
}

std::vector<uint8_t> EncodeWithLibdv(const uint8_t* picture) {
  dv_encoder_t* encoder = dv_encoder_new(0, 0, 0);
  if (!encoder) return {};
  encoder->isPAL = 0;
  encoder->is16x9 = 0;
  encoder->vlc_encode_passes = 3;
  encoder->static_qno = 0;
  encoder->force_dct = -1;
  // '2vuy' (Cb Y0 Cr Y1) to YUY2 (Y0 Cb Y1 Cr).
  std::vector<uint8_t> yuy2(720 * 480 * 2);
  for (size_t i = 0; i < yuy2.size(); i += 4) {
    yuy2[i] = picture[i + 1];
    yuy2[i + 1] = picture[i];
    yuy2[i + 2] = picture[i + 3];
    yuy2[i + 3] = picture[i + 2];
  }
  std::vector<uint8_t> frame(120000);
  uint8_t* planes[3] = {yuy2.data(), nullptr, nullptr};
  const int result = dv_encode_full_frame(encoder, planes, e_dv_color_yuv, frame.data());
  dv_encoder_free(encoder);
  if (result < 0) return {};
  return frame;
}

}  // namespace dvtest

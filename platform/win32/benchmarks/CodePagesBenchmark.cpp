// The code-page conversions as callers use them (a size query, then the
// conversion into a buffer of that size), against glibc's iconv on the same
// text in the same run: the ratio to the iconv rows is what counts.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <string>
#include <vector>

#include "platform/win32/codepages.h"

namespace {

// Accented European text with some CJK and a character beyond the BMP.
std::u16string Sample() {
  std::u16string text;
  while (text.size() < 64 * 1024) text += u"R\u00E9glage du m\u00E9langeur \u30DF\u30AD\u30B5\u30FC Bus \U0001F3B5 ";
  return text;
}

std::string SampleUtf8() {
  const std::u16string text = Sample();
  std::string bytes(text.size() * 3, '\0');
  bytes.resize(static_cast<size_t>(WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                                       bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr)));
  return bytes;
}

void MultiByteToWide(benchmark::State& state) {
  const std::string bytes = SampleUtf8();
  std::vector<char16_t> out;
  for (auto _ : state) {
    const int needed = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    out.resize(static_cast<size_t>(needed));
    benchmark::DoNotOptimize(
        MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), out.data(), needed));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

void WideToMultiByte(benchmark::State& state) {
  const std::u16string text = Sample();
  std::vector<char> out;
  for (auto _ : state) {
    const int needed =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    out.resize(static_cast<size_t>(needed));
    benchmark::DoNotOptimize(WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(),
                                                 needed, nullptr, nullptr));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size() * 2));
}

// The anchors: one iconv call into a buffer of the worst-case size.
void IconvConvert(benchmark::State& state, const char* to, const char* from, const std::string& input,
                  size_t outSize) {
  iconv_t cd = iconv_open(to, from);
  std::vector<char> out(outSize);
  for (auto _ : state) {
    char* in = const_cast<char*>(input.data());
    size_t inLeft = input.size();
    char* put = out.data();
    size_t outLeft = out.size();
    iconv(cd, &in, &inLeft, &put, &outLeft);
    benchmark::DoNotOptimize(put);
  }
  iconv_close(cd);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(input.size()));
}

void IconvUtf8ToUtf16(benchmark::State& state) {
  const std::string bytes = SampleUtf8();
  IconvConvert(state, "UTF-16LE", "UTF-8", bytes, bytes.size() * 2);
}

void IconvUtf16ToUtf8(benchmark::State& state) {
  const std::u16string text = Sample();
  const std::string raw(reinterpret_cast<const char*>(text.data()), text.size() * 2);
  IconvConvert(state, "UTF-8", "UTF-16LE", raw, text.size() * 3);
}

}  // namespace

BENCHMARK(IconvUtf8ToUtf16);
BENCHMARK(MultiByteToWide);
BENCHMARK(IconvUtf16ToUtf8);
BENCHMARK(WideToMultiByte);

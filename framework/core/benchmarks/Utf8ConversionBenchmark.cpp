// Throughput of the UTF-8 <-> UTF-16 conversions on texts typical of the
// system: 7-bit names and keys, accented European text, CJK labels and
// texts with characters beyond the basic plane.
#include <benchmark/benchmark.h>

#include <string>

#include "framework/core/UString.h"

namespace {

std::u16string Sample(int kind, size_t units) {
  static const char16_t* const kPieces[] = {
      u"Preferences.xml Channel 12 Input Gain ",
      u"R\u00E9glage du m\u00E9langeur \u00E0 l'entr\u00E9e ",
      u"\u30DF\u30AD\u30B5\u30FC\u5165\u529B\u30C1\u30E3\u30F3\u30CD\u30EB ",
      u"Bus \U0001F3B5 Aux \U0001F3A4 ",
  };
  std::u16string text;
  while (text.size() < units) text += kPieces[kind];
  text.resize(units);
  if (text.back() >= 0xD800 && text.back() <= 0xDBFF) text.back() = u' ';
  return text;
}

void WideToUtf8(benchmark::State& state) {
  const std::u16string text = Sample(static_cast<int>(state.range(0)), 64 * 1024);
  std::string out;
  for (auto _ : state) {
    Orvanta::WideToUtf8(text.data(), text.size(), out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size() * 2));
}

void Utf8ToWide(benchmark::State& state) {
  const std::u16string text = Sample(static_cast<int>(state.range(0)), 64 * 1024);
  std::string bytes;
  Orvanta::WideToUtf8(text.data(), text.size(), bytes);
  std::u16string out;
  for (auto _ : state) {
    Orvanta::Utf8ToWide(bytes.data(), bytes.size(), out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

// The UString members, which replace bad sequences instead of stopping.
void UStringRoundTrip(benchmark::State& state) {
  const UString text(Sample(static_cast<int>(state.range(0)), 4 * 1024));
  for (auto _ : state) {
    std::string bytes = text.ToUTF8();
    UString back = Orvanta::BytesToUString(bytes.data(), bytes.size(), UString::kUTF8);
    benchmark::DoNotOptimize(back.CStr());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.Length() * 2));
}

// Short texts (preference keys, item names) measure the per-call cost.
void ShortKeyToUtf8(benchmark::State& state) {
  const UString key(u"WindowPositionX");
  for (auto _ : state) {
    std::string bytes = key.ToUTF8();
    benchmark::DoNotOptimize(bytes.data());
  }
}

}  // namespace

// 0 ASCII, 1 accented, 2 CJK, 3 beyond the basic plane.
BENCHMARK(WideToUtf8)->DenseRange(0, 3);
BENCHMARK(Utf8ToWide)->DenseRange(0, 3);
BENCHMARK(UStringRoundTrip)->DenseRange(0, 3);
BENCHMARK(ShortKeyToUtf8);

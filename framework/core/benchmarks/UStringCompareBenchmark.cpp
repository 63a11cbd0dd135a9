// UString::Compare with digit runs by value against the C library's
// version-string comparison over the same 10,000 ASCII pairs, timed in one
// run: the counter "ratio" is the comparison's time over the anchor's.
#include <benchmark/benchmark.h>

#include <string.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "framework/core/UString.h"

namespace {

struct Pair {
  std::string a, b;
  UString wideA, wideB;
};

std::vector<Pair> MakePairs() {
  std::mt19937 random(42);
  const char* const kStems[] = {"Clip", "take", "Scene ", "track-", "v", "Reel"};
  std::vector<Pair> pairs;
  for (int i = 0; i < 10000; ++i) {
    auto make = [&] {
      std::string s = kStems[random() % 6];
      s += std::to_string(random() % 200);
      if (random() % 2) s += (random() % 2) ? "b" : "_0" + std::to_string(random() % 30);
      return s;
    };
    Pair p{make(), make(), {}, {}};
    p.wideA = UString(p.a.c_str(), UString::kASCII);
    p.wideB = UString(p.b.c_str(), UString::kASCII);
    pairs.push_back(std::move(p));
  }
  return pairs;
}

void CompareDigitsAsNumbersAgainstStrverscmp(benchmark::State& state) {
  const std::vector<Pair> pairs = MakePairs();
  using Clock = std::chrono::steady_clock;
  Clock::duration anchor{}, subject{};
  for (auto _ : state) {
    auto start = Clock::now();
    int sum = 0;
    for (const Pair& p : pairs) sum += strverscmp(p.a.c_str(), p.b.c_str()) < 0;
    benchmark::DoNotOptimize(sum);
    auto middle = Clock::now();
    for (const Pair& p : pairs) sum += p.wideA.Compare(p.wideB, UString::kCompareDigitsAsNumbers) < 0;
    benchmark::DoNotOptimize(sum);
    auto end = Clock::now();
    anchor += middle - start;
    subject += end - middle;
  }
  state.counters["ratio"] =
      std::chrono::duration<double>(subject).count() / std::chrono::duration<double>(anchor).count();
}

}  // namespace

BENCHMARK(CompareDigitsAsNumbersAgainstStrverscmp)->Unit(benchmark::kMillisecond);

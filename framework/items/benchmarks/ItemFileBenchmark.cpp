// Writing and reading item documents of the size of a large mixer
// configuration.
#include <benchmark/benchmark.h>

#include <sstream>

#include "framework/core/NumberTexts.h"
#include "framework/items/ContainerItem.h"
#include "framework/items/ItemFile.h"
#include "framework/items/RawDataItem.h"

namespace {

Orvanta::ContainerItemPtr BuildTree(int sections, int valuesPerSection) {
  Orvanta::ContainerItemPtr root = Orvanta::ContainerItem::Create(u"Configuration");
  for (int s = 0; s < sections; ++s) {
    Orvanta::ContainerItemPtr section = root->AddContainer(Orvanta::IntToUString(s));
    for (int v = 0; v < valuesPerSection; ++v) section->AddDouble(Orvanta::IntToUString(v), v * 0.25);
    auto buffer = std::make_shared<Orvanta::RawDataBuffer>(256);
    section->AddItem(Orvanta::RawDataItem::Create(buffer, u"Image"));
  }
  return root;
}

void BM_WriteDocument(benchmark::State& state) {
  Orvanta::ContainerItemPtr tree = BuildTree(static_cast<int>(state.range(0)), 100);
  for (auto _ : state) {
    std::ostringstream out;
    Orvanta::Item::WriteDocument(tree, &out);
    benchmark::DoNotOptimize(out.str().size());
  }
}
BENCHMARK(BM_WriteDocument)->Arg(10)->Arg(100);

void BM_ReadDocument(benchmark::State& state) {
  std::ostringstream out;
  Orvanta::Item::WriteDocument(BuildTree(static_cast<int>(state.range(0)), 100), &out);
  const std::string bytes = out.str();
  for (auto _ : state) {
    std::istringstream in(bytes);
    benchmark::DoNotOptimize(Orvanta::ReadItemStream(&in));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_ReadDocument)->Arg(10)->Arg(100);

void BM_FindItem(benchmark::State& state) {
  Orvanta::ContainerItemPtr tree = BuildTree(1, 1000);
  Orvanta::ContainerItemPtr section = tree->FindContainer(u"0");
  UString key = Orvanta::IntToUString(500);
  for (auto _ : state) benchmark::DoNotOptimize(section->FindDouble(key));
}
BENCHMARK(BM_FindItem);

}  // namespace

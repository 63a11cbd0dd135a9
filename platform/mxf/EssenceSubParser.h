// An essence sub-parser: it identifies essence streams, describes each
// with an essence descriptor, offers wrapping options for it and gives an
// essence source that the body writer pulls from. Also the records it
// hands: stream descriptors and wrapping options.
#pragma once

#include <list>
#include <memory>
#include <string>

#include "platform/mxf/EssenceSource.h"
#include "platform/mxf/IndexManager.h"
#include "platform/mxf/MDObject.h"

namespace mxflib {

using FileHandle = int;
constexpr FileHandle kNoFile = -1;

class MXFFile;
class EssenceSubParser;
using EssenceSubParserPtr = SmartPtr<EssenceSubParser>;

struct EssenceStreamDescriptor;
using EssenceStreamDescriptorPtr = SmartPtr<EssenceStreamDescriptor>;
using EssenceStreamDescriptorList = std::list<EssenceStreamDescriptorPtr>;

struct EssenceStreamDescriptor {
  uint32_t ID = 0;
  std::string Description;
  UUID SourceFormat;
  MDObjectPtr Descriptor;
  EssenceStreamDescriptorList SubStreams;
};

struct WrappingOption {
  enum WrapType { None, Frame, Clip, Line, Other };

  EssenceSubParserPtr Handler;
  std::string Name;
  std::string Description;
  ULPtr WrappingID;
  ULPtr WrappingUL;
  std::list<UL> RequiredPartners;
  uint8_t GCEssenceType = 0;
  uint8_t GCElementType = 0;
  WrapType ThisWrapType = None;
  bool CanSlave = false;
  bool CanIndex = false;
  bool CBRIndex = false;
  uint8_t BERSize = 0;
  // Set by the wrapping selection from the handler's GetBytesPerEditUnit.
  uint32_t BytesPerEditUnit = 0;
};
using WrappingOptionPtr = SmartPtr<WrappingOption>;
using WrappingOptionList = std::list<WrappingOptionPtr>;

class EssenceSubParser : public std::enable_shared_from_this<EssenceSubParser> {
 public:
  virtual ~EssenceSubParser() = default;

  virtual EssenceStreamDescriptorList IdentifyEssence(FileHandle file) = 0;
  virtual WrappingOptionList IdentifyWrappingOptions(FileHandle file, EssenceStreamDescriptor& descriptor) = 0;
  // Selects a wrapping option for a stream. The sub-parser keeps the
  // option's values, not its handler: the handler is the sub-parser itself,
  // and holding it would keep the sub-parser alive for ever.
  virtual void Use(uint32_t stream, const WrappingOptionPtr& option) {
    (void)stream;
    if (!option) {
      SelectedWrapping = nullptr;
      return;
    }
    auto selected = std::make_shared<WrappingOption>(*option);
    selected->Handler = nullptr;
    SelectedWrapping = selected;
  }
  // Accepts only the sub-parser's own edit rate.
  virtual bool SetEditRate(Rational rate) {
    Rational own = GetEditRate();
    return rate.Numerator == own.Numerator && rate.Denominator == own.Denominator;
  }
  virtual Rational GetEditRate() = 0;
  virtual Position GetCurrentPosition() = 0;
  virtual uint32_t GetBytesPerEditUnit(uint32_t kagSize = 1) {
    (void)kagSize;
    return 0;
  }
  virtual DataChunkPtr Read(FileHandle file, uint32_t stream, uint64_t count = 1) = 0;
  virtual EssenceSourcePtr GetEssenceSource(FileHandle file, uint32_t stream, uint64_t count = 1) = 0;
  virtual Length Write(FileHandle file, uint32_t stream, MXFFile* out, uint64_t count = 1) = 0;
  virtual std::string GetParserName() const { return ""; }
  virtual EssenceSubParserPtr NewParser() const = 0;

  uint8_t GetGCEssenceType() const { return SelectedWrapping ? SelectedWrapping->GCEssenceType : 0; }
  uint8_t GetGCElementType() const { return SelectedWrapping ? SelectedWrapping->GCElementType : 0; }

  // An essence source that pulls from its sub-parser; a sub-parser derives
  // its own from this one.
  class ESP_EssenceSource : public EssenceSource {
   public:
    ESP_EssenceSource(EssenceSubParserPtr caller, FileHandle file, uint32_t stream, uint64_t count)
        : Caller(std::move(caller)), File(file), Stream(stream), RequestedCount(count) {}

    size_t GetEssenceDataSize() override;
    DataChunkPtr GetEssenceData(size_t size = 0, size_t maxSize = 0) override;
    bool EndOfItem() override;
    bool EndOfData() override { return AtEndOfData; }
    uint8_t GetGCEssenceType() override { return Caller->GetGCEssenceType(); }
    uint8_t GetGCElementType() override { return Caller->GetGCElementType(); }
    Rational GetEditRate() override { return Caller->GetEditRate(); }
    Position GetCurrentPosition() override { return Caller->GetCurrentPosition(); }
    bool CanIndex() override { return Caller->SelectedWrapping && Caller->SelectedWrapping->CanIndex; }
    uint32_t GetBytesPerEditUnit(uint32_t kagSize = 1) override { return Caller->GetBytesPerEditUnit(kagSize); }

   protected:
    EssenceSubParserPtr Caller;
    FileHandle File;
    uint32_t Stream;
    uint64_t RequestedCount;
    DataChunkPtr RemainingData;
    bool AtEndOfData = false;
  };

  WrappingOptionPtr SelectedWrapping;
  IndexManagerPtr Manager;
  int ManagedStreamID = 0;
  uint32_t IndexSID = 0;
};

}  // namespace mxflib

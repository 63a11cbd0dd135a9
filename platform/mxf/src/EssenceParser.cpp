#include "platform/mxf/EssenceParser.h"

namespace mxflib {

WrappingConfigPtr SelectWrappingOption(FileHandle file, const ParserDescriptorListPtr& parsers, uint32_t kagSize,
                                       WrappingOption::WrapType forceWrap, Rational forceEditRate) {
  if (!parsers) return nullptr;
  for (const ParserDescriptorPtr& entry : *parsers) {
    if (!entry || !entry->Parser) continue;
    for (const EssenceStreamDescriptorPtr& stream : entry->Ident) {
      if (!stream) continue;
      for (const WrappingOptionPtr& option : entry->Parser->IdentifyWrappingOptions(file, *stream)) {
        if (!option || !option->Handler) continue;
        if (forceWrap != WrappingOption::None && option->ThisWrapType != forceWrap) continue;
        EssenceSubParserPtr handler = option->Handler;
        if (forceEditRate.Denominator != 0 && !handler->SetEditRate(forceEditRate)) continue;
        auto config = std::make_shared<WrappingConfig>();
        config->Parser = handler;
        config->WrapOpt = option;
        config->EssenceDescriptor = stream->Descriptor;
        config->Stream = stream->ID;
        config->EditRate = handler->GetEditRate();
        config->KAGSize = kagSize;
        option->BytesPerEditUnit = handler->GetBytesPerEditUnit(kagSize);
        handler->Use(stream->ID, option);
        if (config->EssenceDescriptor && option->WrappingUL) {
          const UL& label = *option->WrappingUL;
          config->EssenceDescriptor->SetValue("EssenceContainer", Bytes(label.bytes.begin(), label.bytes.end()));
        }
        return config;
      }
    }
  }
  return nullptr;
}

}  // namespace mxflib

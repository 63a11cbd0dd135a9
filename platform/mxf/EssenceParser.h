// The choice of a wrapping: over the streams that sub-parsers identified,
// the first wrapping option that fits the forced wrap type and edit rate,
// with the configuration the file writer builds on.
#pragma once

#include <list>

#include "platform/mxf/EssenceSubParser.h"

namespace mxflib {

struct ParserDescriptor {
  EssenceSubParserPtr Parser;
  EssenceStreamDescriptorList Ident;
};
using ParserDescriptorPtr = SmartPtr<ParserDescriptor>;
using ParserDescriptorList = std::list<ParserDescriptorPtr>;
using ParserDescriptorListPtr = SmartPtr<ParserDescriptorList>;

struct WrappingConfig {
  EssenceSubParserPtr Parser;
  WrappingOptionPtr WrapOpt;
  MDObjectPtr EssenceDescriptor;
  uint32_t Stream = 0;
  Rational EditRate;
  uint32_t KAGSize = 1;
};
using WrappingConfigPtr = SmartPtr<WrappingConfig>;

// The first fitting configuration, or null. The chosen option's
// BytesPerEditUnit comes from its handler for the KAG size, the handler is
// told to use it, and the descriptor's EssenceContainer becomes the
// option's label.
WrappingConfigPtr SelectWrappingOption(FileHandle file, const ParserDescriptorListPtr& parsers,
                                       uint32_t kagSize = 1,
                                       WrappingOption::WrapType forceWrap = WrappingOption::None,
                                       Rational forceEditRate = Rational{0, 0});

}  // namespace mxflib

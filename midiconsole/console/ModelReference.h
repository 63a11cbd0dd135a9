// Letting go of a counted model reference from the console's pages. The
// model's count lives in a base that is not the first of every provider;
// releasing through that base keeps the last holder's delete on the whole
// object (through the virtual destructor) and out of the pages' inlining.
#pragma once

class WithReferenceCount;

namespace Orvanta {

void ReleaseModel(WithReferenceCount* model);

}  // namespace Orvanta

#include "midiconsole/console/ModelReference.h"

#include "midiconsole/model/WithReferenceCount.h"

namespace Orvanta {

void ReleaseModel(WithReferenceCount* model) {
  if (model) model->Release();
}

}  // namespace Orvanta

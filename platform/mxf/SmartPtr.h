// Reference-counted pointers of the MXF layer: an owning pointer and a
// parent pointer that does not keep its object alive and reads as empty
// once the object is gone.
#pragma once

#include <memory>

namespace mxflib {

template <class T>
using SmartPtr = std::shared_ptr<T>;

template <class T>
using ParentPtr = std::weak_ptr<T>;

}  // namespace mxflib

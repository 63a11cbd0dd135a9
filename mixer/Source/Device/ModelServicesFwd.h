// The parameter-model classes the core devices refer to by pointer or
// reference, and the ParamID they address parameters by.
#pragma once

#include "mixer/model/params/ParamID.h"

class Device;
class Value;
class UIControl;

#include "mixer/model/fx/ValuePreemptive.h"

ValuePreemptive::~ValuePreemptive() = default;

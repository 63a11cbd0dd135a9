// The framework's generic error, thrown as a plain integer.
#pragma once

namespace Orvanta {

inline constexpr int kFrameworkError = -50;

}  // namespace Orvanta

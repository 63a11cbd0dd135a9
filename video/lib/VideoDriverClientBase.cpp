#include "video/lib/VideoDriverClientBase.h"

VideoDriverClientBase::VideoDriverClientBase(const std::type_info& mostDerived) : fMostDerived(&mostDerived) {}

VideoDriverClientBase::VideoDriverClientBase(const VideoDriverClientBase& other) : fMostDerived(other.fMostDerived) {}

VideoDriverClientBase::~VideoDriverClientBase() = default;

bool VideoDriverClientBase::IsFullyConstructed() const { return typeid(*this) == *fMostDerived; }

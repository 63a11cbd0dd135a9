// The WAV files the stream host writes: 32-bit integer PCM, two channels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zarnasiohost {

// Written to a temporary name first and renamed; false on any failure (an
// older file of the name is then kept).
bool WriteWave(const std::string& path, const std::vector<int32_t>& left, const std::vector<int32_t>& right,
               uint32_t rate);

}  // namespace zarnasiohost

#pragma once

#include <cstdint>
#include <vector>

// The end-of-period sound, made by the build rather than shipped: a short
// glassy ping (a few inharmonic partials with a fast attack and a ringing
// decay), as a 16-bit mono PCM WAV file.
namespace ChimeWave {

inline constexpr int kSampleRate = 44100;
inline constexpr double kSeconds = 1.2;

std::vector<std::uint8_t> wavFile();

} // namespace ChimeWave

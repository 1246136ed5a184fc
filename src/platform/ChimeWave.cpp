/*
 * Builds the whole WAV file in memory: a 44-byte header, then one 16-bit sample per frame, summed
 * from decaying sines. The helpers append to one vector, so the order of calls is the file's
 * layout. The header's sizes are set before the loop and must match what it appends.
 */
#include "platform/ChimeWave.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

struct Partial {
    double ratio;     // of the fundamental
    double level;     // peak amplitude share
    double decay;     // seconds to fall to 1/e
};

// A struck glass: the higher partials die away first, leaving a clear tone.
constexpr double kFundamentalHz = 1318.5; // E6
constexpr Partial kPartials[] = {
    {1.0, 0.55, 0.42},
    {2.32, 0.22, 0.20},
    {4.25, 0.12, 0.09},
    {6.63, 0.06, 0.05},
};
constexpr double kAttackSeconds = 0.004;
constexpr double kPeak = 0.6;

// Low byte first whatever the host's byte order; through put32, 0x12345678 goes out as 78 56 34
// 12.
void put16(std::vector<std::uint8_t>& out, std::uint16_t v)
{
    out.push_back(std::uint8_t(v & 0xff));
    out.push_back(std::uint8_t(v >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    put16(out, std::uint16_t(v & 0xffff));
    put16(out, std::uint16_t(v >> 16));
}

void putTag(std::vector<std::uint8_t>& out, const char (&tag)[5])
{
    out.insert(out.end(), tag, tag + 4);
}

} // namespace

std::vector<std::uint8_t> ChimeWave::wavFile()
{
    const auto frames = std::uint32_t(kSampleRate * kSeconds);
    const std::uint32_t dataBytes = frames * 2;
    std::vector<std::uint8_t> out;
    out.reserve(44 + dataBytes);
    putTag(out, "RIFF");
    // Counts the bytes after this field: the header less its first 8, plus the samples.
    put32(out, 36 + dataBytes);
    putTag(out, "WAVE");
    putTag(out, "fmt ");
    put32(out, 16);
    put16(out, 1); // PCM
    put16(out, 1); // mono
    put32(out, kSampleRate);
    put32(out, kSampleRate * 2);
    put16(out, 2);
    put16(out, 16);
    putTag(out, "data");
    put32(out, dataBytes);

    const double fadeStart = kSeconds - 0.05;
    for (std::uint32_t i = 0; i < frames; ++i) {
        const double t = double(i) / kSampleRate;
        double v = 0;
        for (const Partial& p : kPartials)
            v += p.level * std::exp(-t / p.decay) * std::sin(2 * std::numbers::pi * kFundamentalHz * p.ratio * t);
        const double attack = std::min(1.0, t / kAttackSeconds);
        // The last few milliseconds fade to silence so the end makes no click.
        const double release = t > fadeStart ? std::max(0.0, (kSeconds - t) / (kSeconds - fadeStart)) : 1.0;
        // The levels add up to 0.95, so with kPeak a sample stays within 0.57; the clamp matters
        // only if those constants grow.
        const double sample = std::clamp(v * attack * release * kPeak, -1.0, 1.0);
        // The cast through int16_t keeps the sign bits: -1 is written as FF FF.
        put16(out, std::uint16_t(std::int16_t(std::lround(sample * 32767))));
    }
    return out;
}

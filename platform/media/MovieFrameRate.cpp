/*
 * Converts a frame rate in frames per second into the fraction a codec writes. MPEG-2 video gets
 * the nearest standard rate scaled by a small ratio, within a relative tolerance. Other codecs get
 * libavutil's closest fraction with a denominator up to 65535.
 */
#include "platform/media/MovieFrameRate.h"

extern "C" {
#include <libavutil/rational.h>
}

#include <cmath>

namespace vl {

namespace {

// Closer than this to a standard rate counts as that rate (29.97 for 30000/1001).
constexpr double kMpeg2Tolerance = 2e-4;

// Tries each base rate times n/d and keeps the smallest relative error under the tolerance; an
// equal error with a smaller denominator wins. 29.97 matches 30000/1001. fraction is left
// untouched when this returns false.
bool Mpeg2Fraction(double frameRate, FrameRateFraction& fraction) {
    const AVRational base[] = {{24000, 1001}, {24, 1}, {25, 1}, {30000, 1001}, {30, 1}, {50, 1}, {60000, 1001}, {60, 1}};
    double best = kMpeg2Tolerance;
    bool found = false;
    for (const AVRational& b : base)
        for (int n = 1; n <= 4; ++n)
            for (int d = 1; d <= 32; ++d) {
                const AVRational rate = av_mul_q(b, AVRational{n, d});
                const double error = std::abs(av_q2d(rate) - frameRate) / frameRate;
                if (error < best || (found && error == best && rate.den < fraction.seconds)) {
                    best = error;
                    fraction = {rate.num, rate.den};
                    found = true;
                }
            }
    return found;
}

}  // namespace

bool MovieFrameRateFraction(MovieCodec codec, double frameRate, FrameRateFraction& fraction) {
    if (!std::isfinite(frameRate) || frameRate <= 0.0) return false;
    if (codec == MovieCodec::Mpeg2Video) return Mpeg2Fraction(frameRate, fraction);
    // MPEG-4 Visual takes time-base denominators up to 65535.
    const AVRational rate = av_d2q(frameRate, 65535);
    if (rate.num <= 0 || rate.den <= 0) return false;
    fraction = {rate.num, rate.den};
    return true;
}

}  // namespace vl

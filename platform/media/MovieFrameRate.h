#pragma once
// A movie's frame rate as the fraction its codec writes. MPEG-2 video takes only
// its standard rates (24000/1001, 24, 25, 30000/1001, 30, 50, 60000/1001, 60) and
// their multiples by (n + 1) / (d + 1), n < 4, d < 32; 29.97 is read as 30000/1001.

#include "platform/media/MovieFormat.h"

namespace vl {

struct FrameRateFraction {
    int frames = 0;
    int seconds = 1;
};

// False when the codec cannot write the rate (or it is not a positive finite number).
bool MovieFrameRateFraction(MovieCodec codec, double frameRate, FrameRateFraction& fraction);

inline bool MovieFrameRateSupported(MovieCodec codec, double frameRate) {
    FrameRateFraction ignored;
    return MovieFrameRateFraction(codec, frameRate, ignored);
}

}  // namespace vl

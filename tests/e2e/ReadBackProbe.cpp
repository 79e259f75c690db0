// e2e_read_back: what the end-to-end tests read back with the system's own stream
// reader and with FFmpeg's decoders, as text for a Ruby test.
//
//   e2e_read_back presets <file>   the presets stream as the host stored it; one line
//       per preset: "<type> <created in viewer 0|1> <keyframes> <last keyframe time>
//       <x> <y> <z> <name>" (a view's eye, an animation's last keyframe's position);
//       then "complete" or "incomplete: <why>"
//   e2e_read_back movie <file>     "<decoded pictures> <width> <height> <frames per second>
//       <largest step> <median step>": a step is the mean difference (levels of 255)
//       between a picture and the one before it; a stray picture makes a step of its own
// Exit status 0 when the file was read to its end, 1 otherwise, 2 on bad arguments.

#include "presets/CameraAnimationPreset.h"
#include "presets/PresetsStream.h"
#include "presets/ViewPreset.h"
#include "tests/platform/media/MovieFileReader.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

int PrintPresets(const char* path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return 1;
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const vl::PresetsReadResult read = vl::ReadPresets(bytes);
    for (const auto& preset : read.presets) {
        std::size_t keyframes = 0;
        double lastTime = 0.0;
        Eigen::Vector3f at = Eigen::Vector3f::Zero();
        if (const auto* view = dynamic_cast<const vl::ViewPreset*>(preset.get())) at = view->position;
        if (const auto* animation = dynamic_cast<const vl::CameraAnimationPreset*>(preset.get());
            animation && !animation->keyframes.empty()) {
            keyframes = animation->keyframes.size();
            lastTime = animation->keyframes.back().time;
            at = animation->keyframes.back().position;
        }
        std::printf("%d %d %zu %.17g %.6g %.6g %.6g %s\n", static_cast<int>(preset->type), preset->createdInViewer ? 1 : 0,
                    keyframes, lastTime, at.x(), at.y(), at.z(), preset->name.c_str());
    }
    if (read.Complete()) {
        std::printf("complete\n");
        return 0;
    }
    std::printf("incomplete: %s\n", read.problem.c_str());
    return 1;
}

int PrintMovie(const char* path) {
    const vl::test::MovieFileContents movie = vl::test::ReadMovieFile(path);
    std::vector<double> steps;
    for (std::size_t i = 1; i < movie.pictures.size(); ++i)
        steps.push_back(vl::test::MeanDifference(movie.pictures[i - 1], movie.pictures[i]));
    double largest = 0.0, median = 0.0;
    if (!steps.empty()) {
        largest = *std::max_element(steps.begin(), steps.end());
        std::nth_element(steps.begin(), steps.begin() + steps.size() / 2, steps.end());
        median = steps[steps.size() / 2];
    }
    std::printf("%zu %d %d %.6g %.3f %.3f\n", movie.pictures.size(), movie.width, movie.height, movie.frameRate,
                largest, median);
    if (!movie.error.empty()) std::fprintf(stderr, "e2e_read_back: %s\n", movie.error.c_str());
    return movie.error.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "presets") return PrintPresets(argv[2]);
    if (argc == 3 && std::string(argv[1]) == "movie") return PrintMovie(argv[2]);
    std::fprintf(stderr, "usage: e2e_read_back presets|movie <file>\n");
    return 2;
}

#pragma once
// Which vector instructions the renderer uses: AVX-512 (sixteen lanes), AVX2
// (eight) or the x86-64-v2 baseline, chosen at run time from the processor and
// what the operating system saves of its registers. The build never assumes the
// machine it was built on. The path decides everything wide at once: the
// instruction set of the Embree device, how many rays each Embree query takes
// (RayGroupWidth: the primary, secondary and shadow rays alike) and which of the
// renderer's own wide loops run. A scene takes its path when it starts Embree and
// keeps it (RenderScene::Path); nothing else chooses one.
//
// Benchmarks and tests may take a narrower path than the machine's, so that one
// machine measures and checks every kind: VL_TEST_ISA=avx2 in the environment at
// start, or LimitVectorPath in a test. Not a user setting. Changing the limit
// affects only scenes started afterwards. Any thread.

namespace vl {

enum class VectorPath { Baseline = 0, Avx2 = 1, Avx512 = 2 };

// The widest path the processor and the operating system run.
VectorPath MachineVectorPath();
// The machine's path, no wider than the limit.
VectorPath ActiveVectorPath();
// Sets the limit (initially VL_TEST_ISA's, else none). For tests; call it while no
// renderer is being created.
void LimitVectorPath(VectorPath widest);

// Rays a query hands Embree at once on the path: four 4 x 4 groups of a packet on
// AVX-512, eight 2 x 4 groups on AVX2, one ray at a time on the baseline.
constexpr int RayGroupWidth(VectorPath path) {
    return path == VectorPath::Avx512 ? 16 : path == VectorPath::Avx2 ? 8 : 1;
}

// Embree's device configuration for a path narrower than the machine's ("isa=avx2"),
// or null to let Embree take the widest it has.
const char* EmbreeDeviceConfig(VectorPath path);

}  // namespace vl

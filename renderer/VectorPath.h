#pragma once
// Which vector instructions the renderer's wide packet loops and its Embree device
// use: AVX-512 (sixteen lanes), AVX2 (eight) or the x86-64-v2 baseline, chosen at
// run time from the processor and what the operating system saves of its
// registers. The build never assumes the machine it was built on.
//
// Benchmarks and tests may take a narrower path than the machine's, so that one
// machine measures and checks both kinds: VL_TEST_ISA=avx2 in the environment at
// start, or LimitVectorPath in a test. Not a user setting. A renderer takes the
// path when its scene starts Embree and keeps it; changing the limit affects only
// renderers created afterwards.

namespace vl {

enum class VectorPath { Baseline = 0, Avx2 = 1, Avx512 = 2 };

// The widest path the processor and the operating system run.
VectorPath MachineVectorPath();
// The machine's path, no wider than the limit.
VectorPath ActiveVectorPath();
// Sets the limit (initially VL_TEST_ISA's, else none). For tests; call it while no
// renderer is being created.
void LimitVectorPath(VectorPath widest);

// Embree's device configuration for a path narrower than the machine's ("isa=avx2"),
// or null to let Embree take the widest it has.
const char* EmbreeDeviceConfig(VectorPath path);

}  // namespace vl

#pragma once
// Shading runs its loops over the 64 lanes of a packet. The build targets the
// x86-64-v2 baseline (four floats to a vector); functions marked VL_LANE_LOOPS
// are built once more for AVX2 (eight), and the loader picks the one the
// processor runs. Neither build fuses a multiply and an add (the renderer is
// compiled with -ffp-contract=off), so both round alike and the pictures do not
// depend on the processor. Sanitizer builds keep to the baseline: the loader
// runs the clones' resolver before a sanitizer's runtime is up, and the
// instrumented resolver dies there.
//
//     [[VL_LANE_LOOPS]] void RaytraceImpl::AddAmbient(...)

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && !defined(VL_SANITIZED)
#define VL_LANE_LOOPS gnu::target_clones("avx2", "default")
#else
#define VL_LANE_LOOPS
#endif

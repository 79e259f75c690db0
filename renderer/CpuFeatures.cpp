// Processor features, from which the vector path is chosen (VectorPath.cpp).

#include "renderer/RaytraceImpl.h"

#include <cpuid.h>

namespace vl {
namespace {

// The operating system saves the SSE and AVX registers (extended control register 0, bits 1 and 2).
bool OsSavesVectorState() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx) || !(ecx & (1u << 27))) return false;  // OSXSAVE
    unsigned low = 0, high = 0;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (low & 0x6u) == 0x6u;
}

int DetectCpuFeatures() {
    int features = 0;
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return 0;
    const bool osVector = OsSavesVectorState();
    if (edx & (1u << 25)) features |= 0x1;    // SSE
    if (edx & (1u << 26)) features |= 0x2;    // SSE2
    if (ecx & (1u << 0)) features |= 0x4;     // SSE3
    if (ecx & (1u << 9)) features |= 0x8;     // SSSE3
    if (ecx & (1u << 19)) features |= 0x10;   // SSE4.1
    if (ecx & (1u << 20)) features |= 0x20;   // SSE4.2
    if (ecx & (1u << 23)) features |= 0x40;   // POPCNT
    if ((ecx & (1u << 28)) && osVector) features |= 0x80;  // AVX
    if (ecx & (1u << 29)) features |= 0x100;  // F16C
    if (ecx & (1u << 30)) features |= 0x200;  // RDRAND
    if ((ecx & (1u << 12)) && osVector) features |= 0x800;  // FMA
    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) {
        if ((ebx & (1u << 5)) && osVector) features |= 0x400;  // AVX2
        if (ebx & (1u << 3)) features |= 0x2000;               // BMI1
        if (ebx & (1u << 8)) features |= 0x4000;               // BMI2
    }
    if (__get_cpuid(0x80000001u, &eax, &ebx, &ecx, &edx)) {
        if (ecx & (1u << 5)) features |= 0x1000;  // LZCNT
    }
    return features;
}

}  // namespace

int RaytraceImpl::GetCPUFeatures() {
    // Concurrent first calls compute and store the same value.
    static std::atomic<int> cached{0};
    int features = cached.load(std::memory_order_relaxed);
    if (features == 0) {
        features = DetectCpuFeatures();
        cached.store(features, std::memory_order_relaxed);
    }
    return features;
}

}  // namespace vl

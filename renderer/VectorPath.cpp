#include "renderer/VectorPath.h"

#include "renderer/RaytraceImpl.h"

#include <atomic>
#include <cpuid.h>
#include <cstdlib>
#include <cstring>

namespace vl {
namespace {

constexpr int kAvx2Feature = 0x400;  // RaytraceImpl::GetCPUFeatures(), with the operating system's support

// AVX-512 F, DQ, CD, BW and VL, and the operating system saves the mask registers
// and all 512 bits of the 32 vector registers (extended control register 0, bits 5
// to 7, beside SSE and AVX).
bool MachineRunsAvx512() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx) || !(ecx & (1u << 27))) return false;  // OSXSAVE
    if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return false;
    constexpr unsigned kFeatures = (1u << 16) | (1u << 17) | (1u << 28) | (1u << 30) | (1u << 31);
    if ((ebx & kFeatures) != kFeatures) return false;
    unsigned low = 0, high = 0;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (low & 0xE6u) == 0xE6u;
}

VectorPath LimitFromEnvironment() {
    const char* value = std::getenv("VL_TEST_ISA");
    if (value != nullptr && std::strcmp(value, "avx2") == 0) return VectorPath::Avx2;
    return VectorPath::Avx512;
}

std::atomic<VectorPath>& Limit() {
    static std::atomic<VectorPath> limit{LimitFromEnvironment()};
    return limit;
}

}  // namespace

VectorPath MachineVectorPath() {
    static const VectorPath path = MachineRunsAvx512()                                   ? VectorPath::Avx512
                                   : (RaytraceImpl::GetCPUFeatures() & kAvx2Feature) != 0 ? VectorPath::Avx2
                                                                                         : VectorPath::Baseline;
    return path;
}

VectorPath ActiveVectorPath() {
    const VectorPath machine = MachineVectorPath();
    const VectorPath limit = Limit().load();
    return static_cast<int>(limit) < static_cast<int>(machine) ? limit : machine;
}

void LimitVectorPath(VectorPath widest) { Limit().store(widest); }

const char* EmbreeDeviceConfig(VectorPath path) {
    if (path == MachineVectorPath()) return nullptr;
    return path == VectorPath::Avx2 ? "isa=avx2" : "isa=sse4.2";
}

}  // namespace vl

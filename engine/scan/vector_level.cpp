// Which vector levels this processor runs. Each level's kernels are compiled for a set of
// instruction-set extensions (Highway's targets); a level is used only when the processor
// has every one of them and the system saves the registers they use. Checked here rather
// than through Highway's library, whose loading costs milliseconds per process.
#include "scan_kernels.h"
#include "detag/engine.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#elif defined(__aarch64__)
#include <asm/hwcap.h>
#include <sys/auxv.h>
#endif

namespace detag {

namespace {

#if defined(__x86_64__) || defined(__i386__)

struct X86Features {
    unsigned leaf1_ecx = 0, leaf7_ebx = 0, leaf7_ecx = 0, leaf7_1_eax = 0;
    unsigned long long saved_state = 0; // XCR0: the register sets the system saves

    X86Features()
    {
        unsigned a, b, c, d;
        if (__get_cpuid(1, &a, &b, &c, &d)) leaf1_ecx = c;
        if (__get_cpuid_count(7, 0, &a, &b, &c, &d)) {
            leaf7_ebx = b;
            leaf7_ecx = c;
        }
        if (__get_cpuid_count(7, 1, &a, &b, &c, &d)) leaf7_1_eax = a;
        if (leaf1_ecx & (1u << 27)) { // OSXSAVE
            unsigned lo, hi;
            __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
            saved_state = (static_cast<unsigned long long>(hi) << 32) | lo;
        }
    }
};

bool all(unsigned have, std::initializer_list<int> bits)
{
    for (int bit : bits)
        if (!(have >> bit & 1)) return false;
    return true;
}

bool runs(VectorLevel level)
{
    static const X86Features f;
    // SSSE3, SSE4.1, SSE4.2, PCLMULQDQ, AES
    const bool sse4 = all(f.leaf1_ecx, {9, 19, 20, 1, 25});
    // AVX, FMA, F16C; BMI1, AVX2, BMI2; the YMM registers saved
    const bool avx2 = sse4 && all(f.leaf1_ecx, {28, 12, 29}) && all(f.leaf7_ebx, {3, 5, 8}) &&
                      (f.saved_state & 0x6) == 0x6;
    // AVX512 F, DQ, BW, VL; the mask and ZMM registers saved
    const bool avx512 = avx2 && all(f.leaf7_ebx, {16, 17, 30, 31}) && (f.saved_state & 0xE0) == 0xE0;
    // VBMI, VBMI2, VAES, VPCLMULQDQ, BITALG, VPOPCNTDQ; AVX-VNNI
    const bool avx512_vbmi2 = avx512 && all(f.leaf7_ecx, {1, 6, 9, 10, 12, 14}) && all(f.leaf7_1_eax, {4});
    switch (level) {
    case VectorLevel::sse4: return sse4;
    case VectorLevel::avx2: return avx2;
    case VectorLevel::avx512: return avx512;
    case VectorLevel::avx512_vbmi2: return avx512_vbmi2;
    default: return false;
    }
}

#elif defined(__aarch64__)

bool runs(VectorLevel level)
{
    const unsigned long caps = ::getauxval(AT_HWCAP);
    return level == VectorLevel::neon && (caps & HWCAP_ASIMD) && (caps & HWCAP_AES);
}

#else

bool runs(VectorLevel) { return false; }

#endif

} // namespace

std::string_view vector_level_name(VectorLevel level)
{
    switch (level) {
    case VectorLevel::plain: return "plain";
    case VectorLevel::sse4: return "sse4";
    case VectorLevel::avx2: return "avx2";
    case VectorLevel::avx512: return "avx512";
    case VectorLevel::avx512_vbmi2: return "avx512vbmi2";
    case VectorLevel::neon: return "neon";
    }
    return "?";
}

const std::vector<VectorLevel>& machine_vector_levels()
{
    static const std::vector<VectorLevel> levels = [] {
        std::vector<VectorLevel> found;
        for (VectorLevel level : {VectorLevel::avx512_vbmi2, VectorLevel::avx512, VectorLevel::avx2, VectorLevel::sse4,
                                  VectorLevel::neon})
            if (scan_kernels(level) && runs(level)) found.push_back(level);
        found.push_back(VectorLevel::plain);
        return found;
    }();
    return levels;
}

} // namespace detag

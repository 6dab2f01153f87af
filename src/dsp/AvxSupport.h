#pragma once

#include "dsp/Float4.h"

/** 1 where the AVX kernels are built: x86-64 with GCC or Clang (for their target attributes and
    run-time processor checks), and Float4 on SSE2. */
#if VELTRANE_FLOAT4_SSE2 && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    #define VELTRANE_AVX_KERNELS 1
#else
    #define VELTRANE_AVX_KERNELS 0
#endif

namespace DSP::Simd
{
/**
        Whether this processor and its operating system support AVX, the 256-bit registers the AVX
        kernels of the dynamics engine use. Those kernels are chosen at run time; the SSE2 code stays
        the fallback and gives the same results bit for bit. Any thread.
    */
struct AvxSupport
{
    static bool isAvailable() noexcept
    {
#if VELTRANE_AVX_KERNELS
        // The check includes the operating system's support for saving the registers. The
        // explicit initialisation matters only for a call from a static constructor that runs
        // before the runtime library's own; later calls return at once.
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx") != 0;
#else
        return false;
#endif
    }
};

} // namespace DSP::Simd

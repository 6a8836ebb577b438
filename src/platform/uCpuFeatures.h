#pragma once
// What the processor offers beyond the x86-64 baseline the program is built for. Inner loops
// built a second time for AVX2 with FMA (function attribute target("avx2,fma")) run that version
// only where this says so; elsewhere the baseline version runs. VEXLO_CPU_BASELINE=1 in the
// environment keeps the baseline version everywhere (the tests run both).
#include <cstdlib>

namespace vx {

#if defined(__x86_64__) && defined(__GNUC__)
#define VX_HAVE_AVX2_PATH 1
#define VX_TARGET_AVX2_FMA __attribute__((target("avx2,fma")))
inline bool CpuHasAvx2Fma() {
  static const bool yes =
      !std::getenv("VEXLO_CPU_BASELINE") && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return yes;
}
// Loops built a third time for AVX-512 (512-bit vectors) run where the processor has it beside
// AVX2 with FMA; VEXLO_CPU_AVX2=1 in the environment stops at the AVX2 version.
#define VX_TARGET_AVX512 __attribute__((target("avx512f,avx2,fma")))
inline bool CpuHasAvx512() {
  static const bool yes = CpuHasAvx2Fma() && !std::getenv("VEXLO_CPU_AVX2") && __builtin_cpu_supports("avx512f");
  return yes;
}
// The same with AVX-512's 256-bit forms (AVX512VL): loops on four-lane vectors that need more than
// AVX2's 16 vector registers.
#define VX_TARGET_AVX512VL __attribute__((target("avx512f,avx512vl,avx2,fma")))
inline bool CpuHasAvx512Vl() {
  static const bool yes = CpuHasAvx512() && __builtin_cpu_supports("avx512vl");
  return yes;
}
#else
#define VX_HAVE_AVX2_PATH 0
#define VX_TARGET_AVX2_FMA
#define VX_TARGET_AVX512
#define VX_TARGET_AVX512VL
inline bool CpuHasAvx2Fma() { return false; }
inline bool CpuHasAvx512() { return false; }
inline bool CpuHasAvx512Vl() { return false; }
#endif

}  // namespace vx

#pragma once
// The wide vector instructions the host's processor has, for the loops that
// pick a version of themselves at run time (the build stays plain x86-64).
// False everywhere but on x86-64.
namespace zv {

bool cpuHasAvx2();
// AVX-512 F, BW and VL: 512-bit integer work on bytes, words and dwords.
bool cpuHasAvx512();
// That, and VBMI's byte permutes.
bool cpuHasAvx512Vbmi();

}  // namespace zv

// The processor-identification intrinsic: __cpuid(info, leaf) fills EAX,
// EBX, ECX and EDX of the leaf, answered by the host processor. Tests can
// take features away (to run the plain paths of code that chooses vector
// routines by the answer) without touching the processor.
//
// The compiler's own <cpuid.h> defines a five-argument macro of the same
// name; a source that needs both includes this header after it. Leaves
// with a subleaf are the compiler's own __cpuidex, without the override.
#pragma once

#ifdef __cpuid
#undef __cpuid
#endif

void __cpuid(int info[4], int leaf);

// Leaf-1 feature bits the system's code tests.
#define CPUID1_ECX_SSE3 (1u << 0)
#define CPUID1_ECX_SSSE3 (1u << 9)
#define CPUID1_ECX_SSE41 (1u << 19)
#define CPUID1_EDX_SSE2 (1u << 26)

namespace platform {

// Clears the given bits from the ECX and EDX answers of leaf 1 until the
// next call (0, 0 restores the processor's own answer).
void ClearProcessorFeatures(unsigned leaf1Ecx, unsigned leaf1Edx);

}  // namespace platform

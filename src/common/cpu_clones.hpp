#pragma once
// Hot loops that gain from instructions not every x86-64 processor has: a function marked with
// OSTREL_CPU_CLONES("avx2", "default") is compiled once per named target and the copy to run is
// chosen once, when the program loads. The arithmetic is the same in every copy. Elsewhere (other
// processors, other compilers) the mark is empty and the plain copy runs.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define OSTREL_CPU_CLONES(...) __attribute__((target_clones(__VA_ARGS__)))
#else
#define OSTREL_CPU_CLONES(...)
#endif

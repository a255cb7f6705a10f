#pragma once
// Counts heap allocations made through operator new, so benchmarks can report allocations per
// frame. The replacement operators live in alloc_counter.cpp.
#include <atomic>
#include <cstdint>

namespace sv::bench {
extern std::atomic<uint64_t> allocations;
}

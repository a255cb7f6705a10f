// A small preloaded library for the window benchmark (bench/window_frames.sh): it makes the disk
// slow and times the frames. Every fsync() and fdatasync() waits SV_FSYNC_DELAY_MS (30 unless
// set) before doing the real thing, as a slow card or a busy network drive would, and every
// frame sent to the window is stamped; at exit the gaps between them go to SV_FRAME_TIMES, one
// per line in microseconds.
#include <dlfcn.h>
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

int delayMs() {
  static const int ms = [] {
    const char* v = std::getenv("SV_FSYNC_DELAY_MS");
    return v && *v ? std::atoi(v) : 30;
  }();
  return ms;
}

void slowDown() {
  const int ms = delayMs();
  if (ms <= 0) return;
  timespec t{ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&t, &t) != 0) {
  }
}

int64_t nowNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

std::vector<int64_t>& stamps() {
  static std::vector<int64_t>* v = [] {
    auto* s = new std::vector<int64_t>;  // never freed: written out by the exit hook below
    s->reserve(1 << 20);
    return s;
  }();
  return *v;
}

// A frame reaches the window through a renderer's present, or, drawn in software, as an update
// of the window's surface.
void stamp() {
  if (stamps().size() < stamps().capacity()) stamps().push_back(nowNs());
}

template <class F>
F next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

__attribute__((destructor)) void writeFrameTimes() {
  const char* file = std::getenv("SV_FRAME_TIMES");
  if (!file || !*file) return;
  FILE* f = std::fopen(file, "w");
  if (!f) return;
  const auto& s = stamps();
  for (size_t i = 1; i < s.size(); ++i)
    std::fprintf(f, "%lld\n", static_cast<long long>((s[i] - s[i - 1]) / 1000));
  std::fclose(f);
}

}  // namespace

extern "C" {

int fsync(int fd) {
  static auto real = next<int (*)(int)>("fsync");
  slowDown();
  return real(fd);
}

int fdatasync(int fd) {
  static auto real = next<int (*)(int)>("fdatasync");
  slowDown();
  return real(fd);
}

void SDL_RenderPresent(void* renderer) {
  static auto real = next<void (*)(void*)>("SDL_RenderPresent");
  real(renderer);
  stamp();
}

int SDL_UpdateWindowSurface(void* window) {
  static auto real = next<int (*)(void*)>("SDL_UpdateWindowSurface");
  const int r = real(window);
  stamp();
  return r;
}

int SDL_UpdateWindowSurfaceRects(void* window, const void* rects, int n) {
  static auto real = next<int (*)(void*, const void*, int)>("SDL_UpdateWindowSurfaceRects");
  const int r = real(window, rects, n);
  stamp();
  return r;
}

}  // extern "C"

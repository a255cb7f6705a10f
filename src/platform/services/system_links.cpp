#include "platform/services/system_links.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <cerrno>
#include <cstring>

#include "platform/store/log.h"

extern char** environ;

namespace sv {

SystemLinks::SystemLinks(Log& log) : log_(log) {
  launcher = [this](const std::string& url) { return spawn(url); };
}

SystemLinks::~SystemLinks() { reap(); }

bool SystemLinks::acceptable(const std::string& url) {
  size_t rest = 0;
  for (const char* scheme : {"http://", "https://"}) {
    const size_t n = std::strlen(scheme);
    if (url.size() > n && std::equal(scheme, scheme + n, url.begin(), [](char a, char b) {
          return a == (b >= 'A' && b <= 'Z' ? char(b - 'A' + 'a') : b);
        })) {
      rest = n;
    }
  }
  if (rest == 0 || url[rest] == '/') return false;  // no scheme we open, or no host
  if (url.size() > kMaxLinkBytes) return false;
  // Printable ASCII only: no spaces, no control bytes, nothing a handler could read as two
  // arguments or a second line. The system's opener is a shell script, so none of the shell's
  // own characters either, even though we never go through a shell ourselves: a link that
  // needs one writes it %-encoded.
  return std::all_of(url.begin(), url.end(), [](char c) {
    return c > ' ' && c < 0x7f && std::strchr("`$\\\"';|&<>(){}[]*!~^", c) == nullptr;
  });
}

bool SystemLinks::open(const std::string& url) {
  reap();
  if (!acceptable(url)) {
    log_.line("links: refused \"" + url + "\"");
    return false;
  }
  if (!launcher || !launcher(url)) {
    log_.line("links: could not open " + url);
    return false;
  }
  lastOpened_ = url;
  log_.line("links: opened " + url);
  return true;
}

bool SystemLinks::spawn(const std::string& url) {
#ifdef __EMSCRIPTEN__
  // In a browser the page opens it in a tab of its own, which gets no hold on the game's page.
  EM_ASM({ window.open(UTF8ToString($0), '_blank', 'noopener,noreferrer'); }, url.c_str());
  return true;
#else
  // Started directly, never through a shell, so the link is only ever one argument.
  std::string program = "xdg-open";
  std::string link = url;
  char* argv[] = {program.data(), link.data(), nullptr};
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  sigset_t reset;
  sigemptyset(&reset);
  sigaddset(&reset, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &reset);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, program.c_str(), nullptr, &attr, argv, environ);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    log_.line("links: cannot start xdg-open: " + std::string(std::strerror(rc)));
    return false;
  }
  children_.push_back(pid);  // not waited for; reap() collects it later
  return true;
#endif
}

void SystemLinks::reap() {
  std::erase_if(children_, [](pid_t pid) {
    int status = 0;
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    // Gone, or already collected elsewhere (SIGCHLD ignored): either way not ours to wait for.
    return r == pid || (r < 0 && errno == ECHILD);
  });
}

}  // namespace sv

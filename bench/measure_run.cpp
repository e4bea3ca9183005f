// koru2_measure OUT COMMAND [ARGS...]: runs COMMAND, waits for it, and writes one line to the
// file OUT: "<wall seconds> <peak resident kilobytes> <exit status>". The command's own
// output goes where this program's goes. The exit status is the command's.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: koru2_measure OUT COMMAND [ARGS...]\n");
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  if (child < 0) {
    std::fprintf(stderr, "koru2_measure: fork: %s\n", std::strerror(errno));
    return 1;
  }
  if (child == 0) {
    ::execvp(argv[2], argv + 2);
    std::fprintf(stderr, "koru2_measure: %s: %s\n", argv[2], std::strerror(errno));
    ::_exit(127);
  }
  int status = 0;
  struct rusage usage {};
  while (::wait4(child, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      std::fprintf(stderr, "koru2_measure: wait: %s\n", std::strerror(errno));
      return 1;
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::FILE* out = std::fopen(argv[1], "w");
  if (!out) {
    std::fprintf(stderr, "koru2_measure: %s: %s\n", argv[1], std::strerror(errno));
    return 1;
  }
  // ru_maxrss is in kilobytes on Linux.
  std::fprintf(out, "%.6f %ld %d\n", seconds, usage.ru_maxrss, code);
  std::fclose(out);
  return code;
}

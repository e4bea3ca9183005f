// Preloaded into a program under test, this does at start what every desktop application does:
// it takes the locale the environment names, for the C library and as the C++ global locale.
// A locale that cannot be taken ends the program at once (exit 125), so that a test never
// passes under the C locale believing it ran under another.
#include <unistd.h>

#include <clocale>
#include <cstring>
#include <locale>
#include <stdexcept>

namespace {

void say(const char* text) {
  const ssize_t n = ::write(STDERR_FILENO, text, std::strlen(text));
  static_cast<void>(n);
}

__attribute__((constructor)) void take_the_environments_locale() {
  if (std::setlocale(LC_ALL, "") == nullptr) {
    say("take_locale: the locale of the environment cannot be set\n");
    ::_exit(125);
  }
  try {
    std::locale::global(std::locale(""));
  } catch (const std::runtime_error&) {
    say("take_locale: the locale of the environment cannot be made the C++ global locale\n");
    ::_exit(125);
  }
}

}  // namespace

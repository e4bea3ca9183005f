#pragma once
// What the koru2 program tells its caller: its exit status, and its lines on standard error.

#include <iostream>
#include <string_view>

namespace koru2::cli {

// The program's exit statuses.
enum ExitStatus : int {
  kExitCompleted = 0,      // the run completed and every delivery step succeeded
  kExitFailed = 1,         // any other failure, a failed delivery included
  kExitUsage = 2,          // a usage error
  kExitCancelled = 3,      // the run was cancelled, or no employee qualified
  kExitEndedByUser = 4,    // the user chose to end the application at a stop dialog
};

// A process ended by signal N exits with 128 + N.
constexpr int exit_status_for_signal(int signal) { return 128 + signal; }

// One line of the program on `err`: "koru2: " and the message.
inline void error_line(std::ostream& err, std::string_view message) {
  err << "koru2: " << message << '\n';  // not a message: the program's name
}
inline void error_line(std::string_view message) { error_line(std::cerr, message); }

}  // namespace koru2::cli

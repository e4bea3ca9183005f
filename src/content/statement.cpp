// How a statement is handed to a host file, and the failure stop when the data layer refuses
// it: a stop dialog where the user ends the application or lets the run go on.
#include <string>

#include "content/content.h"
#include "platform/front/windows.h"
#include "run/run.h"

namespace koru2 {

bool hand_statement(Run& run, FileId id, std::string_view sql, bool with_statement) {
  HostFile& file = run.host.file(id);
  const std::string_view text = rtrim(sql);
  if (file.statement(text) == 0) return true;
  refuse_statement(run, file.error_text() + " " + file.file_error_text(), with_statement ? text : std::string_view());
  return false;
}

int next_row(HostFile& file) {
  const int answer = file.next();
  if (answer == kEndApplication) throw EndApplication{};
  return answer;
}

void refuse_statement(Run& run, std::string message, std::string_view statement) {
  if (!statement.empty()) {
    message += ' ';
    message += rtrim(statement);
  }
  if (run.host.windows().stop_dialog(message) == StopAnswer::EndApplication) throw EndApplication{};
}

}  // namespace koru2

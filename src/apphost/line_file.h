#pragma once
// A text file a run appends lines to (the trace file, the statement log). It is opened on the
// first line, never blocking and only when it is a regular file, as the file service opens
// files: a named pipe without a reader, a folder or a device gives one line on standard error
// and the run goes on without the file. Each line is written whole or not at all; lines that
// are lost (a full disk) are counted and said in one line when the file is closed.

#include <iosfwd>
#include <string>
#include <string_view>

namespace koru2 {

// A text made to stay on one line of such a file: a backslash, a line feed, a carriage return
// and a tab become \\, \n, \r and \t, so that a statement log line always reads "label TAB
// statement" and the statement can be read back.
std::string escape_log_text(std::string_view text);

class LineFile {
 public:
  // `what` names the file in messages ("trace file"); an empty path: no file.
  LineFile(std::string what, std::string path, std::ostream& err);
  ~LineFile();
  LineFile(const LineFile&) = delete;
  LineFile& operator=(const LineFile&) = delete;

  // Appends `line` and a line feed; 0, or a file error code when the line was lost.
  int append(std::string_view line);
  // Closes the file; says how many lines were lost, if any. The next line opens it again.
  void close();

 private:
  bool open();

  std::string what_, path_;
  std::ostream& err_;
  int fd_ = -1;
  bool refused_ = false;  // could not be opened: the run goes on without it
  long lost_ = 0;
  int lost_errno_ = 0;
};

}  // namespace koru2

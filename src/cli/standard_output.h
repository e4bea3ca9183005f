#pragma once
// `koru2 run --output -`: the letters printed to standard output, for a pipe (`| lp`). The run
// prints into a file of a private temporary folder, as the letter prints only into files; the
// program's own lines go to standard error meanwhile, and once the run has completed the file
// is copied to standard output and removed.

#include <string>

namespace koru2::cli {

class StandardOutput {
 public:
  StandardOutput() = default;
  ~StandardOutput();
  StandardOutput(const StandardOutput&) = delete;
  StandardOutput& operator=(const StandardOutput&) = delete;

  // Makes the temporary print file's folder and points standard output at standard error.
  // `extension` names the file (".pdf", ".ps"). False with one line in `error`.
  bool begin(const std::string& extension, std::string& error);
  // The print file the run is to write.
  const std::string& print_file() const { return file_; }
  // Puts standard output back; when the run completed (`status` 0), copies the print file to
  // it. Returns the program's exit status: `status`, or 1 when the copy failed.
  int finish(int status);

 private:
  std::string folder_, file_;
  int saved_stdout_ = -1;
};

}  // namespace koru2::cli

#pragma once
// What a run really delivered, as the host learns it from the results of its file service and
// its print service: the exported page files that were written, whether the index file was
// written whole, and each step that failed. The letter module reports none of this itself.

#include <memory>
#include <string>
#include <vector>

#include "platform/files/file_service.h"

namespace koru2 {

struct ExportResult {
  int attempted = 0;                 // copies the export tried to make
  std::vector<std::string> written;  // exported page files written (Windows-1252 names that outlast the run)
  std::string index;                 // the index file's name (Windows-1252, outlasting the run)
  bool index_started = false;        // the index file was created by this run
  bool index_written = false;        // and written whole
  std::vector<std::string> failures; // one line each (UTF-8)
  std::vector<std::size_t> copy_failures;  // which of them are page files that were not written
  bool locked_out = false;           // another run held the index's name past the wait
};

// The host's file service: the real one, with each export step's result kept for the host.
// The module uses it for its page export only, so every copy is an exported page.
class DeliveryFileService final : public FileService, public PageExport {
 public:
  explicit DeliveryFileService(std::unique_ptr<FileService> real);

  // Starts a run's record; `prefix` is the export prefix as the module holds it (DVC:TMPFILE
  // without trailing blanks), which names the index file. A prefix that is a short name of the
  // run's own (gone when the run ends) stands for `lasting` (Windows-1252): the index names the
  // pages by it, and the record keeps their names by it.
  void begin(std::string_view prefix, std::string_view lasting = {});
  const ExportResult& result() const { return result_; }
  // Removes what this run's export wrote: after an interrupted run an export is half done.
  void remove_written();

  bool exists(std::string_view name) override;
  bool open(std::string_view name, ShareMode mode) override;
  std::int64_t size() override;
  void close() override;
  bool copy(std::string_view from, std::string_view to) override;
  bool copy_unchanging(std::string_view from, std::string_view to) override;
  bool remove(std::string_view name) override;
  bool create(std::string_view name) override;
  bool append_line(std::string_view line) override;
  int last_error() const override;
  bool lock_name(std::string_view name) override;
  void unlock_name() override { real_->unlock_name(); }
  Outcome export_page(std::string_view from, std::string_view to) override;
  bool append_lines(const std::vector<std::string>& lines) override;
  Outcome export_held_page(std::string_view from, const std::string& bytes, std::string_view to) override;
  bool exports_held_pages() const override { return fast_ != nullptr && fast_->exports_held_pages(); }

 private:
  bool copied(bool ok, std::string_view to);
  bool is_index(std::string_view name) const;
  // The name by the lasting prefix, for a name that begins with the run's short prefix.
  std::string lasting(std::string_view name) const;
  enum class IndexStep { Open, Create, Write };
  void index_failed(IndexStep step);

  std::unique_ptr<FileService> real_;
  PageExport* fast_;  // the real service's own export steps, when it has them
  std::string index_;
  std::string prefix_, lasting_;
  std::string open_;
  bool index_open_ = false;
  bool index_whole_ = false;
  ExportResult result_;
};

// The file service's error code in words, for error lines.
std::string file_error_words(int code);

}  // namespace koru2

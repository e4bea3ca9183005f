// The host's record of what a run's page export really wrote.
#include "apphost/delivery.h"

#include <fmt/format.h>

#include "platform/files/stop_request.h"
#include "platform/text/cp1252.h"
#include "platform/text/fixed_text.h"
#include "platform/voice/voice.h"

namespace koru2 {

std::string file_error_words(int code) {
  switch (code) {
    case kFileOk: return _("no error");
    case kFileNotFound: return _("no such file or folder");
    case kFileAccessDenied: return _("access denied (or not a regular file)");
    case kFileInUse: return _("the file is in use");
    case kFileExists: return _("something of that name is there and is not replaced");
    case kFileWriteFault: return _("write error (the disk may be full)");
    case kFileBadName: return _("not a valid file name");
    // A code with no words of its own still shows its number, so 99 reads "error 99".
    default: return _f("error {}", code);
  }
}

// The cast works on real_, not on the moved-from parameter, and so relies on real_ being declared
// before fast_ in the class. fast_ owns nothing and is null when the real service does not
// implement PageExport.
DeliveryFileService::DeliveryFileService(std::unique_ptr<FileService> real)
    : real_(std::move(real)), fast_(dynamic_cast<PageExport*>(real_.get())) {}

// Two names are kept for the index: index_ is the one the run uses, result_.index the one
// reported. With prefix "T1  " and lasting "out/july" they are "T1.wsy" and "out/july.wsy";
// without a lasting name both are "T1.wsy".
void DeliveryFileService::begin(std::string_view prefix, std::string_view lasting) {
  result_ = {};
  prefix_ = rtrim(prefix);
  lasting_ = lasting.empty() ? prefix_ : std::string(lasting);
  index_ = prefix_ + ".wsy";
  result_.index = lasting_ + ".wsy";
  index_open_ = false;
  index_whole_ = false;
}

bool DeliveryFileService::is_index(std::string_view name) const { return rtrim(name) == index_; }

// Swaps the run's prefix for the lasting one and keeps the rest: with "T1" and "out/july", "T1-2"
// becomes "out/july-2". It serves file names and index lines alike; text that does not begin with
// the prefix comes back unchanged.
std::string DeliveryFileService::lasting(std::string_view name) const {
  if (lasting_ == prefix_ || !name.starts_with(prefix_)) return std::string(name);
  return lasting_ + std::string(name.substr(prefix_.size()));
}

// Reads the real service's last error, so it has to be called before another file operation can
// replace that code.
void DeliveryFileService::index_failed(IndexStep step) {
  const std::string name = cp1252_to_utf8(result_.index), why = file_error_words(real_->last_error());
  result_.failures.push_back(step == IndexStep::Open     ? _f("export: cannot open the index file {}: {}", name, why)
                             : step == IndexStep::Create ? _f("export: cannot create the index file {}: {}", name, why)
                                                         : _f("export: cannot write the index file {}: {}", name, why));
}

bool DeliveryFileService::copied(bool ok, std::string_view to) {
  ++result_.attempted;
  if (ok) {
    result_.written.push_back(lasting(rtrim(to)));
  } else {
    // Taken before the line is added, so size() is the position the new line gets: with two
    // failures already listed, 2 is stored.
    result_.copy_failures.push_back(result_.failures.size());
    result_.failures.push_back(_f("export: cannot write the page file {}: {}", cp1252_to_utf8(rtrim(to)),
                                  file_error_words(real_->last_error())));
  }
  return ok;
}

bool DeliveryFileService::exists(std::string_view name) { return real_->exists(name); }

// Closing first settles the record of an index still open. Only ReadWriteDenyWrite counts as
// writing the index; opened in another mode, it is neither tracked nor reported on failure.
bool DeliveryFileService::open(std::string_view name, ShareMode mode) {
  close();
  const bool ok = real_->open(name, mode);
  if (is_index(name) && mode == ShareMode::ReadWriteDenyWrite) {
    if (ok) {
      index_open_ = true;
      index_whole_ = true;
    } else {
      index_failed(IndexStep::Open);
    }
  }
  return ok;
}

std::int64_t DeliveryFileService::size() { return real_->size(); }

void DeliveryFileService::close() {
  // The index counts as written whole only here, once it is closed with no failed append behind
  // it. Clearing index_open_ makes a second close leave the record alone.
  if (index_open_ && index_whole_) result_.index_written = true;
  index_open_ = false;
  real_->close();
}

// A run asked to stop writes no more of its export.
bool DeliveryFileService::copy(std::string_view from, std::string_view to) {
  throw_if_stop_requested();
  return copied(real_->copy(from, to), to);
}

bool DeliveryFileService::copy_unchanging(std::string_view from, std::string_view to) {
  throw_if_stop_requested();
  return copied(real_->copy_unchanging(from, to), to);
}

PageExport::Outcome DeliveryFileService::export_page(std::string_view from, std::string_view to) {
  close();
  throw_if_stop_requested();
  // The fallback runs on real_ rather than on this object, so its work does not pass through
  // copy() and the page is recorded once, below. A skipped page is not counted as an attempt.
  const Outcome outcome = fast_ ? fast_->export_page(from, to) : export_page_by_steps(*real_, from, to);
  if (outcome != Outcome::Skipped) copied(outcome == Outcome::Copied, to);
  return outcome;
}

PageExport::Outcome DeliveryFileService::export_held_page(std::string_view from, const std::string& bytes,
                                                          std::string_view to) {
  close();
  throw_if_stop_requested();
  if (fast_ == nullptr) return Outcome::Failed;  // offered only with the real service's steps
  const Outcome outcome = fast_->export_held_page(from, bytes, to);
  if (outcome != Outcome::Skipped) copied(outcome == Outcome::Copied, to);
  return outcome;
}

// The lines as append_line() writes them, in one write where the real service can.
bool DeliveryFileService::append_lines(const std::vector<std::string>& lines) {
  throw_if_stop_requested();
  std::vector<std::string> renamed;
  if (index_open_ && lasting_ != prefix_) {
    renamed.reserve(lines.size());
    for (const std::string& line : lines) renamed.push_back(lasting(line));
  }
  // renamed is empty when no renaming was needed, and also when lines is empty; either way lines
  // itself is the right thing to write.
  const std::vector<std::string>& written = renamed.empty() ? lines : renamed;
  bool ok = true;
  if (fast_)
    ok = fast_->append_lines(written);
  else
    for (std::size_t i = 0; ok && i < written.size(); ++i) ok = real_->append_line(written[i]);
  if (!ok && index_open_ && index_whole_) {
    // With this cleared, later failed appends add no further failure line and close() does not
    // mark the index as written.
    index_whole_ = false;
    index_failed(IndexStep::Write);
  }
  return ok;
}

bool DeliveryFileService::remove(std::string_view name) {
  const bool ok = real_->remove(name);
  if (ok && is_index(name) && result_.index_started) result_.index_written = false;
  return ok;
}

bool DeliveryFileService::create(std::string_view name) {
  throw_if_stop_requested();
  const bool ok = real_->create(name);
  if (is_index(name)) {
    if (ok) {
      // From here on remove_written() deletes the index, even if it is never opened or filled.
      result_.index_started = true;
    } else {
      index_failed(IndexStep::Create);
    }
  }
  return ok;
}

// The index's lines name the pages by names that are still there after the run.
bool DeliveryFileService::append_line(std::string_view line) {
  throw_if_stop_requested();
  const bool ok = real_->append_line(index_open_ ? lasting(line) : std::string(line));
  if (!ok && index_open_ && index_whole_) {
    index_whole_ = false;
    index_failed(IndexStep::Write);
  }
  return ok;
}

int DeliveryFileService::last_error() const { return real_->last_error(); }

bool DeliveryFileService::lock_name(std::string_view name) {
  if (real_->lock_name(name)) return true;
  throw_if_stop_requested();  // the wait was ended by a stop: the run ends
  result_.locked_out = true;
  if (const std::string holder = lock_holder(*real_); !holder.empty()) {
    // TRANSLATORS: the index file, then who holds its lock file and where
    result_.failures.push_back(_f("export: {} cannot be written: {}; nothing was exported", cp1252_to_utf8(name), holder));
  } else {
    result_.failures.push_back(
        _f("export: another run kept writing {} past the wait; nothing was exported", cp1252_to_utf8(name)));
  }
  return false;
}

// Goes straight to real_ and ignores the results of the removals. close() may set index_written,
// which is why the flag is cleared after it; attempted and failures stay as they were.
void DeliveryFileService::remove_written() {
  close();
  for (const std::string& name : result_.written) real_->remove(name);
  if (result_.index_started) real_->remove(index_);
  result_.written.clear();
  result_.index_written = false;
}

}  // namespace koru2

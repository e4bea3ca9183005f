// Export of the pages (Destination::Export): numbered byte-for-byte copies of the
// page pictures and an index file naming them. File errors are not reported: a page that
// cannot be opened or is empty is skipped, and the run goes on.
#include <fmt/format.h>

#include <string>
#include <vector>

#include "platform/files/file_service.h"
#include "platform/profile/page_progress.h"
#include "platform/profile/stage_timer.h"
#include "platform/render/page_pictures.h"
#include "platform/text/cp1252.h"
#include "run/devices.h"
#include "run/run.h"

namespace koru2 {

namespace {

constexpr std::string_view kIndexFirstLine =
    "#REPORT,AT(354,10,7781,10448),PAPER(256,8500,11000)#DETAIL,AT(10,,7771,2917)";

// The prefix, then the number as three digits with leading zeros (all digits above 999).
std::string export_name(std::string_view prefix, int number) {
  return fmt::format("{}{:03d}.wmf", prefix, number);
}

// A page the run holds without a file goes out from its bytes, any other from its file.
PageExport::Outcome export_fast(PageExport& files, std::string_view name, const std::string& to) {
  if (files.exports_held_pages()) {
    std::string bytes;
    bool found = false;
    const bool read = held_page(cp1252_to_utf8(name), bytes, found);
    if (found) return files.export_held_page(name, read ? bytes : std::string(), to);
  }
  return files.export_page(name, to);
}

}  // namespace

int export_pages(Run& run) {
  const profile::StageScope timed(profile::Stage::Export);
  FileService& asc4 = run.host.file_service();
  const std::string prefix(run.host.dvc.TMPFILE.trimmed());
  const std::string index = prefix + ".wsy";
  // Two runs exporting to one prefix at once would leave an index naming pages of both: the
  // index's name is held for the whole export.
  if (!asc4.lock_name(index)) return 0;
  struct Release {
    FileService& files;
    ~Release() { files.unlock_name(); }
  } release{asc4};
  // This program's own file services take fewer steps a page, with the same outcome.
  auto* fast = dynamic_cast<PageExport*>(&asc4);
  int count = 0;
  const std::size_t pages = run.preview_queue.size();
  for (std::size_t i = 0; i < pages; ++i) {
    Cstring<255> name = rtrim(run.preview_queue[i]);
    const std::string to = export_name(prefix, count + 1);
    const PageExport::Outcome outcome = fast ? export_fast(*fast, name.view(), to)
                                             : export_page_by_steps(asc4, name.view(), to);
    if (outcome == PageExport::Outcome::Skipped) continue;  // cannot be opened, or empty
    ++count;
    progress::page_done(progress::PageStage::Export, i + 1, pages);
  }
  if (count == 0) return 0;

  // The index is replaced by an empty file and then written line by line. An earlier index
  // that cannot be replaced stays as it was, rather than getting this run's lines appended;
  // an index that cannot be written whole is removed, so that none names only some pages.
  if (asc4.exists(index)) asc4.remove(index);
  if (!asc4.create(index)) return count;
  std::vector<std::string> lines;
  lines.reserve(static_cast<std::size_t>(count) + 1);
  lines.emplace_back(kIndexFirstLine);
  for (int k = 1; k <= count; ++k) lines.push_back(export_name(prefix, k));
  bool whole = asc4.open(index, ShareMode::ReadWriteDenyWrite);
  if (fast)
    whole = whole && fast->append_lines(lines);
  else
    for (std::size_t k = 0; whole && k < lines.size(); ++k) whole = asc4.append_line(lines[k]);
  asc4.close();
  if (!whole) asc4.remove(index);
  return count;
}

}  // namespace koru2

// Built against an installed prefix with its include folder alone on the path, after every
// public header (installed_probe.sh includes them all first): takes the address of every
// function the headers declare, and of the inline ones, so that linking against libkoru2.so
// fails on any of them the library does not export. Compiled with -fkeep-inline-functions,
// every inline function of the headers is emitted too, with what it calls.
#include <koru2/koru2.h>
#include <koru2/koru2_c.h>
#include <koru2/letters.h>

#include <cstdio>

namespace {

template <typename T>
void keep(T pointer, int& count) {
  if (pointer != nullptr) ++count;
}

}  // namespace

int main() {
  int count = 0;
  // The letter module and the host binding.
  keep(&KORU2, count);
  keep(&koru2_bind_host, count);
  keep(&koru2::bind, count);
  keep(&koru2::unbind, count);
  // The host's current printer and the real file service.
  keep(&koru2::forget_printer, count);
  keep(&koru2::printer_settings, count);
  keep(&koru2::set_printer_settings, count);
  keep(&koru2::make_posix_file_service, count);
  // The letters in one call, and its C interface.
  keep(&koru2::run_letters, count);
  keep(&koru2_version, count);
  keep(&koru2_options_new, count);
  keep(&koru2_options_free, count);
  keep(&koru2_options_set, count);
  keep(&koru2_options_set_progress, count);
  keep(&koru2_options_cancel, count);
  keep(&koru2_result_new, count);
  keep(&koru2_result_free, count);
  keep(&koru2_letters_run, count);
  keep(&koru2_result_status, count);
  keep(&koru2_result_letters, count);
  keep(&koru2_result_pages, count);
  keep(&koru2_result_summary, count);
  keep(&koru2_result_file_count, count);
  keep(&koru2_result_file, count);
  keep(&koru2_result_failure_count, count);
  keep(&koru2_result_failure, count);
  keep(&koru2_result_warning_count, count);
  keep(&koru2_result_warning, count);
  // Inline members of the headers' types.
  keep(&koru2::EmpRecord::clear, count);
  keep(&koru2::VacRecord::clear, count);
  keep(&koru2::GloqvacEntry::clear, count);
  keep(&koru2::RruRecord::clear, count);
  keep(&koru2::Queue<koru2::QclEntry>::get, count);
  keep(&koru2::Queue<koru2::GloqvacEntry>::add, count);
  keep(static_cast<bool (koru2::PrintService::*)(const std::vector<std::string>&, const koru2::PrinterSettings&,
                                                 std::string&)>(&koru2::PrintService::print),
       count);
  keep(&koru2::rtrim, count);
  std::printf("%d public functions\n", count);
  return count > 0 ? 0 : 1;
}

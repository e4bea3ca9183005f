// The reference host's print service: print to file as PDF or PostScript once per copy, write
// failures that leave nothing under the final name, and real printing through a private print
// scheduler, with a missing printer and a missing print service as one clear line each.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "apphost/printing.h"
#include "common/fixture.h"
#include "apphost/devices_support.h"
#include "platform/files/file_service.h"
#include "platform/front/printer.h"
#include "common/printing_scheduler.h"
#include "run/koru2.h"

namespace koru2::test {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Counts newline characters, so a message on one line without a final newline gives 0. The tests
// expect 0 of an error string and 1 of a run's error stream, where the line ends with its newline.
int count_lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

// Page counts of PostScript by its page comments.
int ps_pages(const std::string& ps) {
  int n = 0;
  // The colon and the space keep the document's "%%Pages:" comment out of the count.
  for (std::size_t at = ps.find("%%Page: "); at != std::string::npos; at = ps.find("%%Page: ", at + 1)) ++n;
  return n;
}

// Ground for the tests that call the print service directly and for those that make a whole run.
// Each test gets a service of its own, so nothing a print leaves in it reaches the next test.
struct Printing : LetterRunTest {
  std::vector<std::string> pages;
  std::unique_ptr<PrintService> service = make_print_service();

  void SetUp() override {
    LetterRunTest::SetUp();
    // Two pages with different texts: a test can check their order in the output, and expected
    // page counts are multiples of two.
    pages = make_pages(dir, {"primera pagina", "segunda pagina"});
  }

  // The device still matters when printing to a file: its name decides between PDF and PostScript.
  static PrinterSettings to_file(const std::string& device, const std::string& name, int copies) {
    PrinterSettings s;
    s.device = device;
    s.copies = copies;
    s.print_to_file = true;
    s.file_name = name;
    return s;
  }
};

struct FileCase {
  const char* name;
  const char* device;
  int copies;
  bool postscript;
  // Kept apart from `copies` because zero and negative copies still print one set: -2 copies give
  // 1 set, so 2 pages.
  int page_sets;  // how many times the two pages are in the output
};

// PostScript is expected whenever the device name holds that word, in any case and with other
// words around it.
const FileCase kFileCases[] = {
    {"pdf_one_copy", "PDF", 1, false, 1},
    {"pdf_three_copies", "PDF", 3, false, 3},
    {"no_copies_prints_one", "PDF", 0, false, 1},
    {"negative_copies_prints_one", "PDF", -2, false, 1},
    {"postscript_driver", "PostScript", 2, true, 2},
    {"postscript_any_case", "Generic POSTSCRIPT printer", 1, true, 1},
};

// WithParamInterface and not TestWithParam, since Printing already brings in the test base class
// and a second one would be ambiguous.
class PrintingToFile : public Printing, public ::testing::WithParamInterface<FileCase> {};

TEST_P(PrintingToFile, PlaysThePagesOncePerCopy) {
  const FileCase& c = GetParam();
  const std::string out = dir.file("salida");
  std::string error;
  // The name is handed over with three trailing blanks and read back without them, so the service
  // has to trim it.
  ASSERT_TRUE(service->print(pages, to_file(c.device, out + "   ", c.copies), error)) << error;
  EXPECT_EQ(error, "");
  const std::string bytes = read_file(out);
  if (c.postscript) {
    EXPECT_EQ(bytes.substr(0, 4), "%!PS");
    EXPECT_EQ(ps_pages(bytes), 2 * c.page_sets);
  } else {
    EXPECT_EQ(bytes.substr(0, 5), "%PDF-");
    EXPECT_EQ(pdf_pages(out), 2 * c.page_sets);
    const std::string text = pdf_text(out);
    // Carried over from page to page and from copy to copy, so each search starts after the last
    // hit. Three copies must show first, second, first, second, first, second; pages grouped by
    // number would fail.
    std::size_t at = 0;
    for (int set = 0; set < c.page_sets; ++set) {
      for (const char* page : {"primera pagina", "segunda pagina"}) {
        at = text.find(page, at);
        ASSERT_NE(at, std::string::npos) << page << " of copy " << set + 1 << "\n" << text;
        ++at;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Printing, PrintingToFile, ::testing::ValuesIn(kFileCases),
                         [](const auto& p) { return std::string(p.param.name); });

// Fails the operations of one kind on names that end as given.
struct Fault {
  FileOp op;
  std::string name_ends;
  // Static because the hook is a plain function pointer; the Fault it works for comes back through
  // `context`.
  static int hook(FileOp op, std::string_view name, void* context) {
    const auto* f = static_cast<const Fault*>(context);
    // The length is compared first: for a name shorter than the ending the subtraction would wrap
    // round and substr would throw. Matching the end only lets the test folder's path be anything.
    const bool match = op == f->op && name.size() >= f->name_ends.size() &&
                       name.substr(name.size() - f->name_ends.size()) == f->name_ends;
    return match ? kFileWriteFault : 0;
  }
};

// Installs the fault for one scope and clears it on the way out, also when an ASSERT leaves the
// test early. The hook keeps a pointer to the Fault, so the Fault must be declared before this
// object and outlive it. A null pointer installs nothing.
struct FaultHook {
  explicit FaultHook(Fault* f) {
    if (f) set_file_fault_hook(&Fault::hook, f);
  }
  ~FaultHook() { set_file_fault_hook(nullptr, nullptr); }
};

struct FailureCase {
  const char* name;
  const char* file;         // under the test folder
  bool fault;
  // Read only when `fault` is true; the other rows carry a placeholder.
  FileOp op;
  const char* error_names;  // a text the error line holds
};

const FailureCase kFailures[] = {
    {"missing_folder", "no-such-folder/cartas.pdf", false, FileOp::Write, "cartas.pdf"},
    {"write_fault", "out/cartas.pdf", true, FileOp::Write, "cartas.pdf"},
    {"rename_fault", "out/cartas.pdf", true, FileOp::Rename, "cartas.pdf"},
    {"blank_name", "", false, FileOp::Write, "no file name"},
};

class PrintingFailure : public Printing, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(PrintingFailure, LeavesNoFileAndOneErrorLine) {
  const FailureCase& c = GetParam();
  // Made for every case, also those that write elsewhere: the is_empty check at the end throws
  // when the folder does not exist.
  std::filesystem::create_directory(dir.file("out"));
  // An empty name in the table becomes three blanks here, so the case tests a blank name and not
  // an empty one.
  const std::string out = *c.file ? dir.file(c.file) : std::string("   ");
  Fault fault{c.op, "cartas.pdf"};
  FaultHook on(c.fault ? &fault : nullptr);
  std::string error;
  EXPECT_FALSE(service->print(pages, to_file("PDF", out, 2), error));
  EXPECT_THAT(error, HasSubstr(c.error_names));
  EXPECT_EQ(count_lines(error), 0) << error;
  EXPECT_FALSE(std::filesystem::exists(out));
  EXPECT_TRUE(std::filesystem::is_empty(dir.file("out")));  // no partial file either
}

INSTANTIATE_TEST_SUITE_P(Printing, PrintingFailure, ::testing::ValuesIn(kFailures),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(Printing, FailedPrintToFileInARunIsOneLineAndTheRunCompletes) {
  add_employee();
  std::filesystem::create_directory(dir.file("out"));
  const std::string out = dir.file("out/cartas.pdf");
  Fault fault{FileOp::Write, "cartas.pdf"};
  FaultHook on(&fault);
  auto h = host([&](HostConfig& c) {
    c.device.output = out;
    c.preview = PreviewAnswer::Print;
  });
  run_koru2();
  // The same response as after a run that printed well: a failed print is recorded in failures()
  // and does not change how the run ends.
  EXPECT_EQ((*h)->GLOBALRESPONSE, 1);
  ASSERT_EQ((*h)->failures().size(), 1u);
  EXPECT_THAT((*h)->failures()[0], HasSubstr("cartas.pdf"));
  EXPECT_EQ(count_lines(h->err.str()), 1) << h->err.str();
  EXPECT_FALSE(std::filesystem::exists(out));
  EXPECT_TRUE(std::filesystem::is_empty(dir.file("out")));
}

// Printing to a printer.

TEST_F(Printing, NoPrintServiceIsOneClearLine) {
  // Points the client at a loopback port picked as free, so the test does not depend on a print
  // service of the machine.
  CupsServerScope scope("127.0.0.1:" + std::to_string(free_loopback_port()));
  EXPECT_EQ(default_printer_name(), "");
  PrinterSettings s;
  s.device = "Oficina";
  std::string error;
  EXPECT_FALSE(service->print(pages, s, error));
  EXPECT_THAT(error, HasSubstr("no print service"));
  EXPECT_EQ(count_lines(error), 0) << error;
  EXPECT_TRUE(std::filesystem::is_empty(tmp));
}

// Gives each test a scheduler of its own, so job numbers start at 1 and the count of received jobs
// at 0.
struct PrintingScheduler : Printing {
  std::unique_ptr<PrivateScheduler> scheduler;
  std::unique_ptr<CupsServerScope> scope;

  void SetUp() override {
    Printing::SetUp();
    scheduler = std::make_unique<PrivateScheduler>(dir.path);
    // The skip returns from SetUp with `scope` still null. TearDown runs all the same, and
    // resetting an empty pointer does nothing.
    if (!scheduler->running()) GTEST_SKIP() << scheduler->why_not();
    scope = std::make_unique<CupsServerScope>(scheduler->server());
  }
  void TearDown() override {
    // The scope goes before the scheduler it names, so the client is not left pointing at a server
    // that has stopped.
    scope.reset();
    scheduler.reset();
    Printing::TearDown();
  }
};

TEST_F(PrintingScheduler, SendsThePagesAsOneJobWithTheCopiesAsAnOption) {
  PrinterSettings s;
  s.device = PrivateScheduler::kPrinter;
  s.copies = 3;
  std::string error;
  ASSERT_TRUE(service->print(pages, s, error)) << error;
  PrivateScheduler::Job job;
  ASSERT_TRUE(scheduler->wait_for_job(1, job));
  // Unlike print to file, which repeats the pages, the job holds them once and carries the copies
  // as an option: 3 copies, yet 2 pages below.
  EXPECT_EQ(job.info["copies"], "3");
  EXPECT_EQ(job.info["title"], "CARTAS DE VACACIONES");
  EXPECT_EQ(job.document.substr(0, 5), "%PDF-");
  const std::string pdf = dir.file("job.pdf");
  write_bytes(pdf, job.document);
  EXPECT_EQ(pdf_pages(pdf), 2);  // the printer makes the copies
  EXPECT_EQ(scheduler->jobs_received(), 1);
  EXPECT_TRUE(std::filesystem::is_empty(tmp));  // the job's own PDF is gone
}

// Copies of a job of several pages come out collated: 1, 2, 1, 2, as a clerk files letters.
TEST_F(PrintingScheduler, CopiesOfAJobComeOutCollated) {
  PrinterSettings s;
  s.device = PrivateScheduler::kPrinter;
  s.copies = 2;
  std::string error;
  ASSERT_TRUE(service->print(pages, s, error)) << error;
  PrivateScheduler::Job job;
  ASSERT_TRUE(scheduler->wait_for_job(1, job));
  EXPECT_EQ(job.info["copies"], "2");
  const std::string& options = job.info["options"];
  // The blanks added at both ends let the word match at the start or end of the options too, while
  // "nocollate" does not match.
  EXPECT_THAT(" " + options + " ", HasSubstr(" collate "));  // a true boolean
  EXPECT_THAT(options, HasSubstr("multiple-document-handling=separate-documents-collated-copies"));
  EXPECT_EQ((dynamic_cast<HostPrintService&>(*service)).receipt().waiting, "");
}

// A paused queue takes the job and holds it: the print succeeds, the receipt says the job waits
// there and why the printer is paused, and the job prints once the printer is resumed.
TEST_F(PrintingScheduler, APausedQueueHoldsTheJobAndSaysSo) {
  struct Case {
    const char* why;
    const char* says;
  };
  // Both cases use one scheduler, so their order counts: the second job is number 2. An empty
  // reason drops the parentheses from the message.
  const Case cases[] = {
      {"cambio de tóner", "printer \"koru2test\" is paused (cambio de tóner): job 1 waits in its queue"},
      {"", "printer \"koru2test\" is paused: job 2 waits in its queue"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ++n;
    ASSERT_TRUE(scheduler->pause(c.why));
    PrinterSettings s;
    s.device = PrivateScheduler::kPrinter;
    std::string error;
    ASSERT_TRUE(service->print(pages, s, error)) << error;
    const PrintReceipt& receipt = dynamic_cast<HostPrintService&>(*service).receipt();
    EXPECT_EQ(receipt.job, n);
    EXPECT_THAT(receipt.waiting, StartsWith(c.says));
    EXPECT_EQ(count_lines(receipt.waiting), 0) << receipt.waiting;
    // Only jobs that came out of the queue count here: 0 while the first is held, 1 while the
    // second is.
    EXPECT_EQ(scheduler->jobs_received(), n - 1);
    // Resuming before the wait lets the held job through, and leaves the queue empty for the next
    // case.
    ASSERT_TRUE(scheduler->resume());
    PrivateScheduler::Job job;
    ASSERT_TRUE(scheduler->wait_for_job(n, job));
  }
}

// A printer that refuses jobs: the refusal says so in the printer's own words.
TEST_F(PrintingScheduler, ARefusedJobGivesThePrintersReason) {
  ASSERT_TRUE(scheduler->reject_jobs("sin papel en la bandeja 2"));
  PrinterSettings s;
  s.device = PrivateScheduler::kPrinter;
  std::string error;
  EXPECT_FALSE(service->print(pages, s, error));
  // Only the beginning and the printer's own reason are checked; the text between them is left
  // open.
  EXPECT_THAT(error, StartsWith("printer \"koru2test\": the job was refused: "));
  EXPECT_THAT(error, HasSubstr("(the printer says: sin papel en la bandeja 2)"));
  EXPECT_EQ(count_lines(error), 0) << error;
  EXPECT_EQ(scheduler->jobs_received(), 0);
  EXPECT_TRUE(std::filesystem::is_empty(tmp));
}

TEST_F(PrintingScheduler, NoPrinterNamedPrintsOnTheDefaultPrinter) {
  EXPECT_EQ(default_printer_name(), PrivateScheduler::kPrinter);
  // Neither device nor copies is set: the job must go to the default printer and still carry "1"
  // as its copies.
  PrinterSettings s;
  std::string error;
  ASSERT_TRUE(service->print(pages, s, error)) << error;
  PrivateScheduler::Job job;
  ASSERT_TRUE(scheduler->wait_for_job(1, job));
  EXPECT_EQ(job.info["copies"], "1");
}

TEST_F(PrintingScheduler, ARunPrintsItsLettersOnThePrinter) {
  add_employee();
  auto h = host([&](HostConfig& c) {
    c.printer = PrivateScheduler::kPrinter;
    c.device.destination = "Impresora";
    c.device.copies = 2;
    c.preview = PreviewAnswer::Print;
  });
  run_koru2();
  EXPECT_EQ((*h)->GLOBALRESPONSE, 1) << h->err.str();
  EXPECT_TRUE((*h)->failures().empty()) << h->err.str();
  PrivateScheduler::Job job;
  ASSERT_TRUE(scheduler->wait_for_job(1, job));
  EXPECT_EQ(job.info["copies"], "2");
  const std::string pdf = dir.file("job.pdf");
  write_bytes(pdf, job.document);
  // The number of pages is up to the letter's layout, so only a lower bound is checked; the
  // surname below shows that the letter itself arrived.
  EXPECT_GE(pdf_pages(pdf), 1);
  EXPECT_THAT(pdf_text(pdf), HasSubstr("PEREZ"));
}

TEST_F(PrintingScheduler, APrinterThatDoesNotExistIsOneLineAndTheRunCompletes) {
  add_employee();
  auto h = host([&](HostConfig& c) {
    c.printer = "NoExiste";
    c.device.destination = "Impresora";
    c.preview = PreviewAnswer::Print;
  });
  run_koru2();
  EXPECT_EQ((*h)->GLOBALRESPONSE, 1);
  ASSERT_EQ((*h)->failures().size(), 1u);
  EXPECT_THAT((*h)->failures()[0], HasSubstr("\"NoExiste\" does not exist"));
  EXPECT_EQ(count_lines(h->err.str()), 1) << h->err.str();
  // The run must not fall back on the scheduler's default printer when the named one is missing.
  EXPECT_EQ(scheduler->jobs_received(), 0);
}

}  // namespace
}  // namespace koru2::test

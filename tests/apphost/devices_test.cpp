// Output devices through whole runs on a real database, the real report and the real renderer:
// the restore of the current printer after every kind of run, the export for "MetaFile" in any
// letter case, and print to file for "Disco". (What each destination word does to the current
// printer on its own is the letter's test, tests/letter/devices_printer_test.cpp.)
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "common/fixture.h"
#include "apphost/devices_support.h"
#include "platform/front/printer.h"
#include "run/devices.h"
#include "run/koru2.h"
#include "run/run.h"

namespace koru2::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

constexpr const char* kFirstLine =
    "#REPORT,AT(354,10,7781,10448),PAPER(256,8500,11000)#DETAIL,AT(10,,7771,2917)";

// Whole runs.
struct DevicesRun : LetterRunTest {
  std::unique_ptr<HostFixture> run(const std::function<void(HostConfig&)>& tweak) {
    auto h = host(tweak);
    run_koru2();
    return h;
  }
};

TEST_F(DevicesRun, PrinterIsRestoredAfterACompletedRun) {
  add_employee();
  const std::string out = dir.file("cartas.pdf");
  auto h = run([&](HostConfig& c) {
    c.printer = "Oficina";
    c.device.output = out;
    c.device.copies = 2;
  });
  EXPECT_EQ((*h)->GLOBALRESPONSE, 1) << h->err.str();
  const PrinterSettings s = current_printer().get();
  EXPECT_EQ(s.device, "Oficina");
  EXPECT_FALSE(s.print_to_file);
  EXPECT_EQ(s.copies, 2);
  EXPECT_EQ(s.file_name, out);
  EXPECT_FALSE(std::filesystem::exists(out));  // the preview was closed
}

TEST_F(DevicesRun, PrinterIsRestoredAfterARunWithoutLetters) {
  auto h = run([&](HostConfig& c) {
    c.printer = "Oficina";
    c.device.output = dir.file("cartas.pdf");
  });
  EXPECT_EQ((*h)->GLOBALRESPONSE, 2);
  EXPECT_EQ(current_printer().device(), "Oficina");
  EXPECT_FALSE(current_printer().get().print_to_file);
}

TEST_F(DevicesRun, OtherDestinationsKeepThePrinterTheHostChose) {
  add_employee();
  auto h = host([&](HostConfig& c) {
    c.printer = "Oficina";
    c.device.destination = "Impresora";
  });
  (*h)->dvc.SAVPRINTER = "Impresora de una corrida anterior";
  run_koru2();
  EXPECT_EQ((*h)->GLOBALRESPONSE, 1) << h->err.str();
  EXPECT_EQ(current_printer().device(), "Oficina");
  EXPECT_EQ((*h)->dvc.SAVPRINTER.str(), "Oficina");
}

class DevicesMetaFile : public DevicesRun, public ::testing::WithParamInterface<const char*> {};

TEST_P(DevicesMetaFile, ExportsInAnyLetterCase) {
  add_employee();
  const std::string prefix = dir.file("carta");
  auto h = run([&](HostConfig& c) {
    c.device.destination = GetParam();
    c.device.output = prefix;
  });
  EXPECT_EQ((*h)->GLOBALRESPONSE, 1) << h->err.str();
  EXPECT_GT(std::filesystem::file_size(prefix + "001.wmf"), 0u);
  EXPECT_TRUE(std::filesystem::exists(prefix + ".wsy"));
}

INSTANTIATE_TEST_SUITE_P(Devices, DevicesMetaFile, ::testing::Values("MetaFile", "METAFILE", "metafile"));

TEST_F(DevicesRun, DiscoInCapitalsNeitherSwitchesThePrinterNorExports) {
  add_employee();
  const std::string out = dir.file("carta");
  auto h = run([&](HostConfig& c) {
    c.printer = "Oficina";
    c.device.destination = "DISCO";
    c.device.output = out;
  });
  EXPECT_EQ((*h)->GLOBALRESPONSE, 1) << h->err.str();
  for (const std::string& name : names_in(dir.path)) EXPECT_THAT(name, Not(StartsWith("carta")));
  EXPECT_EQ(current_printer().get().file_name, "");  // never switched to print into a file
}

TEST_F(DevicesRun, MetaFileClosedPreviewKeepsTheExportsAndPrintsNothing) {
  add_employee();
  const std::string prefix = dir.file("carta");
  auto h = run([&](HostConfig& c) {
    c.printer = "Impresora que no existe";  // printing would fail and be reported
    c.device.destination = "MetaFile";
    c.device.output = prefix;
    c.preview = PreviewAnswer::Close;
  });
  EXPECT_EQ((*h)->GLOBALRESPONSE, 1);
  EXPECT_TRUE((*h)->failures().empty()) << h->err.str();
  EXPECT_EQ(h->err.str(), "");

  std::vector<std::string> copies;
  for (int k = 1; std::filesystem::exists(numbered(prefix, k)); ++k) copies.push_back(numbered(prefix, k));
  ASSERT_FALSE(copies.empty());
  std::string expected = std::string(kFirstLine) + "\r\n";
  for (const std::string& c : copies) expected += c + "\r\n";
  EXPECT_EQ(read_file(prefix + ".wsy"), expected);
  // The copies are the run's page pictures: each a placeable metafile.
  for (const std::string& c : copies) EXPECT_EQ(read_file(c).substr(0, 4), std::string("\xD7\xCD\xC6\x9A", 4));
}

TEST_F(DevicesRun, DiscoWithCopiesPrintsEveryPageOncePerCopyIntoThePdf) {
  add_employee();
  const std::string one = dir.file("una.pdf"), two = dir.file("dos.pdf");
  for (const auto& pass : {std::pair{one, 1}, std::pair{two, 2}}) {
    const std::string out = pass.first;
    const int copies = pass.second;
    auto h = run([&](HostConfig& c) {
      c.device.output = out;
      c.device.copies = copies;
      c.preview = PreviewAnswer::Print;
    });
    EXPECT_EQ((*h)->GLOBALRESPONSE, 1) << h->err.str();
    EXPECT_TRUE((*h)->failures().empty()) << h->err.str();
  }
  const int pages = pdf_pages(one);
  ASSERT_GE(pages, 1);
  EXPECT_EQ(pdf_pages(two), 2 * pages);
  const std::string text = pdf_text(two);
  EXPECT_THAT(text, HasSubstr("PEREZ"));
  EXPECT_THAT(text, HasSubstr("ANA"));
  EXPECT_EQ(names_in(tmp), std::vector<std::string>{});  // no temporary file left behind
}

TEST_F(DevicesRun, DiscoWithAPostScriptDriverWritesPostScript) {
  add_employee();
  const std::string out = dir.file("cartas.ps");
  auto h = run([&](HostConfig& c) {
    c.device.output = out;
    c.device.driver = "postscript";
    c.preview = PreviewAnswer::Print;
  });
  EXPECT_EQ((*h)->GLOBALRESPONSE, 1) << h->err.str();
  EXPECT_EQ(read_file(out).substr(0, 4), "%!PS");
}

// A host that has no progress window and no preview (its factories answer null) runs the
// letters all the same and prints the pages, as if the user had asked for it.
struct NoWindows final : Windows, PreviewFactory {
  std::vector<std::string> boxes;
  void message_box(std::string_view text, std::string_view caption, Icon) override {
    boxes.push_back(std::string(caption) + ": " + std::string(text));
  }
  StopAnswer stop_dialog(std::string_view) override { return StopAnswer::EndApplication; }
  std::unique_ptr<ProgressWindow> make_progress_window() override { return nullptr; }
  std::unique_ptr<Preview> make_preview() override { return nullptr; }
};

TEST_F(DevicesRun, AHostWithoutProgressWindowOrPreviewPrintsItsPages) {
  add_employee();
  NoWindows none;
  const std::string out = dir.file("sin-ventanas.pdf");
  auto h = run([&](HostConfig& c) {
    c.device.output = out;
    c.preview = PreviewAnswer::Close;  // not asked: there is no preview
    c.windows = &none;
    c.previews = &none;
  });
  EXPECT_EQ((*h)->GLOBALRESPONSE, 1) << h->err.str();
  EXPECT_TRUE((*h)->failures().empty()) << h->err.str();
  EXPECT_TRUE((*h)->last_run.printed);
  EXPECT_GE(pdf_pages(out), 1);
  EXPECT_EQ(none.boxes, std::vector<std::string>{});
}

}  // namespace
}  // namespace koru2::test

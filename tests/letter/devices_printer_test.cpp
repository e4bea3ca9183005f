// What each destination word does to the current printer: the printer is switched to print into
// the device's file for "Disco" only, and set back to the saved printer afterwards.
#include <gtest/gtest.h>

#include <string>

#include "common/scripted_host.h"
#include "common/temp_dir.h"
#include "platform/front/printer.h"
#include "run/devices.h"
#include "run/run.h"

namespace koru2::test {
namespace {

PrinterSettings office() {
  PrinterSettings s;
  s.device = "Oficina";
  s.copies = 1;
  s.print_to_file = false;
  s.file_name = "antes.prn";
  return s;
}

// Printer preparation and restore on their own, for each destination word.
struct Destination {
  const char* name;
  const char* word;
  bool to_file;  // the printer is switched to print into DVC:TMPFILE through DVC:GENPRINT
};

const Destination kDestinations[] = {
    {"Disco", "Disco", true},
    {"Disco_trailing_blanks", "Disco    ", true},
    {"DISCO", "DISCO", false},
    {"disco", "disco", false},
    {"leading_blank", " Disco", false},
    {"MetaFile", "MetaFile", false},
    {"printer", "Impresora", false},
    {"blank", "", false},
};

class DevicesPrinter : public ::testing::TestWithParam<Destination> {
 protected:
  void SetUp() override { bind_host(&host); }
  void TearDown() override { bind_host(nullptr); }
  TempDir dir;
  ScriptedHost host{dir.path};
};

TEST_P(DevicesPrinter, PrepareSwitchesOnlyForDiscoAndRestoreSetsTheSavedPrinterBack) {
  const Destination& d = GetParam();
  koru2::Run run(host);
  current_printer().set(office());
  DvcValues& dvc = host.dvc;
  dvc.DESTINO = d.word;
  dvc.GENPRINT = "PDF";
  dvc.TMPFILE = "salida.pdf   ";
  dvc.NCOPIAS = 3;
  dvc.SAVPRINTER = "Impresora de una corrida anterior";

  prepare_printer(run);
  PrinterSettings s = current_printer().get();
  EXPECT_EQ(s.copies, 3);  // copies for every destination
  EXPECT_EQ(dvc.SAVPRINTER.str(), "Oficina");
  if (d.to_file) {
    EXPECT_EQ(s.device, "PDF");
    EXPECT_TRUE(s.print_to_file);
    EXPECT_EQ(s.file_name, "salida.pdf");
  } else {
    EXPECT_EQ(s.device, "Oficina");
    EXPECT_FALSE(s.print_to_file);
    EXPECT_EQ(s.file_name, "antes.prn");
  }

  restore_printer(run);
  const PrinterSettings after = current_printer().get();
  EXPECT_EQ(after.device, "Oficina");
  EXPECT_FALSE(after.print_to_file);
  EXPECT_EQ(after.copies, 3);                   // not set back
  EXPECT_EQ(after.file_name, s.file_name);      // not set back
}

INSTANTIATE_TEST_SUITE_P(Devices, DevicesPrinter, ::testing::ValuesIn(kDestinations),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace koru2::test

// A refused device choice is said in the terms of whoever made it: the command line's options,
// or the device dialog's field labels.
#include <gtest/gtest.h>

#include "apphost/output_checks.h"
#include "common/matchers.h"
#include "common/temp_dir.h"

namespace koru2 {
namespace {

// One refused choice, with the start of the message it must give in each wording. Both are
// compared as prefixes, so the rest of the sentence is free.
struct FieldCase {
  const char* name;
  DeviceChoice choice;
  const char* by_options;
  const char* by_dialog;
};

TEST(ChoiceFields, ARefusalNamesTheOptionOrTheDialogsField) {
  test::TempDir dir;
  const std::string missing = dir.file("no-such-folder/cartas.pdf");
  DeviceChoice bad_folder;
  bad_folder.output = missing;
  DeviceChoice bad_word;
  bad_word.destination = "Fax";
  DeviceChoice bad_driver;
  bad_driver.driver = "Word";
  const FieldCase cases[] = {
      {"a missing folder", bad_folder, "--output ", "File "},
      {"an unknown destination", bad_word, "--destination Fax: expected", "Destination Fax: expected"},
      {"an unknown driver", bad_driver, "--driver Word: expected PDF or PostScript", "File format Word: expected PDF or PostScript"},
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool dialog : {false, true}) {
      // A fresh copy for each wording, so the second pass starts from the same choice whatever the
      // check does to its argument.
      DeviceChoice d = c.choice;
      std::string error;
      EXPECT_FALSE(check_device_choice(d, {}, error, false, dialog ? dialog_fields() : option_fields()));
      EXPECT_THAT(error, StartsWith(dialog ? c.by_dialog : c.by_options));
      // The prefix would not notice an option's name further on in the sentence, so the dialog's
      // message is searched whole for the options' double dash.
      if (dialog) {
        EXPECT_THAT(error, Not(HasSubstr("--")));
      }
    }
  }
}

}  // namespace
}  // namespace koru2

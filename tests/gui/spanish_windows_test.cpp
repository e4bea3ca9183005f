// The windows in the clerk's language: under a Spanish locale the device dialog, the preview
// and the stop dialog say what they said before their words came from the catalogue.
#include "common/locales.h"
#include "common/matchers.h"
#include "run_support.h"

namespace koru2::test {
namespace {

// The run's environment for Spanish messages, with the locale made when the system lacks it.
Environment spanish() {
  Environment env = {{"LC_ALL", "es_ES.UTF-8"}, {"LANGUAGE", ""}};
  const auto made = locale_env("es_ES.UTF-8");
  if (!made) {
    ADD_FAILURE() << "the locale es_ES.UTF-8 cannot be made (Debian locales, localedef)";
    return env;
  }
  for (const std::string& setting : *made) {
    const std::size_t equals = setting.find('=');
    env[setting.substr(0, equals)] = setting.substr(equals + 1);
  }
  return env;
}

TEST(GuiSpanishTest, TheDialogThePreviewAndTheBoxesSpeakSpanish) {
  KORU2_NEED_DISPLAY();
  GuiRun run;
  const Desktop& desktop = run.desktop();
  run.start({}, spanish());
  const std::string dialog = desktop.find_window("^Dispositivo de salida$");
  ASSERT_FALSE(dialog.empty()) << run.err();
  ASSERT_FALSE(desktop.settled(dialog).empty());
  EXPECT_TRUE(desktop.key(dialog, "alt+v"));  // "Archi_vo:"
  EXPECT_TRUE(desktop.key(dialog, "alt+a"));  // "_Aceptar"
  const std::string preview = desktop.find_window("^Vista previa - Página 1 de 3$");
  ASSERT_FALSE(preview.empty()) << run.err();
  ASSERT_FALSE(desktop.settled(preview).empty());
  EXPECT_TRUE(desktop.key(preview, "End"));
  EXPECT_EQ(desktop.find_window("^Vista previa - Página 3 de 3$"), preview) << desktop.title(preview);
  EXPECT_TRUE(desktop.key(preview, "Escape"));
  EXPECT_EQ(run.finish(), 0) << run.err();
  EXPECT_THAT(run.out(), HasSubstr("koru2: 3 cartas, 3 páginas"));
}

TEST(GuiSpanishTest, TheStopDialogsButtonsAreSpanish) {
  KORU2_NEED_DISPLAY();
  GuiRun run;
  const Desktop& desktop = run.desktop();
  run.start({"--filter", "NO SUCH CONDITION"}, spanish());
  const std::string dialog = desktop.find_window("^Dispositivo de salida$");
  ASSERT_FALSE(dialog.empty()) << run.err();
  ASSERT_FALSE(desktop.settled(dialog).empty());
  EXPECT_TRUE(desktop.key(dialog, "Return"));
  const std::string stop = desktop.find_window("^koru2$");
  ASSERT_FALSE(stop.empty()) << run.err();
  ASSERT_FALSE(desktop.settled(stop).empty());
  EXPECT_TRUE(desktop.key(stop, "alt+t"));  // "_Terminar la aplicación"
  EXPECT_EQ(run.finish(), 4) << run.err();
}

}  // namespace
}  // namespace koru2::test

// The letter's named settings, read once per run through the host, and the selection mode and
// system-parameter row taken at the start of the letter loop.
#include <charconv>
#include <string>

#include "content/content.h"
#include "run/run.h"

namespace koru2 {

namespace {

// How many characters a destination keeps.
template <class Field>
constexpr std::size_t kept() {
  // Only the branch that matches is compiled for a given Field, so a field type needs just one of
  // the two members. One that has both is measured by its capacity.
  if constexpr (requires { Field::capacity; })
    return Field::capacity;
  else
    return Field::width;
}

using Setting = LetterSetting;

constexpr Setting kLogo{"RPT:Logo", 0, "Imagen", "Alfanumerica", "", kept<decltype(LocState::LOGO)>()};
constexpr Setting kIgnoreType{"KORU2:IgnorarTNM", 0, "Ignorar Filtro Tipo de Nomina", "Alfanumerica", "S", 0};
constexpr Setting kApprover{"KORU2:firmaVoBo", 1, "Cargo en la firma Formato Vac", "Alfanumerica",
                            "VoBo Director Relaciones Industriales", kept<decltype(LocState::FIRMAVOBO)>()};
// The byte \xED is an accented i in Windows-1252. A hex escape runs on over every hex digit that
// follows, and it ends here only because n is not one.
constexpr Setting kCity{"KORU2:CIUDAD", 0, "Ciudad de Origen", "Alfanumerica", "Medell\xEDn,",
                        kept<decltype(LocState::CIUDAD)>()};
constexpr Setting kSalaryCaption{"KORU2:TSALARIO", 0, "Titulo del Salario", "Alfanumerica",
                                 "Salario Mensual :", kept<decltype(LocState::TSALARIO)>()};
constexpr Setting kVacationConcept{"KORU2:CpotVac", 0, "Concepto de Vacaciones", "Alfanumerica", "",
                                   kept<decltype(LocState::CPTVAC)>()};
constexpr Setting kDebug{"KORU:Debug", 0, "Visualizar", "Numerica", "0", 0};
constexpr Setting kReceiptText{"KORU2:TextoRC", 0, "Texto Recibi conforme", "Alfanumerica", "Recibi Conforme",
                               kept<decltype(Koru2State::TEXTORC)>()};

constexpr Setting kLanguage{"KORU2:Idioma", 0, "Idioma de las cartas", "Alfanumerica", "es-CO",
                             kept<decltype(Koru2State::IDIOMA)>()};

// Lookups by key see only what is listed here, while the readers below use the constants directly.
// A new setting therefore needs both an entry here and a read of its own.
constexpr Setting kAll[] = {kLogo,  kIgnoreType,  kApprover, kCity, kSalaryCaption, kVacationConcept,
                            kDebug, kReceiptText, kLanguage};

std::string read(Run& run, const Setting& s) {
  return run.host.LEERVSV(s.key, s.switch_byte, s.caption, s.type_word, s.default_value);
}

// A "Numerica" answer as a whole number: its leading integer (after blanks), 0 when none.
long long whole_number(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  // std::from_chars takes a minus sign but not a plus, so "+5" would otherwise come out as 0.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  long long value = 0;
  // The result code is not needed: without digits, or on overflow, value keeps its 0. Text after
  // the number is ignored, so "12abc" gives 12.
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

}  // namespace

std::span<const LetterSetting> letter_settings() { return kAll; }

// The key must match exactly, case included. The pointer refers to the constant table, so it stays
// valid and is not to be freed; an unknown key gives nullptr.
const LetterSetting* find_letter_setting(std::string_view key) {
  for (const LetterSetting& s : kAll) {
    if (s.key == key) return &s;
  }
  return nullptr;
}

// Kept apart from read_letter_settings, which leaves LOGO alone. This value holds until
// set_division_data finds a division with a logo of its own.
void read_logo_setting(Run& run) { run.loc().LOGO = read(run, kLogo); }

void read_letter_settings(Run& run) {
  LocState& loc = run.loc();
  const std::string_view mode = run.host.glo.STRING.view();
  // Only the first character counts: "12" selects mode "1" in vacation_row_qualifies. An empty
  // string becomes one blank, which selects by the other rule.
  loc.MODO = mode.empty() ? std::string_view(" ") : mode.substr(0, 1);

  loc.IGNORAR_TNM = read(run, kIgnoreType);
  loc.FIRMAVOBO = read(run, kApprover);
  loc.CIUDAD = read(run, kCity);
  loc.TSALARIO = read(run, kSalaryCaption);
  loc.CPTVAC = read(run, kVacationConcept);
  // Only the low eight bits are kept, so 256 becomes 0 and leaves the trace off, while 257 becomes
  // 1 and turns it on.
  loc.DEBUG = static_cast<Byte>(whole_number(read(run, kDebug)) & 0xFF);
  run.state.koru2.TEXTORC = read(run, kReceiptText);
  run.state.koru2.IDIOMA = read(run, kLanguage);

  run.SQL_VSY = "SELECT * FROM VSY";
  hand_statement(run, FileId::VSY, run.SQL_VSY.view());
  // Dropping the answer does not drop a request to end: next_row throws EndApplication for that
  // one.
  next_row(run.host.file(FileId::VSY));  // the answer is not examined
}

}  // namespace koru2

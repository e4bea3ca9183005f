#pragma once
// The program's own voice: every message for the user (errors, warnings, the run's summary, the
// windows' titles, buttons and checks, the help) is written in English in the code and reaches
// the user in the language of their locale through the message catalogue "koru2" (GNU gettext;
// po/ holds one catalogue per language). The letter's own texts are the document and never go
// through it, nor do the messages of SQLite, libpq or the system, which a translated sentence
// frames as they are.
//
//   _("text")                    the text in the user's language (a const char*, UTF-8)
//   N_("text")                   marks a text of a table for the catalogue; say it with _(t)
//   _f("cannot open {}: {}", a, b)               a translated sentence with fmt fields
//   _n("{} letter", "{} letters", n, n)          the plural form for n, with fmt fields
//
// Keep a sentence whole in one message and let its fields carry names and numbers; never glue
// translated pieces into a sentence, since another language orders them otherwise. The
// catalogue's texts are UTF-8: a message that goes where the letter's Windows-1252 text goes
// (a message box of the letter's windows) is converted there like any other UTF-8 text.

#include <fmt/format.h>

#include <string>

namespace koru2::voice {

// The catalogue's translation of `msgid` in the user's language, or `msgid` itself.
const char* text(const char* msgid);
// The translation of the singular or plural form for `n`.
const char* plural(const char* one, const char* many, unsigned long n);

// The folder the catalogues are read from (LANG/LC_MESSAGES/koru2.mo below it): the share/locale
// beside the program or library that holds this code, as installed or in a build folder.
std::string catalogue_folder();

// The translated sentence with its fields. A translation whose fields do not fit the arguments
// (a slip of the catalogue) falls back to the English sentence rather than failing the message.
template <class... Args>
std::string format(const char* msgid, const Args&... args) {
  const char* said = text(msgid);
  try {
    return fmt::vformat(said, fmt::make_format_args(args...));
  } catch (const fmt::format_error&) {
    return fmt::vformat(msgid, fmt::make_format_args(args...));
  }
}

template <class... Args>
std::string format_n(const char* one, const char* many, unsigned long n, const Args&... args) {
  const char* said = plural(one, many, n);
  try {
    return fmt::vformat(said, fmt::make_format_args(args...));
  } catch (const fmt::format_error&) {
    return fmt::vformat(n == 1 ? one : many, fmt::make_format_args(args...));
  }
}

}  // namespace koru2::voice

// The marks xgettext looks for (po/CMakeLists.txt passes them as its keywords).
#define _(msgid) ::koru2::voice::text(msgid)
#define N_(msgid) msgid
#define _f(...) ::koru2::voice::format(__VA_ARGS__)
#define _n(...) ::koru2::voice::format_n(__VA_ARGS__)

// The one translation unit that compiles toml++ (header-only, without exceptions).
#define TOML_HEADER_ONLY 1
#define TOML_EXCEPTIONS 0
#define TOML_ENABLE_FORMATTERS 0
#include <toml++/toml.h>

#include <fmt/format.h>

#include <algorithm>

#include "cli/shown_text.h"
#include "cli/toml_document.h"
#include "platform/voice/voice.h"

namespace koru2::cli {

namespace {

TomlPlace place_of(const toml::source_region& r) { return {r.begin.line, r.begin.column}; }

// The names a message gives the types (translated where it is said).
const char* type_name(toml::node_type t) {
  switch (t) {
    case toml::node_type::table: return N_("a table");
    case toml::node_type::array: return N_("an array");
    case toml::node_type::string: return N_("a string");
    case toml::node_type::integer: return N_("an integer");
    case toml::node_type::floating_point: return N_("a float");
    case toml::node_type::boolean: return N_("a boolean");
    case toml::node_type::date: return N_("a date");
    case toml::node_type::time: return N_("a time");
    case toml::node_type::date_time: return N_("a date-time");
    default: return N_("nothing");
  }
}

TomlValue value_of(const toml::node& node) {
  TomlValue v;
  v.type = type_name(node.type());
  v.place = place_of(node.source());
  if (const auto* s = node.as_string()) {
    v.kind = TomlValue::Kind::String;
    v.text = s->get();
  } else if (const auto* i = node.as_integer()) {
    v.kind = TomlValue::Kind::Integer;
    v.text = std::to_string(i->get());
  } else if (const auto* b = node.as_boolean()) {
    v.kind = TomlValue::Kind::Boolean;
    v.text = b->get() ? "true" : "false";
  } else if (const auto* d = node.as_date()) {
    v.kind = TomlValue::Kind::Date;
    const toml::date& day = d->get();
    v.text = fmt::format("{:04}-{:02}-{:02}", day.year, day.month, day.day);
  } else if (const auto* a = node.as_array()) {
    v.kind = TomlValue::Kind::Array;
    for (const toml::node& item : *a) v.items.push_back(value_of(item));
  }
  return v;
}

// toml++ 3.3 asks whether a character outside ASCII is whitespace wherever TOML allows no such
// character (between keys and values, in a value it cannot read, after a backslash in a
// multi-line string), and for many of them that test reaches a point the library marks
// unreachable: undefined behaviour. So the parser first reads the text with each such character
// replaced by U+E000, for which the test is sound: a text it refuses is refused with that
// reading's place and reason. A text it reads has those characters only inside strings and
// comments, where the parser is safe with them, but after a backslash in a multi-line string:
// that one place is looked for here.
constexpr std::string_view kStandIn = "\xEE\x80\x80";  // U+E000

std::string with_stand_ins(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  char32_t cp = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t start = at;
    if (next_code_point(text, at, cp) && cp >= 0x80) out += kStandIn;
    else out.append(text.substr(start, at - start));
  }
  return out;
}

// The character at a place of the text (line and column from 1, counted in code points).
std::string character_at(std::string_view text, TomlPlace p) {
  std::uint32_t line = 1, column = 1;
  char32_t cp = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t start = at;
    next_code_point(text, at, cp);
    if (line == p.line && column == p.column) return std::string(text.substr(start, at - start));
    if (text[start] == '\n') line += 1, column = 1;
    else column += 1;
  }
  return {};
}

bool refuse_outside_strings(std::string_view text, TomlPlace& place, std::string& error) {
  enum class In { Structure, Comment, Basic, MultiBasic, Literal, MultiLiteral } in = In::Structure;
  std::uint32_t line = 1, column = 1;
  bool after_backslash = false, trimming = false;  // in a multi-line basic string
  auto at = [&](std::size_t i, std::string_view s) { return text.substr(i, s.size()) == s; };
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    std::size_t step = 1;
    if (b >= 0x80) {
      step = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 1;
      const bool unsafe = in == In::Structure || (in == In::MultiBasic && (after_backslash || trimming));
      if (unsafe) {
        place = {line, column};
        error = in == In::Structure ? _("a character outside ASCII where only keys, values, spaces and comments may stand")
                                    : _("a character outside ASCII after a backslash in a multi-line string");
        return true;
      }
    } else if (in == In::Structure) {
      if (b == '#') in = In::Comment;
      else if (at(i, "\"\"\"")) in = In::MultiBasic, step = 3;
      else if (b == '"') in = In::Basic;
      else if (at(i, "'''")) in = In::MultiLiteral, step = 3;
      else if (b == '\'') in = In::Literal;
    } else if (in == In::Comment) {
      if (b == '\n') in = In::Structure;
    } else if (in == In::Basic) {
      if (b == '\\') step = i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0x80 ? 2 : 1;
      else if (b == '"' || b == '\n') in = In::Structure;
    } else if (in == In::Literal) {
      if (b == '\'' || b == '\n') in = In::Structure;
    } else if (in == In::MultiLiteral) {
      if (at(i, "'''")) {
        step = 3;
        while (step < 5 && at(i + step, "'")) ++step;
        in = In::Structure;
      }
    } else {  // a multi-line basic string
      const bool blank = b == ' ' || b == '\t' || b == '\n' || b == '\r';
      if (after_backslash) {
        after_backslash = false;
        trimming = blank;
      } else if (trimming && blank) {
      } else if (b == '\\') {
        trimming = false;
        after_backslash = true;
      } else if (at(i, "\"\"\"")) {
        trimming = false;
        step = 3;
        while (step < 5 && at(i + step, "\"")) ++step;
        in = In::Structure;
      } else {
        trimming = false;
      }
    }
    if (b >= 0x80) {
      column += 1;
    } else {
      for (std::size_t k = 0; k < step && i + k < text.size(); ++k) {
        if (text[i + k] == '\n') line += 1, column = 1;
        else column += 1;
      }
    }
    i += step;
  }
  return false;
}

bool before(const TomlPlace& a, const TomlPlace& b) {
  return a.line != b.line ? a.line < b.line : a.column < b.column;
}

}  // namespace

TomlDocument parse_toml(std::string_view text) {
  TomlDocument doc;
  {
    const std::string stand_ins = with_stand_ins(text);
    toml::parse_result first = toml::parse(stand_ins);
    if (!first) {
      doc.error_place = place_of(first.error().source());
      doc.error = std::string(first.error().description());
      // A stand-in the reason quotes is the file's own character.
      if (const auto at = doc.error.find(kStandIn); at != std::string::npos)
        doc.error.replace(at, kStandIn.size(), character_at(text, doc.error_place));
      return doc;
    }
  }
  if (refuse_outside_strings(text, doc.error_place, doc.error)) return doc;
  toml::parse_result parsed = toml::parse(text);
  if (!parsed) {
    doc.error_place = place_of(parsed.error().source());
    doc.error = std::string(parsed.error().description());
    return doc;
  }
  doc.ok = true;
  for (auto&& [key, node] : parsed.table()) {
    doc.entries.push_back({std::string(key.str()), value_of(node), place_of(key.source())});
  }
  std::sort(doc.entries.begin(), doc.entries.end(),
            [](const TomlEntry& a, const TomlEntry& b) { return before(a.place, b.place); });
  return doc;
}

std::string toml_basic_string(std::string_view value) {
  std::string out = "\"";
  for (const char c : value) {
    const auto b = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        if (b < 0x20 || b == 0x7F) out += fmt::format("\\u{:04X}", b);
        else out += c;
    }
  }
  return out + "\"";
}

}  // namespace koru2::cli

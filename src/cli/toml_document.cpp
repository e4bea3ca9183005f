// The one translation unit that compiles toml++ (header-only, without exceptions).
#define TOML_HEADER_ONLY 1
#define TOML_EXCEPTIONS 0
#define TOML_ENABLE_FORMATTERS 0
#include <toml++/toml.h>

#include <fmt/format.h>

#include <algorithm>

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

bool before(const TomlPlace& a, const TomlPlace& b) {
  return a.line != b.line ? a.line < b.line : a.column < b.column;
}

}  // namespace

TomlDocument parse_toml(std::string_view text) {
  TomlDocument doc;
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

#include <string>
#include <string_view>

#include "apphost/pg_layer_p.h"
#include "platform/text/ascii.h"

namespace koru2::pg {

namespace {

bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool word_start(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}
bool word_char(char c) { return word_start(c) || (c >= '0' && c <= '9') || c == '$'; }
bool operator_char(char c) { return std::string_view("~!@#^&|`?+-*/%<>=").find(c) != std::string_view::npos; }

// The tokens after which a string literal stands for a value of an expression, so that a
// parameter in its place is read the same way.
bool value_follows(std::string_view word) {
  for (std::string_view k : {"AND", "OR", "NOT", "BETWEEN", "WHEN", "THEN", "ELSE", "LIKE", "ILIKE", "IN", "SELECT"}) {
    if (same_ascii_letters(word, k)) return true;
  }
  return false;
}

// The first words of a query.
bool begins_query(std::string_view word) {
  for (std::string_view k : {"SELECT", "WITH", "VALUES", "TABLE"}) {
    if (same_ascii_letters(word, k)) return true;
  }
  return false;
}

enum class Token { None, Word, Operator, Comma, Open, String, Other };

constexpr std::size_t kUnsure = std::string_view::npos;

// The scan of one statement, token by token. Each step reads the token at `i` into the shaped
// text and moves past it, or answers false when the scan is not sure of the text.
struct Scan {
  Scan(std::string_view text, UserShape& out) : sql(text), shape(out) {}

  std::string_view sql;
  UserShape& shape;
  std::size_t i = 0;
  Token last = Token::None;
  std::string_view last_word;

  bool at(std::size_t k, char c) const { return k < sql.size() && sql[k] == c; }
  bool comment_at(std::size_t k) const {
    return (sql[k] == '-' && at(k + 1, '-')) || (sql[k] == '/' && at(k + 1, '*'));
  }
  // Copies the text up to `end` as it stands.
  void keep(std::size_t end) {
    shape.text.append(sql.substr(i, end - i));
    i = end;
  }

  bool comment();
  bool token(bool opens);
  bool quoted_name();
  bool literal();
  std::size_t literal_end(bool escapes, std::string& value) const;
  bool word(bool opens);
  std::size_t run_end(bool with_point) const;
  void operator_token();
  void one_char();
};

// A comment at `i`: to the line's end, or nested /* */; kept as it stands.
bool Scan::comment() {
  std::size_t end = i + 2;
  if (sql[i] == '-') {
    for (; end < sql.size() && sql[end] != '\n' && sql[end] != '\r'; ++end)
      if (sql[end] == '\0') return false;
    keep(end);
    return true;
  }
  for (int depth = 1; depth > 0;) {
    if (end + 1 >= sql.size() || sql[end] == '\0') return false;
    if (sql[end] == '/' && sql[end + 1] == '*') {
      ++depth;
      end += 2;
    } else if (sql[end] == '*' && sql[end + 1] == '/') {
      --depth;
      end += 2;
    } else {
      ++end;
    }
  }
  keep(end);
  return true;
}

// The token at `i`; `opens` for the statement's first.
bool Scan::token(bool opens) {
  const char c = sql[i];
  if (c == '"') return !opens && quoted_name();
  if (c == '\'') return !opens && literal();
  if (word_start(c)) return word(opens);
  if (opens && c != '(') return false;
  if (operator_char(c)) {
    operator_token();
  } else if (c >= '0' && c <= '9') {  // a number, with its fraction, exponent or other digits
    const std::size_t end = run_end(true);
    if (end == kUnsure) return false;
    keep(end);
    last = Token::Other;
  } else {
    one_char();
  }
  return true;
}

bool Scan::quoted_name() {
  std::size_t end = i + 1;
  for (;;) {
    end = sql.find('"', end);
    if (end == std::string_view::npos) return false;
    if (!at(end + 1, '"')) break;
    end += 2;
  }
  keep(end + 1);
  last = Token::Other;
  return true;
}

bool Scan::literal() {
  if (last == Token::String) return false;
  const bool glued = i > 0 && (word_char(sql[i - 1]) || sql[i - 1] == '&');
  const bool escapes = glued && (sql[i - 1] == 'e' || sql[i - 1] == 'E') && (i < 2 || !word_char(sql[i - 2]));
  std::string value;
  const std::size_t end = literal_end(escapes, value);
  if (end == kUnsure) return false;
  const bool as_value = !glued && (last == Token::Operator || last == Token::Comma || last == Token::Open ||
                                   (last == Token::Word && value_follows(last_word)));
  if (as_value) {
    shape.values.push_back(std::move(value));
    shape.text += '$';
    shape.text += std::to_string(shape.values.size());
    i = end + 1;
  } else {
    keep(end + 1);
  }
  last = Token::String;
  return true;
}

// Where the literal opening at `i` closes, its value (quotes undoubled) in `value`.
std::size_t Scan::literal_end(bool escapes, std::string& value) const {
  std::size_t end = i + 1;
  for (;;) {
    if (end >= sql.size() || sql[end] == '\0') return kUnsure;
    if (escapes && sql[end] == '\\') {
      end += 2;
    } else if (sql[end] != '\'') {
      value += sql[end++];
    } else if (at(end + 1, '\'')) {
      value += '\'';
      end += 2;
    } else {
      return end;
    }
  }
}

bool Scan::word(bool opens) {
  const std::size_t end = run_end(false);
  if (end == kUnsure) return false;
  const std::string_view w = sql.substr(i, end - i);
  if (opens && !begins_query(w)) return false;
  keep(end);
  last = Token::Word;
  last_word = w;
  return true;
}

// The end of the word or number at `i` (a number's run takes points too).
std::size_t Scan::run_end(bool with_point) const {
  std::size_t end = i + 1;
  for (; end < sql.size() && (word_char(sql[end]) || (with_point && sql[end] == '.')); ++end)
    if (sql[end] == '$') return kUnsure;
  return end;
}

void Scan::operator_token() {
  std::size_t end = i + 1;
  // An operator ends where a comment begins.
  while (end < sql.size() && operator_char(sql[end]) && !comment_at(end)) ++end;
  keep(end);
  last = Token::Operator;
}

void Scan::one_char() {
  const char c = sql[i];
  keep(i + 1);
  last = c == ',' ? Token::Comma : c == '(' ? Token::Open : Token::Other;
}

}  // namespace

// Reads the text as the server's scanner does with standard_conforming_strings on: comments
// (`--` to the line's end, `/* */` nested), quoted names ("" doubled), string literals ('' doubled;
// after a one-letter E prefix, backslash escapes too), words, operators. A plain literal ('...'
// glued to no word, no `&` before it) becomes the next parameter where the token before it is an
// operator, a comma, an opening parenthesis or one of the words of value_follows(); every other
// literal (E'', U&'', B'', X'', N'', DATE '...', a literal after any other word) stays, as do
// numbers (ORDER BY 1 names a column, a parameter would not). Anything the scan is not sure of
// leaves the text unshaped: a `$` outside quotes (parameters, dollar quoting, names with `$`),
// a zero byte, an unterminated quote or comment, two literals in a row (the server joins
// literals split across lines), a first word that does not begin a query.
bool user_shape(std::string_view sql, UserShape& shape) {
  shape.text.clear();
  shape.values.clear();
  shape.text.reserve(sql.size() + 8);
  Scan scan{sql, shape};
  bool first = true;
  while (scan.i < sql.size()) {
    const char c = sql[scan.i];
    if (c == '\0' || c == '$') return false;
    if (space(c)) {
      scan.keep(scan.i + 1);
    } else if (scan.comment_at(scan.i)) {
      if (!scan.comment()) return false;
    } else {
      if (!scan.token(first)) return false;
      first = false;
    }
  }
  return !shape.values.empty();
}

}  // namespace koru2::pg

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

enum class Token { None, Word, Operator, Comma, Open, String, Other };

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
  const std::size_t n = sql.size();
  std::size_t i = 0;
  Token last = Token::None;
  std::string_view last_word;
  bool first = true;
  while (i < n) {
    const char c = sql[i];
    if (c == '\0' || c == '$') return false;
    if (space(c)) {
      shape.text += c;
      ++i;
      continue;
    }
    if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
      std::size_t end = i + 2;
      while (end < n && sql[end] != '\n' && sql[end] != '\r') {
        if (sql[end] == '\0') return false;
        ++end;
      }
      shape.text.append(sql.substr(i, end - i));
      i = end;
      continue;
    }
    if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
      std::size_t end = i + 2;
      int depth = 1;
      while (depth > 0) {
        if (end + 1 >= n) return false;
        if (sql[end] == '\0') return false;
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
      shape.text.append(sql.substr(i, end - i));
      i = end;
      continue;
    }
    const bool opens = first;
    first = false;
    if (c == '"') {
      std::size_t end = i + 1;
      for (;;) {
        end = sql.find('"', end);
        if (end == std::string_view::npos) return false;
        if (end + 1 < n && sql[end + 1] == '"') {
          end += 2;
          continue;
        }
        break;
      }
      if (opens) return false;
      shape.text.append(sql.substr(i, end + 1 - i));
      i = end + 1;
      last = Token::Other;
      continue;
    }
    if (c == '\'') {
      if (opens || last == Token::String) return false;
      const bool glued = i > 0 && (word_char(sql[i - 1]) || sql[i - 1] == '&');
      const bool escapes = glued && (sql[i - 1] == 'e' || sql[i - 1] == 'E') && (i < 2 || !word_char(sql[i - 2]));
      std::string value;
      std::size_t end = i + 1;
      for (;;) {
        if (end >= n || sql[end] == '\0') return false;
        if (escapes && sql[end] == '\\') {
          end += 2;
          continue;
        }
        if (sql[end] == '\'') {
          if (end + 1 < n && sql[end + 1] == '\'') {
            value += '\'';
            end += 2;
            continue;
          }
          break;
        }
        value += sql[end++];
      }
      const bool as_value = !glued && (last == Token::Operator || last == Token::Comma || last == Token::Open ||
                                       (last == Token::Word && value_follows(last_word)));
      if (as_value) {
        shape.values.push_back(std::move(value));
        shape.text += '$';
        shape.text += std::to_string(shape.values.size());
      } else {
        shape.text.append(sql.substr(i, end + 1 - i));
      }
      i = end + 1;
      last = Token::String;
      continue;
    }
    if (word_start(c)) {
      std::size_t end = i + 1;
      while (end < n && word_char(sql[end])) {
        if (sql[end] == '$') return false;
        ++end;
      }
      const std::string_view word = sql.substr(i, end - i);
      if (opens && !same_ascii_letters(word, "SELECT") && !same_ascii_letters(word, "WITH") && !same_ascii_letters(word, "VALUES") &&
          !same_ascii_letters(word, "TABLE")) {
        return false;
      }
      shape.text.append(word);
      i = end;
      last = Token::Word;
      last_word = word;
      continue;
    }
    if (opens && c != '(') return false;
    if (operator_char(c)) {
      std::size_t end = i + 1;
      // An operator ends where a comment begins.
      while (end < n && operator_char(sql[end]) && !(sql[end] == '-' && end + 1 < n && sql[end + 1] == '-') &&
             !(sql[end] == '/' && end + 1 < n && sql[end + 1] == '*')) {
        ++end;
      }
      shape.text.append(sql.substr(i, end - i));
      i = end;
      last = Token::Operator;
      continue;
    }
    if (c >= '0' && c <= '9') {  // a number, with its fraction, exponent or other digits
      std::size_t end = i + 1;
      while (end < n && (word_char(sql[end]) || sql[end] == '.')) {
        if (sql[end] == '$') return false;
        ++end;
      }
      shape.text.append(sql.substr(i, end - i));
      i = end;
      last = Token::Other;
      continue;
    }
    shape.text += c;
    ++i;
    last = c == ',' ? Token::Comma : c == '(' ? Token::Open : Token::Other;
  }
  return !shape.values.empty();
}

}  // namespace koru2::pg

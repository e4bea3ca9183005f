/*
 * Splits a SQL text into tokens and uses their positions either to append tie-breaking sort terms
 * or to insert text casts. Both rewrites run the same scan first and hand back the input when it
 * gives up, so a caller gets a usable statement without checking for failure. Edits are made by
 * offset on the original text, which is otherwise copied byte for byte. Nothing is kept between
 * calls. SqlFile::statement applies the ordering rewrite before it prepares a statement.
 */
#include "apphost/sql_rewrite.h"

#include <vector>

#include "platform/text/ascii.h"

namespace koru2 {

namespace {

enum class Kind { Word, String, Name, Number, Open, Close, Comma, Semicolon, Comment, Other };

// Half-open offsets into the scanned text, so a token means something only beside that same text.
// Blanks make no token, but comments do, so a comment between two keywords breaks the patterns
// matched below.
struct Token {
  Kind kind;
  std::size_t begin, end;
  int depth;  // of parentheses around it
};

bool word_start(char c) {
  // Bytes from 0x80 up count as letters, which keeps a multi-byte UTF-8 letter inside one word.
  // Without the cast they would be negative where char is signed.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}
bool word_char(char c) { return word_start(c) || (c >= '0' && c <= '9'); }


// The text's tokens; false for a text the scan is not sure of: a `$` (parameters, dollar
// quoting), a backslash outside a plain literal, a zero byte, an unterminated quote or comment,
// parentheses that do not match.
bool scan(std::string_view s, std::vector<Token>& out) {
  const std::size_t n = s.size();
  std::size_t i = 0;
  int depth = 0;
  while (i < n) {
    const char c = s[i];
    const std::size_t begin = i;
    if (c == '\0' || c == '$' || c == '\\') return false;
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
      ++i;
      continue;
    }
    if (c == '-' && i + 1 < n && s[i + 1] == '-') {
      while (i < n && s[i] != '\n') ++i;
      out.push_back({Kind::Comment, begin, i, depth});
      continue;
    }
    if (c == '/' && i + 1 < n && s[i + 1] == '*') {
      int nested = 0;
      do {
        if (i + 1 < n && s[i] == '/' && s[i + 1] == '*') {
          ++nested;
          i += 2;
        } else if (i + 1 < n && s[i] == '*' && s[i + 1] == '/') {
          --nested;
          i += 2;
        } else if (i < n) {
          ++i;
        } else {
          return false;
        }
      } while (nested > 0);
      out.push_back({Kind::Comment, begin, i, depth});
      continue;
    }
    if (c == '\'' || c == '"' || c == '`' || c == '[') {
      // A literal glued to a word (E'...', X'...') may hold escapes: not read.
      if (c == '\'' && !out.empty() && out.back().end == begin && out.back().kind == Kind::Word) return false;
      const char close = c == '[' ? ']' : c;
      ++i;
      for (;;) {
        if (i >= n) return false;
        if (s[i] == '\0') return false;
        if (s[i] == close) {
          // A doubled quote stands for one quote inside the text: 'it''s' is a single token.
          // Brackets have no such escape here.
          if (close != ']' && i + 1 < n && s[i + 1] == close) {
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        ++i;
      }
      out.push_back({c == '\'' ? Kind::String : Kind::Name, begin, i, depth});
      continue;
    }
    if (word_start(c)) {
      while (i < n && word_char(s[i])) ++i;
      out.push_back({Kind::Word, begin, i, depth});
      continue;
    }
    if (c >= '0' && c <= '9') {
      while (i < n && (word_char(s[i]) || s[i] == '.')) ++i;
      out.push_back({Kind::Number, begin, i, depth});
      continue;
    }
    ++i;
    if (c == '(') {
      // The opening parenthesis records the depth outside it, and the closing one does too because
      // it decrements first: in "(a)" the depths are 0, 1, 0.
      out.push_back({Kind::Open, begin, i, depth++});
    } else if (c == ')') {
      // Checked at once, since ")(" would otherwise end at a balanced depth of 0.
      if (--depth < 0) return false;
      out.push_back({Kind::Close, begin, i, depth});
    } else if (c == ',') {
      out.push_back({Kind::Comma, begin, i, depth});
    } else if (c == ';') {
      out.push_back({Kind::Semicolon, begin, i, depth});
    } else {
      out.push_back({Kind::Other, begin, i, depth});
    }
  }
  return depth == 0;
}

// Only bare words match, so a quoted "order" is not taken for the keyword.
bool is_word(std::string_view s, const Token& t, std::string_view upper) {
  return t.kind == Kind::Word && same_ascii_letters(s.substr(t.begin, t.end - t.begin), upper);
}

}  // namespace

std::string with_whole_order(std::string_view sql, const RecordDesc& desc) {
  std::vector<Token> tokens;
  if (!scan(sql, tokens) || tokens.size() < 6) return std::string(sql);
  // SELECT * FROM <table>, the table alone (a join or an alias may name its columns otherwise).
  if (!is_word(sql, tokens[0], "SELECT") || tokens[1].kind != Kind::Other || sql[tokens[1].begin] != '*' ||
      !is_word(sql, tokens[2], "FROM") || !is_word(sql, tokens[3], desc.label))
    return std::string(sql);
  if (tokens.size() > 4 && !is_word(sql, tokens[4], "WHERE") && !is_word(sql, tokens[4], "ORDER"))
    return std::string(sql);
  // The last top-level ORDER BY, with nothing after it but its own terms.
  std::size_t order = 0;
  // An ORDER BY inside parentheses, as in a subquery or a window, has a depth above 0 and is
  // passed over. The search starts at 4, which leaves 0 free to mean none was found.
  for (std::size_t k = 4; k + 1 < tokens.size(); ++k) {
    if (tokens[k].depth == 0 && is_word(sql, tokens[k], "ORDER") && is_word(sql, tokens[k + 1], "BY")) order = k;
  }
  if (order == 0) return std::string(sql);
  for (std::size_t k = order + 2; k < tokens.size(); ++k) {
    const Token& t = tokens[k];
    // Terms appended after a line comment would become part of it, and after a semicolon they
    // would fall outside the statement.
    if (t.kind == Kind::Comment || t.kind == Kind::Semicolon) return std::string(sql);
    if (t.depth != 0 || t.kind != Kind::Word) continue;
    // New terms go at the very end, so a later clause would swallow them: "ORDER BY X LIMIT 5"
    // would become "LIMIT 5,EMP.K".
    for (std::string_view stop : {"LIMIT", "OFFSET", "FETCH", "FOR", "UNION", "INTERSECT", "EXCEPT", "WINDOW"})
      if (is_word(sql, t, stop)) return std::string(sql);
  }
  std::string out(sql.substr(0, tokens.back().end));
  if (!desc.key.empty()) {
    // With key column K, "SELECT * FROM EMP ORDER BY X" ends in "ORDER BY X,EMP.K". A key column
    // already among the terms is repeated without changing the order.
    for (std::string_view k : desc.key) out += ',' + std::string(desc.label) + '.' + std::string(k);
  } else {
    // Rows that still tie after every column are equal in all of them, so their order makes no
    // difference.
    for (const FieldDesc& f : desc.fields) {
      out += ',' + std::string(desc.label) + '.' + std::string(f.name);
      if (f.type == FieldType::Date) out += " NULLS FIRST";
    }
  }
  out += sql.substr(tokens.back().end);
  return out;
}

std::string like_without_padding(std::string_view sql) {
  std::vector<Token> tokens;
  if (!scan(sql, tokens)) return std::string(sql);
  std::vector<std::size_t> at;  // where "::text" goes: after the operand before a LIKE
  for (std::size_t k = 1; k < tokens.size(); ++k) {
    if (!is_word(sql, tokens[k], "LIKE") && !is_word(sql, tokens[k], "ILIKE")) continue;
    std::size_t before = k - 1;
    if (is_word(sql, tokens[before], "NOT")) {
      // A leading NOT has no operand before it, and decrementing 0 would wrap around.
      if (before == 0) continue;
      --before;
    }
    const Token& operand = tokens[before];
    if (before > 0 && is_word(sql, tokens[before - 1], "COLLATE")) continue;  // x COLLATE "C" LIKE
    // A column, a literal, a number, a parenthesised expression or a call: the cast binds to it.
    const bool keyword = operand.kind == Kind::Word &&
                         (is_word(sql, operand, "NOT") || is_word(sql, operand, "AND") || is_word(sql, operand, "OR") ||
                          is_word(sql, operand, "WHERE") || is_word(sql, operand, "WHEN") || is_word(sql, operand, "ON"));
    if (keyword || (operand.kind != Kind::Word && operand.kind != Kind::Name && operand.kind != Kind::String &&
                    operand.kind != Kind::Number && operand.kind != Kind::Close))
      continue;
    // For "a NOT LIKE 'x%'" the operand is a, giving "a::text NOT LIKE 'x%'". After a call the
    // cast follows the closing parenthesis.
    at.push_back(operand.end);
  }
  if (at.empty()) return std::string(sql);
  std::string out;
  out.reserve(sql.size() + 6 * at.size());
  std::size_t from = 0;
  // The offsets were collected in ascending order and refer to the original text, so one forward
  // pass places every cast without adjusting for those already inserted.
  for (std::size_t p : at) {
    out += sql.substr(from, p - from);
    out += "::text";
    from = p;
  }
  out += sql.substr(from);
  return out;
}

}  // namespace koru2

/*
 * Searches Windows-1252 titles without regard to case or accents, and maps pages to letters. Title
 * and query are both folded before a substring test, and the hits come out as ascending indices.
 * Stepping through the hits relies on that order for its binary searches.
 */
#include "gui/letter_search.h"

#include <algorithm>

#include "platform/text/cp1252.h"

namespace koru2::gui {

namespace {

// The letter without its accent for the Windows-1252 characters 0xC0 to 0xFF, in small letters.
constexpr char kBase[64 + 1] =
    "aaaaaaaceeeeiiii"  // C0-CF
    "dnooooo*ouuuuyts"  // D0-DF
    "aaaaaaaceeeeiiii"  // E0-EF
    "dnooooo/ouuuuyty";  // F0-FF

}  // namespace

std::string folded(std::string_view cp1252) {
  std::string out;
  out.reserve(cp1252.size());
  for (const char ch : cp1252) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 'A' && c <= 'Z')
      out += static_cast<char>(c - 'A' + 'a');
    else if (c >= 0xC0)
      out += kBase[c - 0xC0];
    else if (c == 0x8A || c == 0x9A)  // Š š
      out += 's';
    else if (c == 0x8E || c == 0x9E)  // Ž ž
      out += 'z';
    else
      out += static_cast<char>(c);
  }
  return out;
}

std::vector<int> letters_matching(const std::vector<std::string>& titles, std::string_view query) {
  std::vector<int> hits;
  const std::string wanted = folded(utf8_to_cp1252(query));
  // An empty needle would be found in every title, so a query that is empty or only spaces gets no
  // hits.
  if (wanted.find_first_not_of(' ') == std::string::npos) return hits;
  for (std::size_t i = 0; i < titles.size(); ++i) {
    if (folded(titles[i]).find(wanted) != std::string::npos) hits.push_back(static_cast<int>(i));
  }
  return hits;
}

int letter_of_page(const std::vector<int>& first_pages, int page) {
  // With first pages 0, 3, 7 and page 4, the bound stands at index 2, so the answer is 1.
  const auto after = std::upper_bound(first_pages.begin(), first_pages.end(), page);
  return static_cast<int>(after - first_pages.begin()) - 1;
}

int next_hit(const std::vector<int>& hits, int current, bool forward) {
  if (hits.empty()) return -1;
  if (forward) {
    // The current letter need not be a hit itself; with hits 2 and 5, going forward from 5 wraps
    // to 2.
    const auto it = std::upper_bound(hits.begin(), hits.end(), current);
    return it == hits.end() ? hits.front() : *it;
  }
  const auto it = std::lower_bound(hits.begin(), hits.end(), current);
  return it == hits.begin() ? hits.back() : *(it - 1);
}

}  // namespace koru2::gui

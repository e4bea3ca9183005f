#pragma once
// Finding a letter in the preview: the letters' titles (the employee's name and code, as the
// PDF's bookmarks have them) compared without letter case or accents, and the letter a page
// belongs to.

#include <string>
#include <string_view>
#include <vector>

namespace koru2::gui {

// A Windows-1252 text in small letters without accents ("Muñoz Pérez" -> "munoz perez").
std::string folded(std::string_view cp1252);

// The letters whose title holds `query` (UTF-8), in order; indices into `titles`
// (Windows-1252).
std::vector<int> letters_matching(const std::vector<std::string>& titles, std::string_view query);

// The letter that page `page` belongs to: the last whose first page is not after it; -1 when
// the page comes before every letter. `first_pages` ascending.
int letter_of_page(const std::vector<int>& first_pages, int page);

// The next hit after `current` (or the previous one before it) among `hits`, going round.
int next_hit(const std::vector<int>& hits, int current, bool forward);

}  // namespace koru2::gui

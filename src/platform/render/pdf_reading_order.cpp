// A page's kept texts in reading order, tagged: lines as paragraphs, blocks of rows as tables.

#include <algorithm>

#include "platform/render/pdf_page.h"

namespace koru2::render::pdf {

// True when something drawn after a text covers part of it.
bool PdfPage::covered() const {
  constexpr double kTouch = 0.25;  // boxes that only touch do not cover each other
  for (const DrawnBox& d : drawn_)
    for (std::size_t i = 0; i < d.texts_before && i < runs_.size(); ++i) {
      const TextRun& r = runs_[i];
      if (d.x0 < r.x1 - kTouch && r.x0 + kTouch < d.x1 && d.y0 < r.y1 - kTouch && r.y0 + kTouch < d.y1)
        return true;
    }
  return false;
}

// The kept texts grouped into lines (lines_, ranges of order_), the lines from the top, each
// from the left.
void PdfPage::group_lines() {
  order_.resize(runs_.size());
  for (std::size_t i = 0; i < order_.size(); ++i) order_[i] = i;
  // Ties keep the records' order (the index breaks them): the same page, the same order.
  std::sort(order_.begin(), order_.end(), [&](std::size_t a, std::size_t b) {
    return runs_[a].baseline != runs_[b].baseline ? runs_[a].baseline > runs_[b].baseline : a < b;
  });
  // A text is on the line whose first text's baseline is less than half the taller one's
  // height away (captions side by side sit a few points apart).
  lines_.clear();
  std::size_t first = 0;
  while (first < order_.size()) {
    const TextRun& head = runs_[order_[first]];
    std::size_t end = first + 1;
    while (end < order_.size()) {
      const TextRun& r = runs_[order_[end]];
      if (head.baseline - r.baseline > std::max(head.height, r.height) / 2) break;
      ++end;
    }
    std::sort(order_.begin() + static_cast<std::ptrdiff_t>(first), order_.begin() + static_cast<std::ptrdiff_t>(end),
              [&](std::size_t a, std::size_t b) {
                return runs_[a].x0 != runs_[b].x0 ? runs_[a].x0 < runs_[b].x0 : a < b;
              });
    lines_.push_back({first, end});
    first = end;
  }
}

// Whether line `l` holds only rules.
bool PdfPage::rule_line(std::size_t l) const {
  for (std::size_t k = lines_[l].first; k < lines_[l].second; ++k)
    if (!runs_[order_[k]].rule) return false;
  return true;
}

// Line `l` as one paragraph (or an artifact when it holds only rules).
void PdfPage::emit_line(std::size_t l) {
  bool in_text = true;
  for (std::size_t k = lines_[l].first; k < lines_[l].second; ++k)
    if (runs_[order_[k]].isolated) in_text = false;
  begin_marked(rule_line(l) ? nullptr : "P", -1, in_text);
  for (std::size_t k = lines_[l].first; k < lines_[l].second; ++k) emit(runs_[order_[k]], k > lines_[l].first);
  end_marked(in_text);
}

// The `rows` lines from `l` as a table: its first lines without figures header rows.
void PdfPage::emit_table(std::size_t l, std::size_t rows) {
  const int table = static_cast<int>(nodes_.size());
  nodes_.push_back({"Table", -1, -1});
  bool header = true;
  for (std::size_t r = l; r < l + rows; ++r) {
    bool figures = false;
    for (std::size_t k = lines_[r].first; k < lines_[r].second; ++k) figures |= runs_[order_[k]].figures;
    header = header && !figures;
    const int tr = static_cast<int>(nodes_.size());
    nodes_.push_back({"TR", -1, table});
    for (std::size_t k = lines_[r].first; k < lines_[r].second; ++k) {
      const bool in_text = !runs_[order_[k]].isolated;
      begin_marked(header ? "TH" : "TD", tr, in_text);
      emit(runs_[order_[k]], k > lines_[r].first);
      end_marked(in_text);
    }
  }
}

// The lines, tagged line by line: three or more rows of three or more texts make a table.
void PdfPage::emit_in_reading_order() {
  group_lines();
  auto row = [&](std::size_t l) { return !rule_line(l) && lines_[l].second - lines_[l].first >= 3; };
  for (std::size_t l = 0; l < lines_.size();) {
    std::size_t rows = 0;
    while (l + rows < lines_.size() && row(l + rows)) ++rows;
    if (rows < 3) {
      emit_line(l);
      ++l;
      continue;
    }
    emit_table(l, rows);
    l += rows;
  }
}

}  // namespace koru2::render::pdf

// The structure tree: elements packed into object streams as pages come, the document
// element and the root at the end.

#include "platform/render/pdf_structure.h"

#include <algorithm>

#include "platform/render/pdf_numbers.h"

namespace koru2::render::pdf {

// Writes a tagged PDF's structure tree as pages arrive. The root's and the document element's
// numbers are reserved at once, so that sections and pages can name a parent that is written only
// at the end. Each added page has its nodes linked, written and entered in the parent tree, while
// the numbers of top-level elements gather in the section's or the document's list. Pages go in by
// order, and write() comes last because it puts out the gathered lists.
PdfStructure::PdfStructure(PdfFile& file, const PrintDocument& doc) : file_(file), doc_(doc) {
  struct_root_ = file_.reserve();
  document_elem_ = file_.reserve();
}

void PdfStructure::begin_section(std::string_view title) {
  // Closing the open section first files its number and empties its list of children; otherwise
  // the new section would inherit them.
  end_section();
  section_ = file_.reserve();
  section_title_ = title;
}

void PdfStructure::link_children(const std::vector<TagNode>& nodes, int first) {
  std::vector<int>& top = section_ ? section_kids_ : document_kids_;
  const std::size_t n = nodes.size();
  // Children form a chain by index, with −1 as its end. With parents −1, 0, 0 and `first` 20, the
  // top list gets 20, first_kid_[0] is 1 and next_kid_[1] is 2, so element 20 lists 21 and 22.
  first_kid_.assign(n, -1);
  next_kid_.assign(n, -1);
  last_kid_.assign(n, -1);
  for (std::size_t i = 0; i < n; ++i) {
    const int up = nodes[i].parent;
    if (up < 0) {
      top.push_back(first + static_cast<int>(i));
      continue;
    }
    const auto u = static_cast<std::size_t>(up);
    if (last_kid_[u] < 0)
      first_kid_[u] = static_cast<int>(i);
    else
      next_kid_[static_cast<std::size_t>(last_kid_[u])] = static_cast<int>(i);
    last_kid_[u] = static_cast<int>(i);
  }
}

void PdfStructure::write_element(const TagNode& t, std::size_t i, int first, int parent, int page_object) {
  std::string& o = file_.begin_packed(first + static_cast<int>(i));
  o += "<</S/";
  o += t.role;
  o += "/P ";
  put_ref(o, t.parent < 0 ? parent : first + t.parent);
  if (t.mcid >= 0) {
    o += "/Pg ";
    put_ref(o, page_object);
    if (t.role[0] == 'F') {  // Figure
      o += "/Alt";
      put_text_string(o, doc_.author.empty() ? std::string_view("Logo") : std::string_view(doc_.author));
    }
    o += "/K ";
    put_int(o, t.mcid);
    // A number past the page's count still stands in the element but gets no entry in the parent
    // array.
    if (static_cast<std::size_t>(t.mcid) < marked_.size())
      marked_[static_cast<std::size_t>(t.mcid)] = first + static_cast<int>(i);
  } else {
    o += "/K[";
    for (int k = first_kid_[i]; k >= 0; k = next_kid_[static_cast<std::size_t>(k)]) {
      if (k != first_kid_[i]) o += ' ';
      put_ref(o, first + k);
    }
    o += ']';
  }
  o += ">>";
  file_.end_packed();
}

void PdfStructure::write_parents() {
  const int parents = file_.reserve();
  std::string& o = file_.begin_packed(parents);
  o += '[';
  for (std::size_t i = 0; i < marked_.size(); ++i) {
    if (i) o += ' ';
    // 0 means that no element claimed this marked content; null holds its place, since readers
    // look entries up by position.
    if (marked_[i])
      put_ref(o, marked_[i]);
    else
      o += "null";
  }
  o += ']';
  file_.end_packed();
  // The array's position here is the page's key, so next_key() gives that key only until this
  // push.
  parent_tree_.push_back(parents);
}

void PdfStructure::add_page(int page_object, const std::vector<TagNode>& nodes, int mcids) {
  const int parent = section_ ? section_ : document_elem_;
  marked_.assign(static_cast<std::size_t>(std::max(mcids, 0)), 0);
  const std::size_t n = nodes.size();
  // The elements take consecutive numbers; each one's children are linked in order.
  const int first = n ? file_.reserve() : 0;
  for (std::size_t i = 1; i < n; ++i) file_.reserve();
  link_children(nodes, first);
  for (std::size_t i = 0; i < n; ++i) write_element(nodes[i], i, first, parent, page_object);
  // Must follow the elements, which fill marked_ as they are written.
  write_parents();
}

void PdfStructure::end_section() {
  if (!section_) return;
  std::string& o = file_.begin_packed(section_);
  o += "<</S/Sect/P ";
  put_ref(o, document_elem_);
  o += "/T";
  put_text_string(o, section_title_);
  o += "/K[";
  for (std::size_t i = 0; i < section_kids_.size(); ++i) {
    if (i) o += (i % 16) ? ' ' : '\n';
    put_ref(o, section_kids_[i]);
  }
  o += "]>>";
  file_.end_packed();
  // Filed on closing, so sections stand in the order they were begun, after pages added before
  // them.
  document_kids_.push_back(section_);
  section_ = 0;
  section_kids_.clear();
}

void PdfStructure::write() {
  end_section();
  {
    std::string& o = file_.begin(document_elem_);
    o += "<</Type/StructElem/S/Document/P ";
    put_ref(o, struct_root_);
    if (!doc_.title.empty()) {
      o += "/T";
      put_text_string(o, doc_.title);
    }
    o += "/K[";
    for (std::size_t i = 0; i < document_kids_.size(); ++i) {
      if (i) o += (i % 16) ? ' ' : '\n';
      put_ref(o, document_kids_[i]);
    }
    o += "]>>";
    file_.end();
  }
  std::string& o = file_.begin(struct_root_);
  o += "<</Type/StructTreeRoot/K ";
  put_ref(o, document_elem_);
  o += "/ParentTree<</Nums[";
  for (std::size_t i = 0; i < parent_tree_.size(); ++i) {
    if (i) o += (i % 8) ? ' ' : '\n';
    // The keys run 0, 1, 2 in page order, which meets the number tree's need for ascending keys.
    put_int(o, static_cast<long long>(i));
    o += ' ';
    put_ref(o, parent_tree_[i]);
  }
  o += "]>>/ParentTreeNextKey ";
  put_int(o, static_cast<long long>(parent_tree_.size()));
  o += ">>";
  file_.end();
}

}  // namespace koru2::render::pdf

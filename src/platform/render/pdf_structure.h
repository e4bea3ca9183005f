#pragma once
// The PDF's structure tree, which readers of tagged files (screen readers, reflow, text
// export) follow: the document, a section a letter, and each page's elements with the marked
// contents they hold; the parent tree maps a page's marked contents back to their elements.
// Private to this folder.

#include <string>
#include <string_view>
#include <vector>

#include "platform/front/printer.h"
#include "platform/render/pdf_file.h"

namespace koru2::render::pdf {

// An element of a page's part of the structure tree: its standard role, the marked content
// it holds (`mcid`, −1 for none) and the element it belongs to (an index of the page's
// elements, which come after their parent; −1 for the page's top level).
struct TagNode {
  const char* role = "P";
  int mcid = -1;
  int parent = -1;
};

class PdfStructure {
 public:
  // Takes the numbers of the tree's root and of the document element.
  PdfStructure(PdfFile& file, const PrintDocument& doc);

  int root() const { return struct_root_; }
  // The parent tree's key of the next page added.
  int next_key() const { return static_cast<int>(parent_tree_.size()); }

  // A letter begins at the next page: its section of the structure tree, titled `title`.
  void begin_section(std::string_view title);

  // The structure of the page `page_object` just added: its elements under the current
  // section (or the document), and the page's entry of the parent tree (its marked contents'
  // elements).
  void add_page(int page_object, const std::vector<TagNode>& nodes, int mcids);

  // The document element and the root, after the last page.
  void write();

 private:
  // Links each element's children in order (first_kid_, next_kid_); the top-level elements
  // go to the section or the document, numbered from `first`.
  void link_children(const std::vector<TagNode>& nodes, int first);
  void write_element(const TagNode& t, std::size_t i, int first, int parent, int page_object);
  void write_parents();
  void end_section();

  PdfFile& file_;
  const PrintDocument& doc_;
  // The structure tree: its root, the document element, the letter's section being filled
  // and the elements below each; the parent tree's array of each page; the elements of the
  // page being written, by marked content.
  int struct_root_ = 0, document_elem_ = 0, section_ = 0;
  std::string section_title_;
  std::vector<int> document_kids_, section_kids_, parent_tree_, marked_;
  std::vector<int> first_kid_, next_kid_, last_kid_;  // the page's elements' children
};

}  // namespace koru2::render::pdf

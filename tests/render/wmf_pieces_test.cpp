// A page written in pieces (the bitmaps' bits left out, to be written from where they are
// kept) puts back together into exactly the bytes of the page written whole.
#include <gtest/gtest.h>

#include <string>

#include "platform/render/page_pictures.h"
#include "render_test_support.h"
#include "sample_page.h"

namespace koru2 {
namespace {

std::string assemble(const WmfPieces& pieces) {
  std::string out;
  std::size_t from = 0;
  for (const WmfInsert& insert : pieces.inserts) {
    EXPECT_GE(insert.at, from);
    out.append(pieces.bytes, from, insert.at - from);
    out.append(insert.bytes);
    from = insert.at;
  }
  out.append(pieces.bytes, from);
  return out;
}

TEST(WmfPieces, PutBackTogetherTheyAreThePageWrittenWhole) {
  auto metrics = make_pango_metrics();
  Page page = test::sample_page(*metrics);
  // A second logo, of another size, and one that is drawn twice.
  ImageItem other;
  other.x = 6000;
  other.y = 200;
  other.width = 1500;
  other.height = 700;
  other.path = "other.png";
  other.bitmap = test::solid_bitmap(61, 33, 10, 120, 240);
  page.items.emplace_back(other);
  page.items.emplace_back(page.items.front());
  const std::string whole = write_wmf(page, *metrics);
  const WmfPieces pieces = write_wmf_pieces(page, *metrics);
  EXPECT_EQ(pieces.inserts.size(), 3u);
  EXPECT_LT(pieces.bytes.size(), whole.size());
  EXPECT_EQ(assemble(pieces), whole);
}

TEST(WmfPieces, APageWithoutImagesIsOnePiece) {
  auto metrics = make_pango_metrics();
  Page page = test::sample_page(*metrics);
  page.items.erase(page.items.begin());  // the logo
  const WmfPieces pieces = write_wmf_pieces(page, *metrics);
  EXPECT_TRUE(pieces.inserts.empty());
  EXPECT_EQ(pieces.bytes, write_wmf(page, *metrics));
}

}  // namespace
}  // namespace koru2

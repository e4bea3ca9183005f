#pragma once
// Small rewrites of the statements handed to the files, so that both databases give the same
// rows in the same order. Each reads the text as a server's scanner does (literals, quoted
// names, comments, parentheses) and leaves any text it is not sure of as it is.

#include <string>
#include <string_view>

#include "host/fields.h"

namespace koru2 {

// A statement "SELECT * FROM <table> ..." of the table `desc` whose last clause is its ORDER BY:
// the order completed with the table's key, or with every column of a table without a key
// (dates with no date first, as SQLite's empty text sorts), so that rows with equal sort keys
// come in one order whatever plan or engine runs it. Any other text comes back as it is.
std::string with_whole_order(std::string_view sql, const RecordDesc& desc);

// On the server, where a char(n) value keeps its padding for LIKE: the operand before each
// LIKE, NOT LIKE and ILIKE taken as text (`x::text LIKE p`), which drops the padding, as the
// values read from SQLite have none. Any text the scan is not sure of comes back as it is.
std::string like_without_padding(std::string_view sql);

}  // namespace koru2

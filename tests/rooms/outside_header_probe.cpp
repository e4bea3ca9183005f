// Compiled by letter_includes.cmake with the letter's own compile command, once for each outside
// library's header named in KORU2_PROBE_HEADER: each compile must fail.
#include KORU2_PROBE_HEADER

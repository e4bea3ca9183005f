#pragma once
/// @file
/// @brief The mark of what libkoru2.so exports.

/// Marks a function or class of the public headers as exported by libkoru2.so. Everything the
/// library does not mark so is hidden, and the library's version script exports nothing else.
#define KORU2_API __attribute__((visibility("default")))

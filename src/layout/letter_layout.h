#pragma once
// The vacation letter's report design: the page, the four bands printed by number (1 the
// header, 5 the letter body, -1 a concept line, 53 the totals and closing) and their controls.
// Bands and labelled controls share one numbering, 1 to 70, in declaration order.

#include <span>
#include <string_view>

#include "layout/letter_fields.h"
#include "platform/report/layout_types.h"

namespace koru2 {

// The design, built once.
const ReportLayout& letter_layout();

// The fields the design's field controls print, in declaration order: a field control's
// `field` indexes this list, and the report's bindings follow it. Some fields print twice
// (FCHSALR, F_REGRESO, FCHFINV, FCHINIV).
std::span<const LetterField> letter_fields();
// Their names, in the same order.
std::span<const std::string_view> letter_field_names();

// Numbers of the four bands.
inline constexpr int kHeaderBand = 1;
inline constexpr int kBodyBand = 5;
inline constexpr int kConceptLineBand = -1;
inline constexpr int kTotalsBand = 53;
// The logo image control of the header band.
inline constexpr int kLogoControl = 2;

}  // namespace koru2

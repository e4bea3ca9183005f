/*
 * Holds the progress window's design as compile-time constants, handed out by reference, so
 * nothing is built or freed at run time.
 */
#include "layout/progress_layout.h"

namespace koru2 {
namespace {

using K = WindowControlKind;

// Numbers must stay in step with kProgressBar to kProgressCancel in the header.
constexpr WindowControlDef kControls[] = {
    // No. label                    kind            x   y   w    h   text      centred range
    {1, "?PROGRESS:THERMOMETER", K::ProgressBar, 15, 15, 111, 12, "",       false,  0, 100},
    {2, "?PROGRESS:USERSTRING",  K::Text,        0,  3,  141, 10, "",       true,   0, 0},
    {3, "?PROGRESS:PCTTEXT",     K::Text,        0,  30, 141, 10, "",       true,   0, 0},
    {4, "?PROGRESS:CANCEL",      K::Button,      45, 42, 50,  15, "Cancel", false,  0, 0},
};

// Height 59 leaves 2 units below Cancel, which ends at 42 + 15 = 57.
constexpr WindowLayout kWindow{"P1$PROGRESSWINDOW", "Progress...", 142, 59, true, kControls};

}  // namespace

const WindowLayout& progress_layout() { return kWindow; }

}  // namespace koru2

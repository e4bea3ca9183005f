#pragma once
// The window facility as the letter sees it (the public koru2/windows.h).

#include <koru2/windows.h>

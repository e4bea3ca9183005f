#pragma once
// The print preview (the public koru2/preview.h).

#include <koru2/preview.h>

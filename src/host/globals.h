#pragma once
// The host's global values (the public koru2/globals.h).

#include <koru2/globals.h>

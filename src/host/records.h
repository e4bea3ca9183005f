#pragma once
// The host's record buffers (the public koru2/records.h) and their field tables (host/fields.h).

#include <koru2/records.h>

#include "host/fields.h"

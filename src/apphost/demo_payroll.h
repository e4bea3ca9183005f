#pragma once
// The demo's payroll: each employee's row, salary history, vacation records and the settlement
// movements of the demo fortnight (and of the one before it for the first employees).

#include <sqlite3.h>

#include <string>

#include "apphost/demo_data.h"

namespace koru2::demo {

bool write_employees(sqlite3* db, const DemoOptions& options, std::string& error);

}  // namespace koru2::demo

#pragma once
// One letter run on the calling thread, against the host bound to that thread.

namespace koru2 {
void run_koru2();
}

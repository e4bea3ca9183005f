// The exported entry points of libkoru2.so: KORU2 and the host binding. Everything else in the
// library is hidden.
#include "run/koru2.h"

extern "C" __attribute__((visibility("default"))) void KORU2(void) { koru2::run_koru2(); }

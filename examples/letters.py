#!/usr/bin/env python3
"""The demo's letters into cartas.pdf, through the C interface: letters.py [LIBKORU2 [DEMO.DB]]."""
import ctypes, sys
lib = ctypes.CDLL(sys.argv[1] if len(sys.argv) > 1 else "libkoru2.so.0")
lib.koru2_options_new.restype = lib.koru2_result_new.restype = ctypes.c_void_p
lib.koru2_version.restype = lib.koru2_result_summary.restype = ctypes.c_char_p
options, result = ctypes.c_void_p(lib.koru2_options_new()), ctypes.c_void_p(lib.koru2_result_new())
demo = {"db": sys.argv[2] if len(sys.argv) > 2 else "demo.db", "payroll-type": "Q", "payroll-class": "01",
        "year": "2024", "month": "07", "period": "1", "company-table": "CIAS", "date": "2024-07-12"}
for name, value in demo.items():
    lib.koru2_options_set(options, name.encode(), value.encode())
status = lib.koru2_letters_run(options, result)
print("koru2", lib.koru2_version().decode() + ":", lib.koru2_result_summary(result).decode())
lib.koru2_result_free(result), lib.koru2_options_free(options)
sys.exit(status)

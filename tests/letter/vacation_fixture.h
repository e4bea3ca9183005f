#pragma once
// Rows for the vacation scan's tests, and a run on a reference host over them: the employees
// are read by a plain statement of this fixture, so that the tests depend on the scan alone.

#include <fmt/format.h>

#include <memory>
#include <string>
#include <vector>

#include "common/fixture.h"
#include "content/content.h"
#include "run/progress.h"
#include "run/run.h"

namespace koru2::test {

struct EmpRow {
  std::string empleado = "";
  std::string clase_c = "";
  std::string clase_e = "";
  std::string tipo_sal = "";
};

// A vacation record; dates as ISO text, empty for a blank date.
struct VacRow {
  std::string empleado = "E1";
  int ano = 2023;
  int cns = 1;
  std::string f_sal_p = "";
  std::string f_sal_r = "";
  std::string f_reg_r = "";
  double dias_p = 0;
  double dias_t = 0;
  double dias_vac = 0;
  double dias_dinero = 0;
  std::string estado = "1";
  std::string ind_dinero = "";
  double dias_din = 0;
  std::string indiad = "";
};

inline void insert(const TestDb& db, const EmpRow& e) {
  db.exec(fmt::format("INSERT INTO EMP (EMPLEADO, CLASE_C, CLASE_E, TIPO_SAL) VALUES ({}, {}, {}, {})",
                      literal(e.empleado), literal(e.clase_c), literal(e.clase_e), literal(e.tipo_sal)));
}

inline void insert(const TestDb& db, const VacRow& v) {
  db.exec(fmt::format(
      "INSERT INTO VAC (EMPLEADO, ANO, CNS, F_SAL_P, F_SAL_R, F_REG_R, DIAS_P, DIAS_T, DIAS_VAC, "
      "DIAS_DINERO, ESTADO, IND_DINERO, DIAS_DIN, INDIAD) VALUES ({}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, "
      "{}, {}, {})",
      literal(v.empleado), v.ano, v.cns, literal(v.f_sal_p), literal(v.f_sal_r), literal(v.f_reg_r), v.dias_p, v.dias_t,
      v.dias_vac, v.dias_dinero, literal(v.estado), literal(v.ind_dinero), v.dias_din, literal(v.indiad)));
}

inline void insert_holiday(const TestDb& db, const std::string& clase, const std::string& iso) {
  db.exec(fmt::format("INSERT INTO DNH (CLASE, FECHA) VALUES ({}, {})", literal(clase), literal(iso)));
}

inline Date iso(const std::string& text) { return parse_iso_date(text); }

// A progress window that shows nothing.
class QuietProgress : public ProgressWindow {
 public:
  void open() override {}
  void set_title(std::string_view) override {}
  void set_text(int, std::string_view) override {}
  void redraw(std::uint8_t) override {}
  void close() override {}
};

// A temporary folder and database; rows are inserted first, then `open()` starts the host and
// a run on it with the vacation-handling indicator "C" and the trace switch off.
struct ScanFixture {
  TempDir dir;
  TestDb db{dir};
  std::unique_ptr<HostFixture> fixture;
  std::unique_ptr<Run> run;

  Run& open(const std::function<void(HostConfig&)>& tweak = {}) {
    fixture = std::make_unique<HostFixture>(db, dir, tweak);
    run = std::make_unique<Run>(**fixture);
    run->progress = std::make_unique<QuietProgress>();
    Host& host = run->host;
    host.glo.FECHA = host.clock().today();
    host.vsy.MANEJO_VAC = "C";
    start_progress(*run);
    return *run;
  }
  Host& host() { return run->host; }
  LocState& loc() { return run->loc(); }

  // Hands the fixture's employee statement to EMP: every employee, by code.
  void select_employees() {
    ASSERT_TRUE(hand_statement(*run, FileId::EMP, "SELECT * FROM EMP ORDER BY EMP.EMPLEADO"));
  }
  // The employees that get a letter, in order.
  std::vector<std::string> letters() {
    std::vector<std::string> out;
    for (;;) {
      next_employee(*run);
      if (loc().FIN_EMP == 1) return out;
      out.push_back(host().emp.EMPLEADO.str());
    }
  }
  std::string trace() const { return read_file(dir.file("trace.txt")); }
  const std::vector<std::string>& messages() { return (*fixture)->messages(); }
};

}  // namespace koru2::test

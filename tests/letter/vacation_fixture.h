#pragma once
// Rows for the vacation scan's tests, and a run on a scripted host over them: the employees
// are read by a plain statement of this fixture, so that the tests depend on the scan alone.

#include <fmt/format.h>

#include <memory>
#include <string>
#include <vector>

#include "letter/letter_data.h"
#include "platform/date/day_number.h"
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

inline void insert(LetterData& data, const EmpRow& e) {
  data.add(FileId::EMP, {{"EMPLEADO", e.empleado}, {"CLASE_C", e.clase_c}, {"CLASE_E", e.clase_e}, {"TIPO_SAL", e.tipo_sal}});
}

inline void insert(LetterData& data, const VacRow& v) {
  const auto number = [](double d) { return fmt::format("{}", d); };
  data.add(FileId::VAC, {{"EMPLEADO", v.empleado}, {"ANO", std::to_string(v.ano)}, {"CNS", std::to_string(v.cns)},
                         {"F_SAL_P", v.f_sal_p}, {"F_SAL_R", v.f_sal_r}, {"F_REG_R", v.f_reg_r},
                         {"DIAS_P", number(v.dias_p)}, {"DIAS_T", number(v.dias_t)}, {"DIAS_VAC", number(v.dias_vac)},
                         {"DIAS_DINERO", number(v.dias_dinero)}, {"ESTADO", v.estado}, {"IND_DINERO", v.ind_dinero},
                         {"DIAS_DIN", number(v.dias_din)}, {"INDIAD", v.indiad}});
}

inline void insert_holiday(LetterData& data, const std::string& clase, const std::string& iso) {
  data.add(FileId::DNH, {{"CLASE", clase}, {"FECHA", iso}});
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

// A temporary folder and the rows of a test; rows are given first, then `open()` starts a
// scripted host on them and a run with the vacation-handling indicator "C" and the trace switch
// off.
struct ScanFixture {
  TempDir dir;
  LetterData data;
  std::unique_ptr<ScriptedHost> scripted;
  std::unique_ptr<Run> run;

  Run& open() {
    scripted = std::make_unique<ScriptedHost>(dir.path);
    script(*scripted, data);
    run = std::make_unique<Run>(*scripted);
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
  void select_employees() { ASSERT_TRUE(hand_statement(*run, FileId::EMP, kEveryEmployee)); }
  // The employees that get a letter, in order.
  std::vector<std::string> letters() {
    std::vector<std::string> out;
    for (;;) {
      next_employee(*run);
      if (loc().FIN_EMP == 1) return out;
      out.push_back(host().emp.EMPLEADO.str());
    }
  }
  // The trace lines the run appended, each ended by a line break (UTF-8).
  std::string trace() const {
    std::string out;
    for (const std::string& line : scripted->trace()) out += cp1252_to_utf8(line) + "\n";
    return out;
  }
  const std::vector<std::string>& messages() { return scripted->messages(); }
};

}  // namespace koru2::test

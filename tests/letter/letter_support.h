#pragma once
// A letter run on a scripted host, driven routine by routine: rows are given first, then
// `open()` starts the host and a run with its report open and its pages collected.

#include <fmt/format.h>

#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "common/page_texts.h"
#include "letter/letter_data.h"
#include "content/content.h"
#include "layout/letter_layout.h"
#include "run/progress.h"
#include "run/run.h"

namespace koru2::test {

inline void set_setting(LetterData& data, const std::string& key, const std::string& value) {
  data.settings[key] = value;
}

// An employee with one vacation record that qualifies in the default mode, so that the scan
// gives them a letter.
struct Employee {
  std::string code = "E1";
  std::string surnames = "PEREZ";
  std::string names = "ANA";
  std::string ccosto;
  std::string division;
  std::string area;
  std::string estado;
};

inline void insert(LetterData& data, const Employee& e) {
  data.add(FileId::EMP, {{"EMPLEADO", e.code}, {"APELLIDOS", e.surnames}, {"NOMBRES", e.names}, {"CCOSTO", e.ccosto},
                         {"DIVISION", e.division}, {"AREA", e.area}, {"ESTADO", e.estado}});
  data.add(FileId::VAC, {{"EMPLEADO", e.code}, {"ANO", "2024"}, {"CNS", "1"}, {"F_SAL_P", "2024-03-15"},
                         {"F_SAL_R", "2024-07-01"}, {"F_REG_R", "2024-07-16"}, {"DIAS_P", "15"}, {"ESTADO", "1"}});
}

// A settlement movement of the (empty) host period, so that the employee's letter has a
// concept line and with it the totals band.
inline void insert_movement(LetterData& data, const std::string& employee, double value = 1000) {
  data.add(FileId::MLQ, {{"EMPLEADO", employee}, {"CONCEPTO", "001"}, {"VALOR", fmt::format("{}", value)}, {"TIPO_C", "1"}});
}

inline void insert_dts(LetterData& data, const std::string& table, const std::string& code,
                       const std::string& description, const std::string& company = "",
                       const std::string& tax_id = "", const std::string& logo = "") {
  data.add(FileId::DTS, {{"TABLA", table}, {"CODIGO", code}, {"DESCRIPCION", description}, {"EMPRESA", company},
                         {"NIT", tax_id}, {"LOGO", logo}});
}

// The rows of a test in a folder of its own; the system row (LetterData's) says how vacations
// are handled, without it the day counts stop each letter.
struct LetterDb {
  TempDir dir;
  LetterData data;
};

struct LetterRun : LetterDb {
  std::unique_ptr<ScriptedHost> scripted;
  std::unique_ptr<Run> run;
  PageCollector collector;

  // The host, a run with its report open, today's date in GLO:FECHA and the progress count
  // started, as the run's start leaves them for the letter routine.
  Run& open(const std::function<void(ScriptedHost&)>& tweak = {}) {
    scripted = std::make_unique<ScriptedHost>(dir.path);
    script(*scripted, data);
    if (tweak) tweak(*scripted);
    run = std::make_unique<Run>(*scripted);
    Host& h = run->host;
    h.glo.FECHA = h.clock().today();
    run->loc().EMPRESA = h.glo.EMPRESA.view();
    run->loc().NIT = h.glo.NIT.view();
    start_progress(*run);
    run->rpt().open();
    run->rpt().set_page_sink(&collector);
    return *run;
  }

  // The letter routine; false when it ended the run through the early return. A letter run
  // that returns has shown no message.
  bool letters() {
    try {
      letter_routine(*run);
    } catch (const EarlyReturn& e) {
      EXPECT_TRUE(e.restore_printer);
      return false;
    }
    run->rpt().end_page();
    EXPECT_TRUE(app().messages().empty()) << app().messages().front();
    return true;
  }

  Host& host() { return run->host; }
  ScriptedHost& app() { return *scripted; }
  LocState& loc() { return run->loc(); }
  const std::vector<Page>& pages() const { return collector.pages; }
};

}  // namespace koru2::test

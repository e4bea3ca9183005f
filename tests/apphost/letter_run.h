#pragma once
// A letter run on the reference host over a real database, driven routine by routine: rows are
// inserted first, then `open()` starts the host and a run with its report open and its pages
// collected. For what the database itself decides (the rows a statement selects, a statement
// it refuses); the letter's own tests run on a scripted host (tests/letter/letter_support.h).

#include <fmt/format.h>
#include <sqlite3.h>

#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "common/fixture.h"
#include "common/page_texts.h"
#include "content/content.h"
#include "layout/letter_layout.h"
#include "run/progress.h"
#include "run/run.h"

namespace koru2::test {

inline void set_setting(const TestDb& db, const std::string& key, const std::string& value) {
  db.exec(fmt::format("INSERT OR REPLACE INTO VSV (CLAVE, VALOR) VALUES ({}, {})", literal(key), literal(value)));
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

inline void insert(const TestDb& db, const Employee& e) {
  db.exec(fmt::format(
      "INSERT INTO EMP (EMPLEADO, APELLIDOS, NOMBRES, CCOSTO, DIVISION, AREA, ESTADO) VALUES ({}, {}, {}, {}, {}, {}, {});"
      "INSERT INTO VAC (EMPLEADO, ANO, CNS, F_SAL_P, F_SAL_R, F_REG_R, DIAS_P, ESTADO) VALUES"
      " ({}, 2024, 1, '2024-03-15', '2024-07-01', '2024-07-16', 15, '1')",
      literal(e.code), literal(e.surnames), literal(e.names), literal(e.ccosto), literal(e.division),
      literal(e.area), literal(e.estado), literal(e.code)));
}

// A settlement movement of the (empty) host period, so that the employee's letter has a
// concept line and with it the totals band.
inline void insert_movement(const TestDb& db, const std::string& employee, double value = 1000) {
  db.exec(fmt::format("INSERT INTO MLQ (EMPLEADO, CONCEPTO, VALOR, TIPO_C) VALUES ({}, '001', {}, '1')",
                      literal(employee), value));
}

inline void insert_dts(const TestDb& db, const std::string& table, const std::string& code,
                       const std::string& description, const std::string& company = "",
                       const std::string& tax_id = "", const std::string& logo = "") {
  db.exec(fmt::format("INSERT INTO DTS (TABLA, CODIGO, DESCRIPCION, EMPRESA, NIT, LOGO) VALUES ({}, {}, {}, {}, {}, {})",
                      literal(table), literal(code), literal(description), literal(company),
                      literal(tax_id), literal(logo)));
}

// The system row says how vacations are handled; without it the day counts stop each letter.
struct LetterDb {
  TempDir dir;
  TestDb db{dir};
  LetterDb() { db.exec("INSERT INTO VSY (MANEJO_VAC) VALUES ('C')"); }
};

struct LetterRun : LetterDb {
  std::unique_ptr<HostFixture> fixture;
  std::unique_ptr<Run> run;
  PageCollector collector;

  // The host, a run with its report open, today's date in GLO:FECHA and the progress count
  // started, as the run's start leaves them for the letter routine.
  Run& open(const std::function<void(HostConfig&)>& tweak = {}) {
    fixture = std::make_unique<HostFixture>(db, dir, tweak);
    run = std::make_unique<Run>(**fixture);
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
  AppHost& app() { return **fixture; }
  LocState& loc() { return run->loc(); }
  const std::vector<Page>& pages() const { return collector.pages; }
};

}  // namespace koru2::test

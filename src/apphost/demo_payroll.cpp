/*
 * Writes the demo's employees with their salary history, vacation records and payroll movements.
 * For each employee the vacation records are worked out first, and the same records then drive the
 * movements, so that the days on leave and the amounts paid agree. Random details come from
 * generators seeded with the employee's code, apart from the choice of employees, which follows
 * the demo's seed. The four row writers share one error string, and text in it ends the run over
 * the employees.
 */
#include "apphost/demo_payroll.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

#include "apphost/demo_calendar.h"
#include "apphost/demo_employees.h"
#include "apphost/demo_random.h"
#include "apphost/demo_reference.h"
#include "apphost/demo_rows.h"
#include "host/records.h"
#include "platform/date/day_number.h"

namespace koru2::demo {

namespace {

// Vacation records and settlement movements of one employee.

struct VacRow {
  // The defaults describe an open record that grants 15 days. f_sal_p is when the days were
  // earned, f_sal_r and f_reg_r the start of the leave and the day of return; a start of 0 means
  // that no leave belongs to the record.
  int ano = 0, cns = 1;
  std::int32_t f_sal_p = 0, f_sal_r = 0, f_reg_r = 0;
  double dias_p = 15, dias_vac = 0, dias_t = 0, dias_din = 0;
  std::string_view estado = "1", ind_dinero = "0", indiad = "";
  bool paid_now = false;  // settled in the demo period
};

struct MlqRow {
  // A view, so the text has to outlive the row, as the literals and the kConcepts codes used here
  // do.
  std::string_view concepto;
  double horas, valor, base;
  std::string_view estado = "";
  int periodo = 1;  // 1: the demo fortnight; 2: the previous one (second fortnight of June)
};

class EmployeeWriter {
 public:
  // The column lists fix the order in which write() and write_rows() chain their values; a column
  // added or moved here needs the same change there.
  EmployeeWriter(sqlite3* db, std::string& error)
      : emp_(db, record_desc<EmpRecord>(),
             {"EMPLEADO", "APELLIDOS", "NOMBRES", "AREA", "OFICIO", "CLASE_C", "REL_LABORAL", "REL_SINDICAL", "GRUPO",
              "SUBGRUPO", "DEPTO", "CCOSTO", "TIPO_SAL", "CLASE_E", "UBICACION", "NIVEL", "SECCION", "SUCURSAL",
              "CLASE_EMP", "DIVISION", "SUBDIVISION", "PROYECTO", "TIPO_NOM", "CLASE_NOM", "ESTADO"},
             error),
        hsl_(db, record_desc<HslRecord>(), {"EMPLEADO", "FECHA", "SALARIO"}, error),
        vac_(db, record_desc<VacRecord>(),
             {"CNSVAC", "EMPLEADO", "ANO", "CNS", "DPTO", "F_SAL_P", "F_REG_P", "DIAS_VAC", "F_SAL_R", "F_REG_R",
              "DIAS_DINERO", "DIAS_P", "DIAS_T", "ESTADO", "APELLIDO", "IND_DINERO", "DIAS_DIN", "CLASE", "F_LIQ",
              "ANOP", "MESP", "PRDP", "TIPO_NOM", "CLASE_NOM", "CCOSTO", "DIVISION", "INDIAD"},
             error),
        mlq_(db, record_desc<MlqRecord>(),
             {"CNSMLQ", "TIPO_NOM", "CLASE_NOM", "ANO", "MES", "PERIODO", "EMPLEADO", "CONCEPTO", "HORAS", "VALOR",
              "TIPO_C", "BASE", "ESTADO"},
             error) {}

  void write(const Employee& e, bool previous_period) {
    emp_.text(e.code).text(e.apellidos).text(e.nombres).text(e.area).text(e.oficio).text(e.clase)
        .text(e.rel_laboral).text(e.rel_sindical).text(e.grupo).text(e.subgrupo).text(e.depto).text(e.ccosto)
        .text(e.tipo_sal).text(e.clase).text(e.ubicacion).text(e.nivel).text(e.seccion).text(e.sucursal)
        .text(e.clase_emp).text(e.division).text(e.subdivision).text(e.proyecto).text("Q").text("01").text(e.estado);
    emp_.end_row();

    hsl_.text(e.code).date(std::max(e.hired, day_of(2023, 2, 1))).real(e.previous_salary).end_row();
    hsl_.text(e.code).date(raise_date()).real(e.salary).end_row();

    const std::vector<VacRow> rows = vacation_rows(e);
    for (const VacRow& v : rows) {
      const bool current = v.estado == "1";
      // An open record carries the demo's settlement date and period 2024/07/1; a closed one is
      // dated by the start of its leave and has a blank period.
      vac_.integer(++vac_seq_).text(e.code).integer(v.ano).integer(v.cns).text(e.depto).date(v.f_sal_p)
          .date(v.f_reg_r).real(v.dias_vac).date(v.f_sal_r).date(v.f_reg_r).real(v.dias_din).real(v.dias_p)
          .real(v.dias_t).text(v.estado).text(e.apellidos).text(v.ind_dinero).real(v.dias_din).text(e.clase)
          .date(current ? day_of(2024, 7, 12) : v.f_sal_r).text(current ? "2024" : "")
          .text(current ? "07" : "").text(current ? "1" : "").text("Q").text("01").text(e.ccosto).text(e.division)
          .text(v.indiad);
      vac_.end_row();
    }
    // An employee with a status, such as the retired one, keeps the rows above but gets no
    // movements.
    if (e.estado.empty()) write_movements(e, rows, previous_period);
  }

 private:
  // The accrual period of year `ano` runs from the anniversary of the hiring in that year to
  // the day before the next one; F_SAL_P is that next anniversary, when the days are earned.
  static std::int32_t earned(const Employee& e, int ano) {
    // Someone hired on 10 March 2015 earns the days of 2023 on 10 March 2024.
    const Ymd h = ymd_of(e.hired);
    return day_of(ano + 1, h.month, h.day);
  }

  // A leave taken some time after the days were earned, for the closed records.
  static VacRow closed(const Employee& e, int ano, int cns, int days, int after) {
    VacRow v;
    v.ano = ano;
    v.cns = cns;
    v.f_sal_p = earned(e, ano);
    // The start may fall on a rest day and is moved to a working day, which return_date()
    // requires.
    v.f_sal_r = next_working(e.clase, v.f_sal_p + after);
    v.f_reg_r = return_date(e.clase, v.f_sal_r, days);
    v.dias_vac = days;
    v.dias_t = days;
    v.estado = "2";
    return v;
  }

  std::vector<VacRow> vacation_rows(const Employee& e) {
    Rng rng(Rng::seed_of(e.code, 1));
    const int hired_year = ymd_of(e.hired).year;
    // The latest period whose days were earned by 30 June 2024. A hiring on 10 March gives 2023,
    // earned on 10 March 2024; one on 15 September gives 2022, as 2023 is only earned in September
    // 2024.
    const int current = earned(e, 2023) <= day_of(2024, 6, 30) ? 2023 : 2022;
    Vac vac = e.vac;
    if (vac == Vac::TwoPeriods && current - 1 < hired_year) vac = Vac::Standard;
    // Split and additional days need an earlier leave between the anniversary and this one.
    // The earlier leave starts at least 20 days after the anniversary and 30 before this one.
    const int room = e.leave - earned(e, current) - 50;
    // With the days earned on 1 March and the leave on 8 July 2024, 129 days lie between and room
    // is 79, so the earlier leave is set at most 99 days after the anniversary. A negative room
    // leaves no place for it, and the employee becomes an ordinary case.
    if ((vac == Vac::Split || vac == Vac::Additional) && room < 0) vac = Vac::Standard;

    std::vector<VacRow> rows;
    // With 2023 current, the closed years are 2020 to 2022, or 2019 to 2021 when 2022 is itself
    // taken now. None is earlier than the year of hiring.
    const int first_closed = std::max(hired_year, current - (vac == Vac::TwoPeriods ? 4 : 3));
    const int last_closed = vac == Vac::TwoPeriods ? current - 2 : current - 1;
    for (int ano = first_closed; ano <= last_closed; ++ano) rows.push_back(closed(e, ano, 1, 15, rng.between(20, 150)));

    auto now = [&](int ano, int cns, int days, std::int32_t start) {
      VacRow v;
      v.ano = ano;
      v.cns = cns;
      v.f_sal_p = earned(e, ano);
      v.f_sal_r = start;
      v.f_reg_r = return_date(e.clase, start, days);
      v.dias_vac = days;
      v.paid_now = true;
      return v;
    };
    switch (vac) {
      case Vac::Standard:
        rows.push_back(now(current, 1, 15, e.leave));
        break;
      case Vac::Remaining:
        rows.push_back(now(current, 1, 15 - e.vac_days, e.leave));
        break;
      case Vac::Money: {
        // With 7 days in money, 8 are taken as leave here. The second record grants no days of its
        // own, because the first already grants the 15, and it has no start date, so it adds no
        // days of leave.
        rows.push_back(now(current, 1, 15 - e.vac_days, e.leave));
        VacRow money;
        money.ano = current;
        money.cns = 2;
        money.f_sal_p = earned(e, current);
        money.dias_p = 0;
        money.dias_din = e.vac_days;
        money.ind_dinero = "1";
        money.paid_now = true;
        rows.push_back(money);
        break;
      }
      case Vac::None:
        break;
      case Vac::TwoPeriods: {
        VacRow first = now(current - 1, 1, 15, e.leave);
        rows.push_back(first);
        // The first leave's return date is a working day and no longer part of that leave, so the
        // second can start on it without gap or overlap.
        rows.push_back(now(current, 1, 15, first.f_reg_r));
        break;
      }
      case Vac::Split: {
        const int taken = 6;
        VacRow before = closed(e, current, 1, taken, 20 + rng.between(0, room));
        rows.push_back(before);
        // With 2 days to be left, 15 - 6 - 2 = 7 are taken now. dias_p is set to 0 because record
        // 1 already grants the 15 days.
        VacRow rest = now(current, 2, 15 - taken - e.vac_days, e.leave);
        rest.dias_p = 0;
        rows.push_back(rest);
        break;
      }
      case Vac::Additional: {
        rows.push_back(closed(e, current, 1, 15, 20 + rng.between(0, room)));
        VacRow extra;  // granted by agreement, not yet taken
        extra.ano = current;
        extra.cns = 2;
        extra.f_sal_p = earned(e, current);
        extra.dias_p = 5;
        extra.estado = "2";
        rows.push_back(extra);
        // Takes the 5 days that record 2 grants, hence no grant of its own; over the three records
        // 20 days are granted and 20 taken.
        VacRow taking = now(current, 3, 5, e.leave);
        taking.dias_p = 0;
        taking.indiad = "1";
        rows.push_back(taking);
        break;
      }
    }
    return rows;
  }

  void write_movements(const Employee& e, const std::vector<VacRow>& vac, bool previous_period) {
    // A different stream number from vacation_rows(), so a draw added there does not shift the
    // amounts here. Within this method, adding or moving a draw changes those that follow.
    Rng rng(Rng::seed_of(e.code, 2));
    const bool integral = e.tipo_sal == "INTEGRAL";
    const double daily = e.salary / 30;
    const double base = integral ? e.salary : round_to(e.salary * (100 + e.variable_percent) / 100.0, 100);
    std::vector<MlqRow> rows;

    // Days of the fortnight on leave, and the vacation paid now.
    int on_leave = 0, leave_days = 0, working_days = 0, money_days = 0;
    for (const VacRow& v : vac) {
      if (!v.paid_now) continue;
      if (v.f_sal_r > 0) {
        // Only the part of the leave inside the fortnight reduces the days worked; a leave wholly
        // outside it would give a negative count, hence the 0. leave_days takes the whole leave
        // instead: 15 July to a return on 2 August is 18 days.
        on_leave += std::max(0, std::min(v.f_reg_r, period_end()) - std::max(v.f_sal_r, period_start()));
        leave_days += v.f_reg_r - v.f_sal_r;
        working_days += static_cast<int>(v.dias_vac);
      }
      // Outside the test above, since a record paid in money has no start date.
      money_days += static_cast<int>(v.dias_din);
    }
    const int worked = std::max(0, 15 - on_leave);

    if (e.pay == Pay::Advance) {
      // Settled with the second fortnight of June, before the leave began; the movement this
      // fortnight was annulled.
      rows.push_back({integral ? "002" : "001", 120, std::round(daily * 15), e.salary, "", 2});
      rows.push_back({kVacationConcept, working_days * 8.0, std::round(base / 30 * leave_days), base, "", 2});
      rows.push_back({"201", 0, std::round(daily * 15 * 0.04), 0, "", 2});
      rows.push_back({"202", 0, std::round(daily * 15 * 0.04), 0, "", 2});
      rows.push_back({integral ? "002" : "001", 8, std::round(daily), e.salary, "A", 1});
      // Returning here also keeps the June rows below from being written a second time.
      write_rows(e, rows);
      return;
    }

    double earnings = 0;
    // Adds the rounded value, so earnings matches the rows exactly. Only amounts passed through
    // here count towards the contributions; rows pushed directly, such as "020" and "107", stay
    // out of them.
    auto earn = [&](std::string_view concepto, double horas, double valor, double row_base = 0) {
      rows.push_back({concepto, horas, std::round(valor), row_base});
      earnings += std::round(valor);
    };
    if (worked > 0) earn(integral ? "002" : "001", worked * 8.0, daily * worked, e.salary);
    // The zero-sum case is left out because another "010" row would spoil its total of 0. An hour
    // is the salary over 240: for 2,400,000 that is 10,000, and 4 hours at 1.25 come to 50,000.
    if (e.variable_percent > 0 && e.oficio != "VEN" && worked > 0 && e.pay != Pay::ZeroGroup) {
      const int hours = rng.between(0, 10);
      if (hours > 0) earn("010", hours, e.salary / 240 * 1.25 * hours);
      if (e.seccion == "SE3") {
        const int night = rng.between(8, 30);
        earn("015", night, e.salary / 240 * 0.35 * night);
      }
    }
    if (e.pay == Pay::ZeroGroup) {
      const double hours = rng.between(4, 8);
      rows.push_back({"010", hours, std::round(e.salary / 240 * 1.25 * hours), 0});
      rows.push_back({"010", -hours, -std::round(e.salary / 240 * 1.25 * hours), 0});  // reported by mistake
    }
    if (e.oficio == "VEN" && worked > 0) earn("030", 0, e.salary * rng.between(8, 25) / 100.0 * worked / 30);
    // Hours follow the working days, the value the calendar days: 15 working days within 18
    // calendar days on a base of 3,000,000 give 120 hours and 1,800,000.
    if (leave_days > 0) earn(kVacationConcept, working_days * 8.0, base / 30 * leave_days, base);
    if (money_days > 0) earn("106", money_days * 8.0, base / 30 * money_days, base);
    // Has to follow the last earn() call. An integral salary counts at 70 percent, so 10,000,000
    // earned gives 7,000,000.
    const double ibc = (integral ? 0.7 : 1.0) * earnings;
    if (e.salary <= 2 * kMinimumWage && worked > 0) rows.push_back({"020", 0, std::round(kTransportAid / 30 * worked), 0});
    if (e.division == "01" && leave_days > 0) rows.push_back({"107", 0, std::round(daily * 5), 0});

    rows.push_back({"201", 0, std::round(ibc * 0.04), ibc});
    rows.push_back({"202", 0, std::round(ibc * 0.04), ibc});
    if (e.salary >= 4 * kMinimumWage) rows.push_back({"203", 0, std::round(ibc * 0.01), ibc});
    // A base of 4,000,000 leaves 700,000 taxable and a deduction of 133,000; at or below zero
    // there is no row.
    const double taxable = ibc * 0.75 - 2300000;
    if (taxable > 0) rows.push_back({"210", 0, round_to(taxable * 0.19, 1000), 0});
    if (e.loan) rows.push_back({"220", 0, rng.between(8, 35) * 10000.0, 0});
    if (e.fund) rows.push_back({"230", 0, round_to(e.salary / 2 * 0.03, 100), 0});
    if (e.rel_sindical == "SI") rows.push_back({"233", 0, round_to(e.salary / 2 * 0.01, 100), 0});
    if (e.life_insurance) rows.push_back({"240", 0, 18500, 0});
    if (e.code == "1001") rows.push_back({"220", 0, 150000, 0, "A"});  // annulled

    if (e.pay == Pay::Many) {
      for (const Concept& c : kConcepts) {
        const bool used = std::any_of(rows.begin(), rows.end(), [&](const MlqRow& r) { return r.concepto == c.code; });
        // A concept that already has a row is not repeated. The amounts added here come after the
        // contributions were worked out and do not change them.
        if (used || c.code == "002" || c.code == "106") continue;
        const double horas = c.hourly ? rng.between(2, 16) : 0;
        const double valor = c.earning ? rng.between(2, 40) * 10000.0 : rng.between(5, 120) * 1000.0;
        rows.push_back({c.code, horas, valor, 0});
      }
    }

    if (previous_period) {
      rows.push_back({integral ? "002" : "001", 120, std::round(daily * 15), e.salary, "", 2});
      if (e.salary <= 2 * kMinimumWage) rows.push_back({"020", 0, std::round(kTransportAid / 2), 0, "", 2});
      rows.push_back({"201", 0, std::round(daily * 15 * (integral ? 0.7 : 1.0) * 0.04), 0, "", 2});
      rows.push_back({"202", 0, std::round(daily * 15 * (integral ? 0.7 : 1.0) * 0.04), 0, "", 2});
    }
    write_rows(e, rows);
  }

  static bool is_earning(std::string_view code) {
    for (const Concept& c : kConcepts) {
      if (c.code == code) return c.earning;
    }
    // A code missing from kConcepts counts as an earning.
    return true;
  }

  void write_rows(const Employee& e, const std::vector<MlqRow>& rows) {
    for (const MlqRow& r : rows) {
      mlq_.integer(++mlq_seq_).text("Q").text("01").text("2024").text(r.periodo == 1 ? "07" : "06")
          .text(r.periodo == 1 ? "1" : "2").text(e.code).text(r.concepto).real(r.horas).real(r.valor)
          .text(is_earning(r.concepto) ? "1" : "2").real(r.base).text(r.estado);
      mlq_.end_row();
    }
  }

  Rows emp_, hsl_, vac_, mlq_;
  // Numbered across all employees, so one writer has to serve the whole run; a second one would
  // start again at 1.
  std::int64_t vac_seq_ = 0, mlq_seq_ = 0;
};

}  // namespace

bool write_employees(sqlite3* db, const DemoOptions& options, std::string& error) {
  EmployeeWriter writer(db, error);
  EmployeeSource employees(options.seed);
  const int count = std::max(0, options.employees);
  // error must be empty on entry, or nothing is written and the result is false. A negative number
  // of employees counts as 0.
  for (int i = 0; i < count && error.empty(); ++i) {
    const Employee e = employees.next();
    // last_was_fixed() speaks of the employee next() gave last, so it is asked after that call. It
    // decides who also gets movements for the June fortnight.
    writer.write(e, employees.last_was_fixed());
  }
  return error.empty();
}

}  // namespace koru2::demo

#pragma once
// The rows of a letter test, and the statements the letter hands a host over them: the
// employee statement in its plain forms, each employee's vacation records and settlement
// movements, the system row. A scripted host answers each of these by its exact text, built
// here as the letter builds it from the host's values when the statement is handed.

#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "common/files.h"
#include "common/scripted_host.h"
#include "common/temp_dir.h"

namespace koru2::test {

// A column's value in a row; empty when the row does not name it.
inline std::string value_of(const Row& row, std::string_view column) {
  for (const auto& [name, value] : row) {
    if (name == column) return value;
  }
  return {};
}

inline std::string trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// A text as the host's FNSQLFMT writes it (Windows-1252 in, Windows-1252 out).
inline std::string quoted(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

// The statements the letter builds, from the values it builds them from (Windows-1252).
inline std::string vac_statement(std::string_view employee) {
  return "SELECT * FROM VAC  WHERE  VAC.EMPLEADO = " + quoted(employee) + " ORDER BY VAC.ANO,VAC.CNS";
}
inline std::string employees_statement(std::string_view order = "EMP.EMPLEADO") {
  return "SELECT * FROM EMP WHERE EMP.ESTADO = '' ORDER BY " + std::string(order);
}
inline std::string payroll_employees_statement(std::string_view type, std::string_view klass) {
  return " SELECT * FROM EMP  WHERE  EMP.TIPO_NOM  = " + quoted(type) + " AND  EMP.CLASE_NOM = " + quoted(klass) +
         " AND  EMP.ESTADO = ' ' ORDER BY EMP.EMPLEADO";
}
inline std::string mlq_statement(const GloValues& glo, std::string_view employee) {
  return "SELECT * FROM MLQ  WHERE  MLQ.TIPO_NOM = " + quoted(glo.TIPO_NOM.view()) + " AND  MLQ.CLASE_NOM = " +
         quoted(glo.CLASE_NOM.view()) + " AND  MLQ.ANO = " + quoted(glo.ANO.view()) + " AND  MLQ.MES = " +
         quoted(glo.MES.view()) + " AND  MLQ.PERIODO = " + quoted(glo.PRD.view()) + " AND  MLQ.EMPLEADO = " +
         quoted(employee) + " AND  MLQ.ESTADO = '' ORDER BY MLQ.CONCEPTO,MLQ.TIPO_C";
}
// The statement the scan's tests hand to EMP themselves: every employee, by code.
inline const char* kEveryEmployee = "SELECT * FROM EMP ORDER BY EMP.EMPLEADO";

// The rows of a test: the files' rows (UTF-8) and the stored settings, given to a scripted host
// when the test opens it.
struct LetterData {
  Rows employees, vacations, movements;
  Rows system = {{{"MANEJO_VAC", "C"}}};  // the VSY rows
  std::vector<std::pair<FileId, Row>> records;  // CPT, DTS, DTX, DNH, TNM, HSL: found by key
  std::map<std::string, std::string> settings;  // stored settings (UTF-8)
  std::map<std::string, Real> factors;          // salary factors by salary type

  void add(FileId id, const Row& row) {
    switch (id) {
      case FileId::EMP: employees.push_back(row); return;
      case FileId::VAC: vacations.push_back(row); return;
      case FileId::MLQ: movements.push_back(row); return;
      default: records.emplace_back(id, row); return;
    }
  }
};

inline std::string text_of(const Row& row, std::string_view column) { return trimmed(value_of(row, column)); }
inline double number_of(const Row& row, std::string_view column) {
  const std::string v = value_of(row, column);
  return v.empty() ? 0 : std::stod(v);
}

// The employees among `rows` that `keep` keeps, by code.
template <typename Keep>
Rows employees_by_code(const Rows& rows, Keep keep) {
  Rows out;
  for (const Row& r : rows) {
    if (keep(r)) out.push_back(r);
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const Row& a, const Row& b) { return text_of(a, "EMPLEADO") < text_of(b, "EMPLEADO"); });
  return out;
}

// Gives `data` to `host`: its records and settings, and its statements' answers.
inline void script(ScriptedHost& host, const LetterData& data) {
  for (const auto& [id, row] : data.records) host.add_record(id, row);
  for (const Row& row : data.employees) host.add_record(FileId::EMP, row);
  for (const Row& row : data.vacations) host.add_record(FileId::VAC, row);
  for (const auto& [key, value] : data.settings) host.set_setting(key, value);
  host.factors.clear();
  for (const auto& [type, factor] : data.factors) host.factors[utf8_to_cp1252(type)] = factor;
  host.answer(FileId::VSY, "SELECT * FROM VSY", data.system);

  host.answer(FileId::EMP, kEveryEmployee, employees_by_code(data.employees, [](const Row&) { return true; }));
  host.answer(FileId::EMP, employees_statement(),
              employees_by_code(data.employees, [](const Row& r) { return text_of(r, "ESTADO").empty(); }));
  const Rows employees = data.employees;
  host.answer_shape(FileId::EMP, [&host, employees](std::string_view sql) -> std::optional<Rows> {
    const std::string type(host.glo.TIPO_NOM.trimmed()), klass(host.glo.CLASE_NOM.trimmed());
    if (sql != payroll_employees_statement(type, klass)) return std::nullopt;
    return employees_by_code(employees, [&](const Row& r) {
      return text_of(r, "ESTADO").empty() && utf8_to_cp1252(text_of(r, "TIPO_NOM")) == type &&
             utf8_to_cp1252(text_of(r, "CLASE_NOM")) == klass;
    });
  });

  const Rows vacations = data.vacations;
  host.answer_shape(FileId::VAC, [&host, vacations](std::string_view sql) -> std::optional<Rows> {
    const std::string employee = host.emp.EMPLEADO.str();
    if (sql != vac_statement(employee)) return std::nullopt;
    Rows out;
    for (const Row& r : vacations) {
      if (utf8_to_cp1252(text_of(r, "EMPLEADO")) == trimmed(employee)) out.push_back(r);
    }
    std::stable_sort(out.begin(), out.end(), [](const Row& a, const Row& b) {
      return std::make_tuple(number_of(a, "ANO"), number_of(a, "CNS")) <
             std::make_tuple(number_of(b, "ANO"), number_of(b, "CNS"));
    });
    return out;
  });

  const Rows movements = data.movements;
  host.answer_shape(FileId::MLQ, [&host, movements](std::string_view sql) -> std::optional<Rows> {
    const GloValues& g = host.glo;
    const std::string employee = host.emp.EMPLEADO.str();
    if (sql != mlq_statement(g, employee)) return std::nullopt;
    auto same = [](const Row& r, std::string_view column, std::string_view value) {
      return utf8_to_cp1252(text_of(r, column)) == trimmed(std::string(value));
    };
    Rows out;
    for (const Row& r : movements) {
      if (same(r, "TIPO_NOM", g.TIPO_NOM.view()) && same(r, "CLASE_NOM", g.CLASE_NOM.view()) &&
          same(r, "ANO", g.ANO.view()) && same(r, "MES", g.MES.view()) && same(r, "PERIODO", g.PRD.view()) &&
          same(r, "EMPLEADO", employee) && text_of(r, "ESTADO").empty()) {
        out.push_back(r);
      }
    }
    std::stable_sort(out.begin(), out.end(), [](const Row& a, const Row& b) {
      return std::make_tuple(text_of(a, "CONCEPTO"), text_of(a, "TIPO_C")) <
             std::make_tuple(text_of(b, "CONCEPTO"), text_of(b, "TIPO_C"));
    });
    return out;
  });
}

// A scripted host on a test's rows, bound to this thread while it lives: for whole runs.
struct BoundHost {
  ScriptedHost host;
  BoundHost(const LetterData& data, const TempDir& dir, const std::function<void(ScriptedHost&)>& tweak = {})
      : host(dir.path) {
    script(host, data);
    if (tweak) tweak(host);
    bind_host(&host);
  }
  ~BoundHost() { bind_host(nullptr); }
  BoundHost(const BoundHost&) = delete;
  BoundHost& operator=(const BoundHost&) = delete;
  ScriptedHost* operator->() { return &host; }
  ScriptedHost& operator*() { return host; }
};

}  // namespace koru2::test

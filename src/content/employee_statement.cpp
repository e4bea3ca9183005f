// The employee statement: the employees of the user's payroll selection, in the user's order.
// The host's payroll type and class are kept unless the setting says to ignore them; the
// user's filter and order are the host's own SQL fragments and are joined in as they are.
#include <fmt/format.h>

#include <string>

#include "content/content.h"
#include "platform/text/cp1252.h"
#include "platform/voice/voice.h"
#include "run/run.h"

namespace koru2 {

namespace {

// The two forms differ in the state literal too: the empty text here, a single blank in the
// form that keeps the payroll type. Both select employees whose state is empty, since text
// columns compare ignoring trailing blanks.
std::string state_only_condition(Host& h) {
  return "SELECT * FROM EMP WHERE EMP.ESTADO = " + h.FNSQLFMT("");
}

std::string payroll_condition(Host& h) {
  std::string sql = " SELECT * FROM EMP  WHERE  EMP.TIPO_NOM  = ";
  sql += h.FNSQLFMT(h.glo.TIPO_NOM.trimmed());
  sql += " AND ";
  sql += " EMP.CLASE_NOM = ";
  sql += h.FNSQLFMT(h.glo.CLASE_NOM.trimmed());
  sql += " AND ";
  sql += " EMP.ESTADO = ";
  sql += h.FNSQLFMT(" ");
  return sql;
}

}  // namespace

void issue_employee_statement(Run& run) {
  Host& h = run.host;

  run.ORDEN_SQL = "ORDER BY EMP.EMPLEADO";
  const std::string_view order = h.glo.ORDEN.trimmed();
  if (!order.empty()) run.ORDEN_SQL = "ORDER BY " + std::string(order);

  const bool ignore_payroll = upper(run.loc().IGNORAR_TNM.view()) == "S";
  run.SQL = ignore_payroll ? state_only_condition(h) : payroll_condition(h);
  // The same steps on a text without a bound, to tell whether a cut changed the statement.
  std::string whole = ignore_payroll ? state_only_condition(h) : payroll_condition(h);
  const std::string whole_order = order.empty() ? std::string("ORDER BY EMP.EMPLEADO") : "ORDER BY " + std::string(order);

  // Every step stores into the buffer, which keeps at most 10039 characters.
  const std::string_view filter = h.glo.FILTRADO.trimmed();
  if (!filter.empty()) {
    run.SQL = std::string(run.SQL.trimmed()) + " AND " + std::string(filter);
    whole = std::string(rtrim(whole)) + " AND " + std::string(filter);
  }
  run.SQL = std::string(run.SQL.trimmed()) + " " + std::string(run.ORDEN_SQL.trimmed());
  whole = std::string(rtrim(whole)) + " " + std::string(rtrim(whole_order));

  // A cut that dropped more than blanks would run another statement than the one built
  // (a filter's closing "AND 1=0" cut away selects everyone): it is refused instead.
  if (rtrim(whole) != run.SQL.trimmed()) {
    refuse_statement(run, utf8_to_cp1252(_f("the statement is {} characters long, {} more than the {} a statement may have, "
                                            "and was not run (EMP)",
                                            rtrim(whole).size(), rtrim(whole).size() - run.SQL.capacity, run.SQL.capacity)),
                     run.SQL.view());
    return;
  }
  hand_statement(run, FileId::EMP, run.SQL.view(), /*with_statement=*/true);
}

}  // namespace koru2

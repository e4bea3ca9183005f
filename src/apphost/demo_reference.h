/*
 * Defines the demo's fixed vocabulary as compile-time tables, together with the amounts and dates
 * that go with them. The tables are linked by code text, not by pointer: a department carries its
 * area and cost centre as codes, and the vacation constant names a row of the concept table. A
 * code is unique only within its own table, since GER and VEN each name both a department and a
 * trade. Every entry is a view of a string literal, which lives as long as the program, so it can
 * be bound without a copy as Rows does. The two lookups turn a code into its entry, and
 * write_reference_data reports failure through its result and the error text.
 */
#pragma once
// The demo's reference data: the companies and their divisions, areas, departments, cost
// centres, trades, payroll concepts, the filter criteria's coded tables, the period control of
// 2024 and the calendars' rest days.

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "apphost/demo_calendar.h"

namespace koru2::demo {

inline constexpr std::string_view kCompanyTable = "CIAS";
// Must stay equal to the code of "Vacaciones disfrutadas" in kConcepts; nothing ties the two
// together at compile time. Vacations paid in money are a separate concept, 106.
inline constexpr std::string_view kVacationConcept = "105";
inline constexpr double kMinimumWage = 1300000;  // monthly minimum wage of 2024
// The 2024 figure is 140000 higher, a rise of about 12%.
inline constexpr double kMinimumWage2023 = 1160000;
inline constexpr double kTransportAid = 162000;  // monthly transport aid of 2024
// The demo fortnight, 1 to 15 July 2024: its first day and the first day after it. (Functions,
// not constants: the date service may not be set up while constants are initialised.)
inline std::int32_t period_start() { return day_of(2024, 7, 1); }
// Exclusive end: a day belongs to the fortnight when period_start() <= day < period_end(), so 15
// July is in, 16 July is out, and the difference of the two is the 15 days.
inline std::int32_t period_end() { return day_of(2024, 7, 16); }
// One month into the year, so January 2024 still falls before the new salaries.
inline std::int32_t raise_date() { return day_of(2024, 2, 1); }  // the salaries of 2024 start here

// The views own nothing: whoever fills one from something other than a literal must keep that text
// alive.
struct Code {
  std::string_view code, description;
};

// A pay concept is either an earning or, with earning false, a deduction. In the table hourly is
// set for entries tied to time, such as overtime 010 or sick leave 045, and left false for sums
// such as the transport aid 020; no deduction sets it.
struct Concept {
  std::string_view code, description;
  bool earning;
  bool hourly;
};

// Sorted by code, with earnings up to 112 and deductions from 201. Codes are text of exactly three
// characters, so "010" is not "10", and sorting them as text gives the numeric order; a new code
// should keep its leading zeros. The accented descriptions take more bytes than characters, which
// matters wherever a column's width is checked.
inline constexpr Concept kConcepts[] = {
    {"001", "Sueldo básico", true, true},
    {"002", "Salario integral", true, true},
    {"010", "Horas extras diurnas", true, true},
    {"011", "Horas extras nocturnas", true, true},
    {"012", "Horas extras dominicales", true, true},
    {"013", "Horas extras festivas", true, true},
    {"015", "Recargo nocturno", true, true},
    {"016", "Recargo dominical y festivo", true, true},
    {"020", "Auxilio de transporte", true, false},
    {"021", "Auxilio de alimentación", true, false},
    {"022", "Auxilio de conectividad", true, false},
    {"023", "Auxilio educativo", true, false},
    {"024", "Auxilio de vivienda", true, false},
    {"025", "Auxilio óptico", true, false},
    {"026", "Auxilio por nacimiento", true, false},
    {"027", "Auxilio funerario", true, false},
    {"028", "Auxilio de rodamiento", true, false},
    {"030", "Comisiones por ventas", true, false},
    {"031", "Bonificación productividad", true, false},
    {"032", "Bonificación por antigüedad", true, false},
    {"033", "Bonificación extralegal", true, false},
    {"035", "Prima de antigüedad", true, false},
    {"036", "Prima de localización", true, false},
    {"040", "Viáticos permanentes", true, false},
    {"041", "Viáticos ocasionales", true, false},
    {"045", "Incapacidad general", true, true},
    {"046", "Incapacidad accidente trabajo", true, true},
    {"048", "Licencia remunerada", true, true},
    {"049", "Licencia por luto", true, true},
    {"050", "Reintegro de descuentos", true, false},
    {"051", "Retroactivo de sueldo", true, false},
    {"060", "Dominicales y festivos", true, true},
    {"105", "Vacaciones disfrutadas", true, true},
    {"106", "Vacaciones en dinero", true, true},
    {"107", "Prima vacacional", true, false},
    {"108", "Reajuste de vacaciones", true, false},
    {"110", "Prima de servicios", true, false},
    {"111", "Cesantías parciales", true, false},
    {"112", "Intereses sobre cesantías", true, false},
    {"201", "Aporte salud", false, false},
    {"202", "Aporte pensión", false, false},
    {"203", "Fondo solidaridad pensional", false, false},
    {"204", "Fondo de subsistencia", false, false},
    {"210", "Retención en la fuente", false, false},
    {"220", "Préstamo empresa", false, false},
    {"221", "Préstamo de vivienda", false, false},
    {"222", "Préstamo por calamidad", false, false},
    {"223", "Anticipo de nómina", false, false},
    {"230", "Fondo de empleados ahorro", false, false},
    {"231", "Fondo de empleados crédito", false, false},
    {"232", "Cooperativa de ahorro", false, false},
    {"233", "Cuota sindical", false, false},
    {"234", "Cuota sindical extraordinaria", false, false},
    {"240", "Seguro de vida", false, false},
    {"241", "Seguro funerario", false, false},
    {"242", "Medicina prepagada", false, false},
    {"243", "Póliza de salud familiar", false, false},
    {"244", "Plan complementario salud", false, false},
    {"250", "Aporte voluntario pensión", false, false},
    {"251", "Ahorro para vivienda AFC", false, false},
    {"252", "Libranza entidad financiera", false, false},
    {"253", "Libranza cooperativa", false, false},
    {"260", "Embargo judicial", false, false},
    {"261", "Embargo por alimentos", false, false},
    {"270", "Descuento casino", false, false},
    {"271", "Descuento almacén", false, false},
    {"272", "Descuento uniformes", false, false},
    {"273", "Descuento telefonía celular", false, false},
    {"274", "Descuento parqueadero", false, false},
    {"275", "Descuento club deportivo", false, false},
    {"276", "Descuento gimnasio", false, false},
    {"280", "Mayor valor pagado", false, false},
    {"281", "Descuento días no laborados", false, false},
    {"290", "Donación fundación", false, false},
    {"291", "Aporte fondo mutuo", false, false},
};

// The logo is a bare file name and the prefix is put directly before it, so the prefix must bring
// its own separator: "img/" gives "img/logo-norte.png".
struct Division {
  std::string_view code, description, company, tax_id, logo;  // company data only for 01, 02
};

// Division 03 has no company of its own: its company, tax id and logo are empty, and code that
// walks this table has to allow for that.
inline constexpr Division kDivisions[] = {
    {"01", "División Norte", "Industrias del Norte S.A.S.", "900.123.456-7", "logo-norte.png"},
    {"02", "División Sur", "Comercializadora del Sur S.A.", "800.654.321-1", "logo-sur.png"},
    {"03", "Proyectos especiales", "", "", ""},
};

// Area and cost centre are codes, and neither is unique to a department: GER and JUR share centre
// 1100, while area PRO spreads over 2100, 2200 and 2300. A cost centre can't be turned back into
// one department.
struct Depto {
  std::string_view code, description, area, cost_centre;
};
// The order matters at the front: GER comes first and is therefore what an unknown department code
// resolves to.
inline constexpr Depto kDeptos[] = {
    {"GER", "Gerencia general", "ADM", "1100"},  {"JUR", "Jurídica", "ADM", "1100"},
    {"NOM", "Nómina", "GH", "1200"},             {"SEL", "Selección y formación", "GH", "1200"},
    {"CONT", "Contabilidad", "FIN", "1300"},     {"TES", "Tesorería", "FIN", "1300"},
    {"SIS", "Sistemas", "TEC", "1400"},          {"ENS", "Ensamble", "PRO", "2100"},
    {"MANT", "Mantenimiento", "PRO", "2200"},    {"CAL", "Control de calidad", "PRO", "2300"},
    {"VEN", "Ventas", "COM", "3100"},            {"MER", "Mercadeo", "COM", "3200"},
    {"BOD", "Bodega", "LOG", "4100"},            {"DES", "Despachos", "LOG", "4200"},
};

struct Oficio {
  std::string_view code, description, grupo;
  // Multiply by 1000 before comparing with kMinimumWage, which is in whole pesos. The lowest
  // bound, 1300 for OPE, is exactly that minimum, so raising the wage means raising this range
  // too.
  int salary_lo, salary_hi;  // thousands of pesos a month
  // For VEN, 18 on a salary of 2000000 means about 360000 more in an average month. Zero means the
  // trade has no variable pay.
  int variable_percent;      // average overtime or commissions on top of the salary
};
// OPE stands first and so serves as the fallback for an unknown trade. Salary ranges overlap
// between groups: AUX in group D reaches 2600, above the 2200 where TEC in group C starts, so a
// salary alone does not tell the group.
inline constexpr Oficio kOficios[] = {
    {"OPE", "Operario de producción", "D", 1300, 1900, 6}, {"MON", "Montacarguista", "D", 1500, 2100, 5},
    {"CON", "Conductor", "D", 1600, 2300, 8},              {"AUX", "Auxiliar administrativo", "D", 1500, 2600, 0},
    {"TEC", "Técnico de mantenimiento", "C", 2200, 3600, 4}, {"VEN", "Asesor comercial", "C", 1700, 3000, 18},
    {"ANA", "Analista", "B", 3200, 5800, 0},               {"COO", "Coordinador", "B", 5000, 8500, 0},
    {"JEF", "Jefe de área", "A", 7500, 13000, 0},          {"GER", "Gerente", "A", 18000, 32000, 0},
};

// The trade or department of that code; the first of the table for an unknown code.
const Oficio& oficio_of(std::string_view code);
// A reference leaves no room for "not found": a caller that has to notice an unknown code must
// compare the returned entry's code with the one it asked for.
const Depto& depto_of(std::string_view code);

// `logo_prefix` + the logo's file name names each company's logo.
bool write_reference_data(sqlite3* db, const std::string& logo_prefix, std::string& error);

}  // namespace koru2::demo

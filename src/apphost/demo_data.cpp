// The demo database: two companies of one group, their payroll of the first fortnight of July
// 2024 and the vacations that payroll settles, so that one run shows every kind of letter.
//
// The demo period, to pass to `koru2 run`:
//   --payroll-type Q --payroll-class 01 --year 2024 --month 07 --period 1 --company-table CIAS
//   --date 2024-07-12
// (the CPR row of that period has F_CONTROL 2024-07-01; KORU2:CpotVac is "105").
//
// Reference data: divisions "01" (Industrias del Norte S.A.S.) and "02" (Comercializadora del
// Sur S.A.) have company data in DTS table "CIAS"; division "03" (Proyectos especiales) has none.
// Calendar class "01" rests on Sundays and holidays, class "02" on Saturdays too. VSY handles
// vacations by the EMP.CLASE_C class ("C"). A VAC row with ESTADO "1" is a vacation still being
// enjoyed or about to start, "2" one already enjoyed and closed (DIAS_T holds its days taken).
//
// The first employees are the same whatever the seed; each shows one kind of letter:
//
//   code  kind of letter
//   1001  ordinary letter; three closed periods of earlier years besides the current one; an
//         annulled loan movement (MLQ.ESTADO "A") that prints no line
//   1002  days still to be taken: "Le Restan por Tomar de Este Periodo 005 dias"
//   1003  money-paid period: a second record of the year with IND_DINERO "1", 7 days in money
//   1004  leave across the 20 July holiday: 15 working days from 15.07.2024, return 02.08.2024
//         (18 calendar days, 15 working)
//   1005  no qualifying vacation record (all closed): no letter
//   1006  vacation paid in the previous fortnight: no settlement line in the period, so the
//         letter has no totals band
//   1007  about seventy concept lines: the lines run onto a second page
//   1008  division 02, calendar class 02 (Saturdays off)
//   1009  division 03, which has no company data: carries 1008's company name, tax id and logo
//   1010  two accumulated periods (2022 and 2023) taken back to back, 30 working days
//   1011  split leave: record 2 of the year qualifies and brings the closed record 1 into the
//         balance; 2 days left ("002")
//   1012  integral salary: factor 0.7 on the salary and on the vacation line's average salary
//   1013  cost centre held only in DTX
//   1014  retired employee (EMP.ESTADO "R"): not selected
//   1015  overtime with its reversal in the period: that concept adds up to 0 and prints no line
//   1016  additional days by agreement: record 3 with INDIAD set brings record 2 into the balance
//   1017-1025  ordinary letters of both divisions and both calendar classes
//
// Employees after 1025 are drawn from the seed and repeat these patterns with random variation.

#include "apphost/demo_data.h"

#include <fmt/format.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "apphost/app_host.h"
#include "apphost/data_layer.h"
#include "apphost/sql_data.h"
#include "host/records.h"
#include "platform/date/day_number.h"

namespace koru2 {

namespace {

// ---------------------------------------------------------------------------------------------
// Random numbers: splitmix64, the same sequence on every platform and library.

class Rng {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // A whole number in [lo, hi].
  int between(int lo, int hi) { return lo + static_cast<int>(next() % static_cast<std::uint64_t>(hi - lo + 1)); }
  bool percent(int p) { return between(0, 99) < p; }
  template <typename T, std::size_t N>
  const T& pick(const T (&items)[N]) { return items[next() % N]; }
  // A seed from a text, the same on every platform (FNV-1a).
  static std::uint64_t seed_of(std::string_view text, std::uint64_t salt) {
    std::uint64_t h = 0xCBF29CE484222325ull ^ salt;
    for (char c : text) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
    return h;
  }

 private:
  std::uint64_t state_;
};

// ---------------------------------------------------------------------------------------------
// Rows: one prepared INSERT per table, values bound in the order of its column list. Texts are
// bound without a copy, so they must stay alive until end_row(). The first failure is kept in
// `error`; everything after it does nothing.

class Rows {
 public:
  Rows(sqlite3* db, const RecordDesc& desc, std::initializer_list<std::string_view> columns, std::string& error)
      : desc_(desc), error_(error) {
    std::string names, marks;
    for (std::string_view c : columns) {
      const FieldDesc* f = find_field(desc, c);
      if (!f) {
        fail(fmt::format("demo data: table {} has no column {}", desc.label, c));
        return;
      }
      fields_.push_back(f);
      names += names.empty() ? "" : ", ";
      names += c;
      marks += marks.empty() ? "?" : ", ?";
    }
    dates_.resize(fields_.size());
    std::string prepare_error;
    stmt_ = prepare(db, fmt::format("INSERT INTO {} ({}) VALUES ({})", desc.label, names, marks), prepare_error);
    if (!stmt_) fail(fmt::format("demo data: cannot insert into {}: {}", desc.label, prepare_error));
  }

  Rows& text(std::string_view utf8) {
    const FieldDesc* f = next_field(Kind::Text);
    if (!f) return *this;
    // The record holds size-1 characters of a CSTRING; a longer demo text is a mistake here.
    const std::size_t limit = f->type == FieldType::Cstring ? f->size - 1u : f->size;
    if (characters(utf8) > limit) {
      fail(fmt::format("demo data: {}.{} holds {} characters, not \"{}\"", desc_.label, f->name, limit, utf8));
      return *this;
    }
    sqlite3_bind_text(stmt_.get(), bound_, utf8.data(), static_cast<int>(utf8.size()), SQLITE_STATIC);
    return *this;
  }
  Rows& real(double v) {
    if (next_field(Kind::Number)) sqlite3_bind_double(stmt_.get(), bound_, v);
    return *this;
  }
  Rows& integer(std::int64_t v) {
    if (next_field(Kind::Number)) sqlite3_bind_int64(stmt_.get(), bound_, v);
    return *this;
  }
  Rows& date(std::int32_t day) {  // 0: no date, stored blank
    if (!next_field(Kind::Date)) return *this;
    char* iso = dates_[static_cast<std::size_t>(bound_ - 1)].data();
    int n = 0;
    if (day != 0) {
      const Ymd d = ymd_of(day);
      auto digits = [&](int value, int width) {
        for (int i = width - 1; i >= 0; --i, value /= 10) iso[n + i] = static_cast<char>('0' + value % 10);
        n += width;
      };
      digits(d.year, 4);
      iso[n++] = '-';
      digits(d.month, 2);
      iso[n++] = '-';
      digits(d.day, 2);
    }
    sqlite3_bind_text(stmt_.get(), bound_, iso, n, SQLITE_STATIC);
    return *this;
  }
  void end_row() {
    if (!error_.empty()) return;
    if (static_cast<std::size_t>(bound_) != fields_.size()) {
      fail(fmt::format("demo data: a row of {} has {} of its {} values", desc_.label, bound_, fields_.size()));
      return;
    }
    if (sqlite3_step(stmt_.get()) != SQLITE_DONE) {
      fail(fmt::format("demo data: cannot insert into {}: {}", desc_.label,
                       sqlite3_errmsg(sqlite3_db_handle(stmt_.get()))));
    }
    sqlite3_reset(stmt_.get());
    bound_ = 0;
  }

 private:
  static std::size_t characters(std::string_view utf8) {
    std::size_t n = 0;
    for (char c : utf8) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
  }
  enum class Kind { Text, Number, Date };
  static Kind kind_of(FieldType t) {
    if (t == FieldType::Cstring || t == FieldType::String) return Kind::Text;
    return t == FieldType::Date ? Kind::Date : Kind::Number;
  }
  const FieldDesc* next_field(Kind kind) {
    if (!error_.empty()) return nullptr;
    if (static_cast<std::size_t>(bound_) >= fields_.size()) {
      fail(fmt::format("demo data: too many values for a row of {}", desc_.label));
      return nullptr;
    }
    const FieldDesc* f = fields_[static_cast<std::size_t>(bound_++)];
    if (kind_of(f->type) != kind) {
      fail(fmt::format("demo data: wrong kind of value for {}.{}", desc_.label, f->name));
      return nullptr;
    }
    return f;
  }
  void fail(std::string message) {
    if (error_.empty()) error_ = std::move(message);
  }

  const RecordDesc& desc_;
  std::string& error_;
  std::vector<const FieldDesc*> fields_;
  std::vector<std::array<char, 10>> dates_;  // the ISO text of each date column of the row
  Stmt stmt_;
  int bound_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Calendar: Sundays and public holidays for class "01", Saturdays as well for class "02".

std::int32_t day_of(int year, int month, int day) { return day_number(month, day, year); }

// 0 Sunday ... 6 Saturday (day 0, 28 December 1800, was a Sunday).
int weekday(std::int32_t day) { return ((day % 7) + 7) % 7; }

std::int32_t easter_sunday(int y) {
  const int a = y % 19, b = y / 100, c = y % 100, d = b / 4, e = b % 4, f = (b + 8) / 25;
  const int g = (b - f + 1) / 3, h = (19 * a + b - d - g + 15) % 30, i = c / 4, k = c % 4;
  const int l = (32 + 2 * e + 2 * i - h - k) % 7, m = (a + 11 * h + 22 * l) / 451;
  const int month = (h + l - 7 * m + 114) / 31, day = (h + l - 7 * m + 114) % 31 + 1;
  return day_of(y, month, day);
}

// The name of the public holiday on `day`, or empty.
std::string_view holiday(std::int32_t day) {
  const Ymd d = ymd_of(day);
  struct Fixed {
    int month, day;
    std::string_view name;
  };
  static constexpr Fixed fixed[] = {
      {1, 1, "Año Nuevo"},        {5, 1, "Día del Trabajo"},       {7, 20, "Día de la Independencia"},
      {8, 7, "Batalla de Boyacá"}, {12, 8, "Inmaculada Concepción"}, {12, 25, "Navidad"},
  };
  for (const Fixed& f : fixed) {
    if (f.month == d.month && f.day == d.day) return f.name;
  }
  const std::int32_t easter = easter_sunday(d.year);
  if (day == easter - 3) return "Jueves Santo";
  if (day == easter - 2) return "Viernes Santo";
  return {};
}

// Rest days of the years the demo touches, worked out once: bit 0 Sunday or holiday, bit 1
// Saturday.
class RestDays {
 public:
  RestDays() : first_(day_of(2000, 1, 1)), flags_(static_cast<std::size_t>(day_of(2031, 1, 1) - first_)) {
    for (std::size_t i = 0; i < flags_.size(); ++i) {
      const std::int32_t day = first_ + static_cast<std::int32_t>(i);
      const int w = weekday(day);
      flags_[i] = static_cast<std::uint8_t>((w == 0 || !holiday(day).empty() ? 1 : 0) | (w == 6 ? 2 : 0));
    }
  }
  bool rest(std::string_view clase, std::int32_t day) const {
    const std::uint8_t mask = clase == "02" ? 3 : 1;
    if (day >= first_ && day - first_ < static_cast<std::int32_t>(flags_.size()))
      return (flags_[static_cast<std::size_t>(day - first_)] & mask) != 0;
    const int w = weekday(day);
    return w == 0 || (w == 6 && mask == 3) || !holiday(day).empty();
  }

 private:
  std::int32_t first_;
  std::vector<std::uint8_t> flags_;
};

bool non_working(std::string_view clase, std::int32_t day) {
  static const RestDays rest_days;
  return rest_days.rest(clase, day);
}

std::int32_t next_working(std::string_view clase, std::int32_t day) {
  while (non_working(clase, day)) ++day;
  return day;
}

// The return date of a leave of `days` working days from `start` (a working day): the first
// working day after the last day of leave.
std::int32_t return_date(std::string_view clase, std::int32_t start, int days) {
  std::int32_t d = start;
  for (int counted = 0; counted < days; ++d) {
    if (!non_working(clase, d)) ++counted;
  }
  return next_working(clase, d);
}

// ---------------------------------------------------------------------------------------------
// Reference data.

constexpr std::string_view kCompanyTable = "CIAS";
constexpr std::string_view kVacationConcept = "105";
constexpr double kMinimumWage = 1300000;    // monthly minimum wage of 2024
constexpr double kMinimumWage2023 = 1160000;
constexpr double kTransportAid = 162000;    // monthly transport aid of 2024
// The demo fortnight, 1 to 15 July 2024: its first day and the first day after it. (Functions,
// not constants: the date service may not be set up while constants are initialised.)
std::int32_t period_start() { return day_of(2024, 7, 1); }
std::int32_t period_end() { return day_of(2024, 7, 16); }
std::int32_t raise_date() { return day_of(2024, 2, 1); }  // the salaries of 2024 start here

struct Code {
  std::string_view code, description;
};

struct Concept {
  std::string_view code, description;
  bool earning;
  bool hourly;
};

constexpr Concept kConcepts[] = {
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

struct Division {
  std::string_view code, description, company, tax_id, logo;  // company data only for 01, 02
};

constexpr Division kDivisions[] = {
    {"01", "División Norte", "Industrias del Norte S.A.S.", "900.123.456-7", "logo-norte.png"},
    {"02", "División Sur", "Comercializadora del Sur S.A.", "800.654.321-1", "logo-sur.png"},
    {"03", "Proyectos especiales", "", "", ""},
};

struct Area {
  std::string_view code, description;
};
constexpr Area kAreas[] = {
    {"ADM", "Administración"}, {"GH", "Gestión Humana"}, {"FIN", "Finanzas"}, {"PRO", "Producción"},
    {"LOG", "Logística"},      {"TEC", "Tecnología"},    {"COM", "Comercial"},
};

struct Depto {
  std::string_view code, description, area, cost_centre;
};
constexpr Depto kDeptos[] = {
    {"GER", "Gerencia general", "ADM", "1100"},  {"JUR", "Jurídica", "ADM", "1100"},
    {"NOM", "Nómina", "GH", "1200"},             {"SEL", "Selección y formación", "GH", "1200"},
    {"CONT", "Contabilidad", "FIN", "1300"},     {"TES", "Tesorería", "FIN", "1300"},
    {"SIS", "Sistemas", "TEC", "1400"},          {"ENS", "Ensamble", "PRO", "2100"},
    {"MANT", "Mantenimiento", "PRO", "2200"},    {"CAL", "Control de calidad", "PRO", "2300"},
    {"VEN", "Ventas", "COM", "3100"},            {"MER", "Mercadeo", "COM", "3200"},
    {"BOD", "Bodega", "LOG", "4100"},            {"DES", "Despachos", "LOG", "4200"},
};

constexpr Code kCostCentres[] = {
    {"1100", "Administración general"}, {"1200", "Gestión humana"},      {"1300", "Finanzas y contabilidad"},
    {"1400", "Tecnología de información"}, {"2100", "Planta de producción"}, {"2200", "Mantenimiento industrial"},
    {"2300", "Aseguramiento de calidad"}, {"3100", "Ventas regionales"},   {"3200", "Mercadeo y publicidad"},
    {"4100", "Almacenamiento"},         {"4200", "Distribución y transporte"},
};
// Cost centres of the projects, kept only in the second coded table; "1100" is there as well
// under its former name, which the first table overrides.
constexpr Code kProjectCostCentres[] = {
    {"9100", "Proyecto ampliación planta"}, {"9200", "Proyecto nueva sede Cali"}, {"1100", "Administración y dirección"},
};

struct Oficio {
  std::string_view code, description, grupo;
  int salary_lo, salary_hi;  // thousands of pesos a month
  int variable_percent;      // average overtime or commissions on top of the salary
};
constexpr Oficio kOficios[] = {
    {"OPE", "Operario de producción", "D", 1300, 1900, 6}, {"MON", "Montacarguista", "D", 1500, 2100, 5},
    {"CON", "Conductor", "D", 1600, 2300, 8},              {"AUX", "Auxiliar administrativo", "D", 1500, 2600, 0},
    {"TEC", "Técnico de mantenimiento", "C", 2200, 3600, 4}, {"VEN", "Asesor comercial", "C", 1700, 3000, 18},
    {"ANA", "Analista", "B", 3200, 5800, 0},               {"COO", "Coordinador", "B", 5000, 8500, 0},
    {"JEF", "Jefe de área", "A", 7500, 13000, 0},          {"GER", "Gerente", "A", 18000, 32000, 0},
};

// Criteria of the user's filter: the coded table of each and its codes.
struct Criterion {
  std::string_view table;
  std::initializer_list<Code> codes;
};
const Criterion kCriteria[] = {
    {"RelacionLaboral", {{"TI", "Término indefinido"}, {"TF", "Término fijo"}, {"OL", "Obra o labor"}}},
    {"RelacionSindical", {{"SI", "Sindicalizado"}, {"NS", "No sindicalizado"}, {"PC", "Pacto colectivo"}}},
    {"Grupo", {{"A", "Directivos"}, {"B", "Profesionales"}, {"C", "Técnicos"}, {"D", "Operativos"}}},
    {"Subgrupo",
     {{"A1", "Dirección"}, {"A2", "Jefaturas"}, {"B1", "Profesional senior"}, {"B2", "Profesional"},
      {"C1", "Técnico especializado"}, {"C2", "Técnico"}, {"D1", "Operativo calificado"}, {"D2", "Operativo"}}},
    {"Nivel", {{"1", "Estratégico"}, {"2", "Táctico"}, {"3", "Operativo"}}},
    {"Ubicacion",
     {{"MED", "Sede Medellín"}, {"ITA", "Planta Itagüí"}, {"CAL", "Sede Cali"}, {"PAL", "Bodega Palmira"},
      {"BOG", "Oficina Bogotá"}}},
    {"Sucursal", {{"S01", "Antioquia"}, {"S02", "Valle del Cauca"}, {"S03", "Cundinamarca"}}},
    {"Seccion",
     {{"SE0", "Horario de oficina"}, {"SE1", "Turno mañana"}, {"SE2", "Turno tarde"}, {"SE3", "Turno noche"}}},
    {"ClaseEmpleado", {{"P", "Permanente"}, {"T", "Temporal"}}},
    {"SubDivision",
     {{"011", "Planta"}, {"012", "Oficinas Norte"}, {"021", "Tiendas"}, {"022", "Centro de distribución"},
      {"031", "Obras"}}},
    {"Proyecto", {{"P000", "Operación general"}, {"P101", "Ampliación planta"}, {"P202", "Nueva sede Cali"}}},
};

// `logo_prefix` + the logo's file name names each company's logo.
bool write_reference_data(sqlite3* db, const std::string& logo_prefix, std::string& error) {
  {
    Rows dts(db, DtsRecord::desc(), {"TABLA", "CODIGO", "DESCRIPCION", "LOGO", "NIT", "EMPRESA"}, error);
    for (const Division& d : kDivisions) {
      if (d.company.empty()) continue;
      const std::string logo = logo_prefix + std::string(d.logo);
      dts.text(kCompanyTable).text(d.code).text(d.company).text(logo).text(d.tax_id).text(d.company).end_row();
    }
    auto coded = [&](std::string_view table, std::string_view code, std::string_view description) {
      dts.text(table).text(code).text(description).text("").text("").text("").end_row();
    };
    for (const Division& d : kDivisions) coded("Division", d.code, d.description);
    for (const Area& a : kAreas) coded("Area", a.code, a.description);
    for (const Depto& d : kDeptos) coded("Depto", d.code, d.description);
    for (const Code& c : kCostCentres) coded("Ccosto", c.code, c.description);
    for (const Oficio& o : kOficios) coded("Oficio", o.code, o.description);
    for (const Criterion& c : kCriteria) {
      for (const Code& code : c.codes) coded(c.table, code.code, code.description);
    }
  }
  {
    Rows dtx(db, DtxRecord::desc(), {"ORIGEN", "TABLA", "CODIGO", "DESCRIPCION"}, error);
    for (const Code& c : kProjectCostCentres) dtx.text("EMP").text("Ccosto").text(c.code).text(c.description).end_row();
  }
  {
    Rows cpt(db, CptRecord::desc(), {"CONCEPTO", "DESCRIPCION"}, error);
    for (const Concept& c : kConcepts) cpt.text(c.code).text(c.description).end_row();
  }
  {
    Rows tnm(db, TnmRecord::desc(), {"TIPO_NOM", "DESCRIPCION", "MULTIPLICADOR", "DIVISOR_1", "DIVISOR_2"}, error);
    tnm.text("Q").text("Nómina quincenal").real(30).real(30).real(1).end_row();
    tnm.text("M").text("Nómina mensual").real(30).real(30).real(1).end_row();
  }
  {
    Rows fac(db, FacRecord::desc(), {"TIPO_SAL", "FACTOR"}, error);
    fac.text("FIJO").real(1.0).end_row();
    fac.text("INTEGRAL").real(0.7).end_row();
  }
  {
    Rows vsy(db, VsyRecord::desc(), {"NOMBRE", "MANEJO_VAC"}, error);
    vsy.text("Grupo Empresarial Norte y Sur").text("C").end_row();
  }
  {
    // Period control of 2024: fortnights of payroll Q, months of payroll M, both of class 01.
    Rows cpr(db, CprRecord::desc(), {"TIPO_NOM", "CLASE_NOM", "ANO", "MES", "PERIODO", "F_CONTROL"}, error);
    for (int month = 1; month <= 12; ++month) {
      const std::string mes = fmt::format("{:02}", month);
      cpr.text("Q").text("01").text("2024").text(mes).text("1").date(day_of(2024, month, 1)).end_row();
      cpr.text("Q").text("01").text("2024").text(mes).text("2").date(day_of(2024, month, 16)).end_row();
      cpr.text("M").text("01").text("2024").text(mes).text("1").date(day_of(2024, month, 1)).end_row();
    }
  }
  {
    Rows vsv(db, VsvRecord::desc(), {"CLAVE", "VALOR", "DESCRIPCION", "TIPO"}, error);
    vsv.text("KORU2:CpotVac").text(kVacationConcept).text("Concepto de Vacaciones").text("Alfanumerica").end_row();
  }
  {
    Rows dnh(db, DnhRecord::desc(), {"CLASE", "FECHA", "DESCRIPCION"}, error);
    for (std::string_view clase : {"01", "02"}) {
      for (std::int32_t d = day_of(2022, 1, 1); d < day_of(2027, 1, 1); ++d) {
        if (!non_working(clase, d)) continue;
        std::string_view name = holiday(d);
        if (name.empty()) name = weekday(d) == 0 ? "Domingo" : "Sábado";
        dnh.text(clase).date(d).text(name).end_row();
      }
    }
  }
  return error.empty();
}

// ---------------------------------------------------------------------------------------------
// Employees.

constexpr std::string_view kMaleNames[] = {
    "Juan Carlos", "Luis Alberto", "Jorge Iván", "Carlos Andrés", "Andrés Felipe", "Ricardo", "Héctor Fabio",
    "Gustavo Adolfo", "José Miguel", "Santiago", "Alejandro", "Julián David", "Diego Alejandro", "Mauricio",
    "Hernán Darío", "Óscar Eduardo", "Fernando", "Camilo Ernesto", "Sebastián", "John Jairo", "Wilson",
    "Fabio Nelson", "Sergio Esteban", "Daniel", "Mateo", "Édgar Mauricio", "Jaime Alberto", "Álvaro",
    "Rubén Darío", "Nicolás"};
constexpr std::string_view kFemaleNames[] = {
    "María Fernanda", "Diana Patricia", "Ana María", "Paula Andrea", "Luz Marina", "Sandra Milena",
    "Claudia Lorena", "Natalia", "Catalina", "Laura Sofía", "Valentina", "Beatriz Elena", "Gloria Inés",
    "Adriana", "Marcela", "Juliana", "Liliana", "Ángela María", "Carolina", "Mónica Alejandra", "Luisa Fernanda",
    "Yolanda", "Sara", "Isabel Cristina", "Mariana", "Martha Lucía", "Daniela", "Lina Marcela", "Olga Lucía",
    "Ximena"};
constexpr std::string_view kSurnames[] = {
    "Restrepo", "Gómez",     "Álvarez",  "Ospina",    "Cardona",  "Muñoz",   "Zapata",      "Henao",
    "Giraldo",  "Arango",    "Londoño",  "Vélez",     "Ramírez",  "Castaño", "Valencia",    "Rojas",
    "Mejía",    "Correa",    "Hernández", "Franco",   "Osorio",   "Betancur", "Echeverri",  "Mesa",
    "Gutiérrez", "Salazar",  "Marín",    "Quintero",  "Torres",   "Agudelo", "Duque",       "Montoya",
    "Jaramillo", "Uribe",    "Posada",   "Toro",      "Escobar",  "Gaviria", "Villegas",    "Sierra",
    "Cárdenas", "Patiño",    "Acevedo",  "Cano",      "Bedoya",   "Orozco",  "Rendón",      "Pineda",
    "Castro",   "Moreno",    "Díaz",     "Rodríguez", "López",    "García",  "Martínez",    "Pérez",
    "Sánchez",  "Ruiz",      "Ortiz",    "Vargas",    "Suárez",   "Mora",    "Aristizábal", "Botero",
    "Cifuentes", "Ocampo",   "Benítez",  "Quiceno"};

// How the employee's vacation records look.
enum class Vac {
  Standard,    // one current period, all of it taken now
  Remaining,   // one current period, part of it taken now: days left
  Money,       // a current leave and a second record of the year paid in money
  None,        // only closed records: no letter
  TwoPeriods,  // the previous and the current period taken back to back
  Split,       // part taken earlier (record 1, closed), the rest now (record 2)
  Additional,  // record 1 closed, record 2 additional days, record 3 takes them now (INDIAD)
};

// How the employee's settlement movements of the demo period look.
enum class Pay {
  Normal,
  Advance,    // the vacation was paid in the previous fortnight: nothing in this one
  Many,       // a movement of nearly every concept
  ZeroGroup,  // overtime and its reversal
};

struct Employee {
  std::string code, apellidos, nombres;
  std::string division, clase, tipo_sal, area, depto, ccosto, oficio;
  std::string rel_laboral, rel_sindical, grupo, subgrupo, nivel, ubicacion, seccion, sucursal, clase_emp;
  std::string subdivision, proyecto, estado;
  double salary = 0, previous_salary = 0;
  int variable_percent = 0;
  std::int32_t hired = 0;
  std::int32_t leave = 0;  // first day of the leave that the demo period settles
  Vac vac = Vac::Standard;
  int vac_days = 0;  // Remaining: days left; Money: days paid in money; Split: days left
  Pay pay = Pay::Normal;
  bool loan = false, fund = false, life_insurance = false;
};

struct Fixed {
  std::string_view apellidos, nombres, division, clase, oficio, depto, ccosto;  // ccosto empty: the depto's
  int salary;  // pesos a month
  int hired_year, hired_month, hired_day;
  int leave_day;  // of July 2024
  Vac vac;
  int vac_days;
  Pay pay;
  std::string_view estado;
};

constexpr Fixed kFixed[] = {
    {"Restrepo Gómez", "Juan Carlos", "01", "01", "ANA", "CONT", "", 4200000, 2016, 3, 14, 2, Vac::Standard, 0, Pay::Normal, ""},
    {"Álvarez Ospina", "María Fernanda", "01", "01", "AUX", "NOM", "", 2150000, 2019, 5, 6, 8, Vac::Remaining, 5, Pay::Normal, ""},
    {"Cardona Muñoz", "Luis Alberto", "01", "01", "OPE", "ENS", "", 1450000, 2014, 2, 17, 3, Vac::Money, 7, Pay::Normal, ""},
    {"Zapata Henao", "Diana Patricia", "01", "01", "TEC", "MANT", "", 2900000, 2012, 6, 4, 15, Vac::Standard, 0, Pay::Normal, ""},
    {"Giraldo Arango", "Jorge Iván", "01", "01", "COO", "BOD", "", 6300000, 2010, 1, 20, 0, Vac::None, 0, Pay::Normal, ""},
    {"Londoño Vélez", "Ana María", "01", "01", "ANA", "SIS", "", 4800000, 2017, 4, 10, 1, Vac::Standard, 0, Pay::Advance, ""},
    {"Ramírez Castaño", "Carlos Andrés", "01", "01", "COO", "CAL", "", 7400000, 2008, 3, 3, 4, Vac::Standard, 0, Pay::Many, ""},
    {"Valencia Rojas", "Paula Andrea", "02", "02", "VEN", "VEN", "", 2600000, 2018, 2, 12, 8, Vac::Standard, 0, Pay::Normal, ""},
    {"Mejía Correa", "Andrés Felipe", "03", "01", "TEC", "MANT", "9200", 3100000, 2020, 6, 1, 10, Vac::Standard, 0, Pay::Normal, ""},
    {"Hernández Franco", "Luz Marina", "01", "01", "AUX", "GER", "", 2450000, 2011, 1, 24, 1, Vac::TwoPeriods, 0, Pay::Normal, ""},
    {"Osorio Betancur", "Sandra Milena", "02", "01", "ANA", "TES", "", 3900000, 2015, 1, 12, 9, Vac::Split, 2, Pay::Normal, ""},
    {"Echeverri Mesa", "Ricardo", "01", "01", "GER", "GER", "", 24000000, 2009, 2, 2, 2, Vac::Standard, 0, Pay::Normal, ""},
    {"Gutiérrez Salazar", "Claudia Lorena", "03", "01", "COO", "ENS", "9100", 5600000, 2013, 4, 22, 11, Vac::Standard, 0, Pay::Normal, ""},
    {"Marín Quintero", "Héctor Fabio", "01", "01", "OPE", "ENS", "", 1300000, 2016, 8, 29, 5, Vac::Standard, 0, Pay::Advance, "R"},
    {"Torres Agudelo", "Natalia", "02", "02", "AUX", "DES", "", 1900000, 2021, 3, 8, 5, Vac::Standard, 0, Pay::ZeroGroup, ""},
    {"Duque Montoya", "Gustavo Adolfo", "02", "02", "JEF", "MER", "", 9200000, 2007, 1, 15, 15, Vac::Additional, 0, Pay::Normal, ""},
};
constexpr int kFixedCount = 25;  // 1001..1025; those after kFixed are ordinary letters
constexpr std::uint64_t kFixedSeed = 20240701;

const Oficio& oficio_of(std::string_view code) {
  for (const Oficio& o : kOficios) {
    if (o.code == code) return o;
  }
  return kOficios[0];
}

const Depto& depto_of(std::string_view code) {
  for (const Depto& d : kDeptos) {
    if (d.code == code) return d;
  }
  return kDeptos[0];
}

double round_to(double v, double unit) { return std::round(v / unit) * unit; }

// The fields that follow from the division, department and trade, with a little variation.
void complete(Employee& e, Rng& rng) {
  const Depto& depto = depto_of(e.depto);
  const Oficio& oficio = oficio_of(e.oficio);
  e.area = std::string(depto.area);
  if (e.ccosto.empty()) e.ccosto = std::string(depto.cost_centre);
  e.tipo_sal = e.salary >= 13 * kMinimumWage ? "INTEGRAL" : "FIJO";
  e.grupo = std::string(oficio.grupo);
  e.subgrupo = e.grupo + (rng.percent(50) ? "1" : "2");
  e.nivel = e.grupo == "A" ? "1" : e.grupo == "B" ? "2" : "3";
  e.variable_percent = oficio.variable_percent;
  e.rel_laboral = rng.percent(80) ? "TI" : rng.percent(75) ? "TF" : "OL";
  e.clase_emp = e.rel_laboral == "TI" ? "P" : "T";
  e.rel_sindical = e.grupo == "A" || e.grupo == "B" ? "NS" : rng.percent(50) ? "SI" : rng.percent(60) ? "NS" : "PC";
  const bool plant = e.area == "PRO";
  e.seccion = plant ? std::string(rng.pick({"SE1", "SE2", "SE3"})) : "SE0";
  if (e.division == "01") {
    e.ubicacion = plant ? "ITA" : "MED";
    e.sucursal = "S01";
    e.subdivision = plant ? "011" : "012";
    e.proyecto = "P000";
  } else if (e.division == "02") {
    e.ubicacion = e.area == "LOG" ? "PAL" : "CAL";
    e.sucursal = "S02";
    e.subdivision = e.area == "LOG" ? "022" : "021";
    e.proyecto = e.area == "COM" && rng.percent(30) ? "P202" : "P000";
  } else {
    e.ubicacion = "BOG";
    e.sucursal = "S03";
    e.subdivision = "031";
    e.proyecto = "P101";
  }
  e.previous_salary = std::max(kMinimumWage2023, round_to(e.salary / 1.1, 10000));
  e.loan = rng.percent(30);
  e.fund = rng.percent(40);
  e.life_insurance = rng.percent(20);
}

Employee fixed_employee(int index, Rng& rng) {
  const Fixed& f = kFixed[index];
  Employee e;
  e.code = std::to_string(1001 + index);
  e.apellidos = std::string(f.apellidos);
  e.nombres = std::string(f.nombres);
  e.division = std::string(f.division);
  e.clase = std::string(f.clase);
  e.oficio = std::string(f.oficio);
  e.depto = std::string(f.depto);
  e.ccosto = std::string(f.ccosto);
  e.salary = f.salary;
  e.hired = day_of(f.hired_year, f.hired_month, f.hired_day);
  e.leave = f.leave_day > 0 ? day_of(2024, 7, f.leave_day) : 0;
  e.vac = f.vac;
  e.vac_days = f.vac_days;
  e.pay = f.pay;
  e.estado = std::string(f.estado);
  complete(e, rng);
  return e;
}

// An employee drawn from `rng`; `ordinary` keeps the patterns at a plain letter.
Employee random_employee(int code, Rng& rng, bool ordinary, std::string_view division) {
  Employee e;
  e.code = std::to_string(code);
  const bool female = rng.percent(50);
  e.nombres = std::string(female ? rng.pick(kFemaleNames) : rng.pick(kMaleNames));
  e.apellidos = fmt::format("{} {}", rng.pick(kSurnames), rng.pick(kSurnames));
  e.division = std::string(division);
  if (e.division.empty()) {
    const int r = rng.between(0, 99);
    e.division = r < 55 ? "01" : r < 95 ? "02" : "03";
  }
  static constexpr std::string_view north[] = {"GER", "JUR", "NOM", "SEL", "CONT", "TES", "SIS", "ENS", "ENS",
                                               "ENS", "MANT", "MANT", "CAL", "BOD", "DES"};
  static constexpr std::string_view south[] = {"GER", "CONT", "TES", "VEN", "VEN", "VEN", "MER", "BOD", "BOD", "DES"};
  static constexpr std::string_view projects[] = {"ENS", "MANT", "GER"};
  e.depto = std::string(e.division == "01" ? rng.pick(north) : e.division == "02" ? rng.pick(south) : rng.pick(projects));
  const std::string_view area = depto_of(e.depto).area;
  static constexpr std::string_view office[] = {"AUX", "AUX", "ANA", "ANA", "COO", "JEF"};
  static constexpr std::string_view plant[] = {"OPE", "OPE", "OPE", "OPE", "TEC", "TEC", "COO", "JEF"};
  static constexpr std::string_view logistics[] = {"MON", "MON", "CON", "CON", "AUX", "COO"};
  static constexpr std::string_view sales[] = {"VEN", "VEN", "VEN", "VEN", "COO", "JEF"};
  e.oficio = std::string(area == "PRO" ? rng.pick(plant) : area == "LOG" ? rng.pick(logistics)
                         : area == "COM" ? rng.pick(sales) : rng.pick(office));
  if (e.depto == "GER" && rng.percent(15)) e.oficio = "GER";
  const Oficio& oficio = oficio_of(e.oficio);
  e.salary = rng.percent(10) && oficio.salary_lo <= 1300 ? kMinimumWage
                                                          : rng.between(oficio.salary_lo / 10, oficio.salary_hi / 10) * 10000.0;
  if (e.division == "03") e.ccosto = rng.percent(70) ? (rng.percent(50) ? "9100" : "9200") : "";
  else if (rng.percent(1)) e.ccosto = "9900";  // in neither coded table: the description is blank
  e.clase = rng.percent(e.division == "02" ? 60 : 25) ? "02" : "01";
  e.hired = day_of(2004, 1, 1) + rng.between(0, day_of(2023, 5, 31) - day_of(2004, 1, 1));
  e.leave = next_working(e.clase, day_of(2024, 7, rng.between(1, 15)));
  if (ordinary) {
    e.vac = Vac::Standard;
  } else {
    const int r = rng.between(0, 99);
    e.vac = r < 60 ? Vac::Standard : r < 70 ? Vac::Remaining : r < 77 ? Vac::Money : r < 82 ? Vac::None
            : r < 87 ? Vac::TwoPeriods : r < 93 ? Vac::Split : r < 96 ? Vac::Additional : Vac::Standard;
    e.vac_days = e.vac == Vac::Remaining ? rng.pick({3, 5, 7, 10})
                 : e.vac == Vac::Money ? rng.between(2, 7) : e.vac == Vac::Split ? rng.between(0, 3) : 0;
    const int p = rng.between(0, 999);
    e.pay = p < 40 ? Pay::Advance : p < 45 ? Pay::ZeroGroup : p < 47 ? Pay::Many : Pay::Normal;
    if (rng.percent(2)) {
      e.estado = "R";
      e.pay = Pay::Advance;
    }
  }
  complete(e, rng);
  return e;
}

// ---------------------------------------------------------------------------------------------
// Vacation records and settlement movements of one employee.

struct VacRow {
  int ano = 0, cns = 1;
  std::int32_t f_sal_p = 0, f_sal_r = 0, f_reg_r = 0;
  double dias_p = 15, dias_vac = 0, dias_t = 0, dias_din = 0;
  std::string_view estado = "1", ind_dinero = "0", indiad = "";
  bool paid_now = false;  // settled in the demo period
};

struct MlqRow {
  std::string_view concepto;
  double horas, valor, base;
  std::string_view estado = "";
  int periodo = 1;  // 1: the demo fortnight; 2: the previous one (second fortnight of June)
};

class EmployeeWriter {
 public:
  EmployeeWriter(sqlite3* db, std::string& error)
      : emp_(db, EmpRecord::desc(),
             {"EMPLEADO", "APELLIDOS", "NOMBRES", "AREA", "OFICIO", "CLASE_C", "REL_LABORAL", "REL_SINDICAL", "GRUPO",
              "SUBGRUPO", "DEPTO", "CCOSTO", "TIPO_SAL", "CLASE_E", "UBICACION", "NIVEL", "SECCION", "SUCURSAL",
              "CLASE_EMP", "DIVISION", "SUBDIVISION", "PROYECTO", "TIPO_NOM", "CLASE_NOM", "ESTADO"},
             error),
        hsl_(db, HslRecord::desc(), {"EMPLEADO", "FECHA", "SALARIO"}, error),
        vac_(db, VacRecord::desc(),
             {"CNSVAC", "EMPLEADO", "ANO", "CNS", "DPTO", "F_SAL_P", "F_REG_P", "DIAS_VAC", "F_SAL_R", "F_REG_R",
              "DIAS_DINERO", "DIAS_P", "DIAS_T", "ESTADO", "APELLIDO", "IND_DINERO", "DIAS_DIN", "CLASE", "F_LIQ",
              "ANOP", "MESP", "PRDP", "TIPO_NOM", "CLASE_NOM", "CCOSTO", "DIVISION", "INDIAD"},
             error),
        mlq_(db, MlqRecord::desc(),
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
      vac_.integer(++vac_seq_).text(e.code).integer(v.ano).integer(v.cns).text(e.depto).date(v.f_sal_p)
          .date(v.f_reg_r).real(v.dias_vac).date(v.f_sal_r).date(v.f_reg_r).real(v.dias_din).real(v.dias_p)
          .real(v.dias_t).text(v.estado).text(e.apellidos).text(v.ind_dinero).real(v.dias_din).text(e.clase)
          .date(current ? day_of(2024, 7, 12) : v.f_sal_r).text(current ? "2024" : "")
          .text(current ? "07" : "").text(current ? "1" : "").text("Q").text("01").text(e.ccosto).text(e.division)
          .text(v.indiad);
      vac_.end_row();
    }
    if (e.estado.empty()) write_movements(e, rows, previous_period);
  }

 private:
  // The accrual period of year `ano` runs from the anniversary of the hiring in that year to
  // the day before the next one; F_SAL_P is that next anniversary, when the days are earned.
  static std::int32_t earned(const Employee& e, int ano) {
    const Ymd h = ymd_of(e.hired);
    return day_of(ano + 1, h.month, h.day);
  }

  // A leave taken some time after the days were earned, for the closed records.
  static VacRow closed(const Employee& e, int ano, int cns, int days, int after) {
    VacRow v;
    v.ano = ano;
    v.cns = cns;
    v.f_sal_p = earned(e, ano);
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
    const int current = earned(e, 2023) <= day_of(2024, 6, 30) ? 2023 : 2022;
    Vac vac = e.vac;
    if (vac == Vac::TwoPeriods && current - 1 < hired_year) vac = Vac::Standard;
    // Split and additional days need an earlier leave between the anniversary and this one.
    // The earlier leave starts at least 20 days after the anniversary and 30 before this one.
    const int room = e.leave - earned(e, current) - 50;
    if ((vac == Vac::Split || vac == Vac::Additional) && room < 0) vac = Vac::Standard;

    std::vector<VacRow> rows;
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
        rows.push_back(now(current, 1, 15, first.f_reg_r));
        break;
      }
      case Vac::Split: {
        const int taken = 6;
        VacRow before = closed(e, current, 1, taken, 20 + rng.between(0, room));
        rows.push_back(before);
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
        on_leave += std::max(0, std::min(v.f_reg_r, period_end()) - std::max(v.f_sal_r, period_start()));
        leave_days += v.f_reg_r - v.f_sal_r;
        working_days += static_cast<int>(v.dias_vac);
      }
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
      write_rows(e, rows);
      return;
    }

    double earnings = 0;
    auto earn = [&](std::string_view concepto, double horas, double valor, double row_base = 0) {
      rows.push_back({concepto, horas, std::round(valor), row_base});
      earnings += std::round(valor);
    };
    if (worked > 0) earn(integral ? "002" : "001", worked * 8.0, daily * worked, e.salary);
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
    if (leave_days > 0) earn(kVacationConcept, working_days * 8.0, base / 30 * leave_days, base);
    if (money_days > 0) earn("106", money_days * 8.0, base / 30 * money_days, base);
    const double ibc = (integral ? 0.7 : 1.0) * earnings;
    if (e.salary <= 2 * kMinimumWage && worked > 0) rows.push_back({"020", 0, std::round(kTransportAid / 30 * worked), 0});
    if (e.division == "01" && leave_days > 0) rows.push_back({"107", 0, std::round(daily * 5), 0});

    rows.push_back({"201", 0, std::round(ibc * 0.04), ibc});
    rows.push_back({"202", 0, std::round(ibc * 0.04), ibc});
    if (e.salary >= 4 * kMinimumWage) rows.push_back({"203", 0, std::round(ibc * 0.01), ibc});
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
  std::int64_t vac_seq_ = 0, mlq_seq_ = 0;
};

bool write_employees(sqlite3* db, const DemoOptions& options, std::string& error) {
  EmployeeWriter writer(db, error);
  Rng fixed_rng(kFixedSeed);
  Rng rng((std::uint64_t{options.seed} << 32) ^ 0x6B6F727532ull);
  const int count = std::max(0, options.employees);
  for (int i = 0; i < count && error.empty(); ++i) {
    if (i < static_cast<int>(std::size(kFixed))) {
      writer.write(fixed_employee(i, fixed_rng), true);
    } else if (i < kFixedCount) {
      const std::string_view division = (i % 2) == 0 ? "01" : "02";
      writer.write(random_employee(1001 + i, fixed_rng, true, division), true);
    } else {
      writer.write(random_employee(1001 + i, rng, false, ""), false);
    }
  }
  return error.empty();
}

std::string read_whole(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The logos the company rows name: `prefix` + "logo-norte.png" ... The logos are copied beside
// the database as DBNAME-logo-norte.png ..., unless the options name a folder to point into.
bool demo_logos(const std::filesystem::path& db, const DemoOptions& options, std::string& prefix,
                std::string& error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (options.assets_dir.empty()) {
    error = "the demo's logos were not found";
    return false;
  }
  const fs::path assets = fs::absolute(options.assets_dir, ec).lexically_normal();
  for (const Division& d : kDivisions) {
    if (!d.logo.empty() && !fs::is_regular_file(assets / d.logo, ec)) {
      error = fmt::format("the demo's logo {} is missing", (assets / d.logo).string());
      return false;
    }
  }
  std::size_t longest = 0;
  for (const Division& d : kDivisions) longest = std::max(longest, d.logo.size());
  if (!options.logo_folder.empty()) {
    prefix = (fs::absolute(options.logo_folder, ec).lexically_normal() / "").string();
  } else {
    const fs::path beside = fs::absolute(db, ec).lexically_normal();
    prefix = (beside.parent_path() / beside.stem()).string() + "-";
    for (const Division& d : kDivisions) {
      if (d.logo.empty()) continue;
      const fs::path from = assets / d.logo, to = prefix + std::string(d.logo);
      if (fs::exists(fs::symlink_status(to, ec))) {
        // Kept when it is the demo's logo already (a second demo beside the first); anything
        // else of that name is the user's and stays.
        if (fs::is_regular_file(fs::symlink_status(to, ec)) && read_whole(to) == read_whole(from)) continue;
        error = fmt::format("{} exists and is not the demo's logo; the demo copies its logos beside the database",
                            to.string());
        return false;
      }
      if (!fs::copy_file(from, to, ec)) {
        error = fmt::format("cannot copy the demo's logo to {}: {}", to.string(), ec.message());
        return false;
      }
    }
  }
  // The company row's LOGO field holds 255 characters; a longer name would be cut.
  constexpr std::size_t kLogoField = sizeof(DtsRecord{}.LOGO) - 1;
  if (prefix.size() + longest > kLogoField) {
    error = fmt::format("the demo's logo path {} is longer than the {} characters a company row holds", prefix +
                        std::string(kDivisions[0].logo), kLogoField);
    return false;
  }
  return true;
}

// A server database gets the demo made in a temporary SQLite file first, then copied table by
// table with the schema in one transaction: the same rows, byte for byte, as a demo file.
bool make_server_demo_database(const std::string& uri, const DemoOptions& options, std::string& error) {
  namespace fs = std::filesystem;
  auto server = DataLayer::open(uri, false, error);
  if (!server) return false;
  if (server->has_schema()) {
    error = fmt::format("{} already holds the koru2 schema; the demo needs a database without it", server->name());
    return false;
  }
  std::error_code ec;
  std::string folder = (fs::temp_directory_path(ec) / "koru2-demo-XXXXXX").string();
  if (!::mkdtemp(folder.data())) {
    error = fmt::format("cannot make a temporary folder for the demo data: {}", std::strerror(errno));
    return false;
  }
  const std::string file = folder + "/demo.db";
  DemoOptions local_options = options;
  if (local_options.logo_folder.empty()) local_options.logo_folder = options.assets_dir;  // no file to put them beside
  bool made = make_demo_database(file, local_options, error);
  if (made) {
    auto local = DataLayer::open(file, false, error);
    made = local && server->begin_write(error);
    if (made) {
      made = server->create_schema(error) && copy_database(*local, *server, error) && server->commit_write(error);
      if (!made) server->rollback_write();
    }
    if (made) server->prepare("ANALYZE")->step();  // the planner's statistics for the new rows
    if (!made) error = fmt::format("cannot write the demo data into {}: {}", server->name(), error);
  }
  fs::remove_all(folder, ec);
  return made;
}

}  // namespace

bool make_demo_database(const std::string& path, const DemoOptions& options, std::string& error) {
  if (is_server_uri(path)) return make_server_demo_database(path, options, error);
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path file(path);
  const bool existed = fs::exists(file, ec);
  if (existed && (!fs::is_regular_file(file, ec) || fs::file_size(file, ec) > 0)) {
    error = fmt::format("{} already exists; the demo database must be a new file", path);
    return false;
  }
  std::string logo_prefix;
  if (!demo_logos(file, options, logo_prefix, error)) return false;

  auto discard = [&] {
    if (!existed) fs::remove(file, ec);
  };
  if (!create_schema(path, error)) {
    discard();
    return false;
  }
  {
    auto db = SqlDb::open(path, false, error);
    if (!db) {
      discard();
      return false;
    }
    std::string ignored;
    // A new file written in one go: the rollback journal can stay in memory, and nothing needs
    // to reach the disk before the end.
    db->exec("PRAGMA cache_size = -65536", ignored);
    db->exec("PRAGMA journal_mode = MEMORY", ignored);
    db->exec("PRAGMA synchronous = OFF", ignored);
    if (!db->exec("BEGIN", error)) {
      error = fmt::format("cannot write the demo data into {}: {}", path, error);
      db.reset();
      discard();
      return false;
    }
    // The secondary indexes are built once the rows are in: much faster than row by row.
    std::vector<std::pair<std::string, std::string>> indexes;
    {
      std::string ignored_error;
      Stmt list = prepare(db->handle(), "SELECT name, sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL",
                          ignored_error);
      while (list && sqlite3_step(list.get()) == SQLITE_ROW) {
        indexes.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(list.get(), 0)),
                             reinterpret_cast<const char*>(sqlite3_column_text(list.get(), 1)));
      }
    }
    std::string failure;
    bool written = true;
    for (const auto& [name, sql] : indexes) written = written && db->exec("DROP INDEX " + name, failure);
    written = written && write_reference_data(db->handle(), logo_prefix, failure) &&
              write_employees(db->handle(), options, failure);
    for (const auto& [name, sql] : indexes) written = written && db->exec(sql, failure);
    written = written && db->exec("COMMIT", failure);
    if (!written) {
      db->exec("ROLLBACK", ignored);
      error = fmt::format("cannot write the demo data into {}: {}", path, failure);
      db.reset();
      discard();
      return false;
    }
  }
  return true;
}

}  // namespace koru2

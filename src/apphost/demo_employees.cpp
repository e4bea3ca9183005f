/*
 * Produces the demo employees one after another: 16 from a hand-written table, nine plain ones up
 * to kFixedCount, and from then on employees drawn from the caller's seed. Both paths end in
 * complete(), which derives area, cost centre, group, location and similar fields, so division,
 * department, trade and salary must be set before it. The first 25 share a generator with a
 * constant seed and the rest use another, so the user's seed can't disturb them. Adding, removing
 * or reordering a draw changes the employees that follow.
 */
#include "apphost/demo_employees.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string_view>

#include "apphost/demo_calendar.h"
#include "apphost/demo_reference.h"

// GCC 12 at -O3 takes the assignments of short literals to the employees' strings below for
// overlapping copies (a false positive of its -Wrestrict) and would stop a Release build with -Werror.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
#pragma GCC diagnostic ignored "-Wrestrict"
#endif

namespace koru2::demo {

namespace {

// pick() takes a random number modulo the length of the array, so adding or removing a name in
// these lists also changes which names an existing seed gives.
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

// The first employees, 1001 on; the rest of the first kFixedCount are ordinary letters drawn
// from kFixedSeed.
struct Fixed {
  std::string_view apellidos, nombres, division, clase, oficio, depto, ccosto;  // ccosto empty: the depto's
  int salary;  // pesos a month
  int hired_year, hired_month, hired_day;
  // 0 stands for no leave and becomes a `leave` of 0.
  int leave_day;  // of July 2024
  Vac vac;
  int vac_days;
  Pay pay;
  // When it is not empty, the payroll writer leaves out the employee's settlement movements.
  std::string_view estado;
};

// The position gives the employee code: the first row is 1001, the ninth 1009. A row put in the
// middle renumbers those after it, and the payroll writer gives code 1001 an annulled movement of
// its own.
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
constexpr std::uint64_t kFixedSeed = 20240701;

// The fields that follow from the division, department and trade, with a little variation.
void complete(Employee& e, Rng& rng) {
  const Depto& depto = depto_of(e.depto);
  const Oficio& oficio = oficio_of(e.oficio);
  e.area = std::string(depto.area);
  // Only an empty cost centre takes the department's, so a project centre set earlier, such as
  // 9200 for employee 1009, is kept.
  if (e.ccosto.empty()) e.ccosto = std::string(depto.cost_centre);
  e.tipo_sal = e.salary >= 13 * kMinimumWage ? "INTEGRAL" : "FIJO";
  e.grupo = std::string(oficio.grupo);
  e.subgrupo = e.grupo + (rng.percent(50) ? "1" : "2");
  e.nivel = e.grupo == "A" ? "1" : e.grupo == "B" ? "2" : "3";
  e.variable_percent = oficio.variable_percent;
  // The second draw is made only in the 20% that fail the first, so the shares are 80% TI, 15% TF
  // and 5% OL.
  e.rel_laboral = rng.percent(80) ? "TI" : rng.percent(75) ? "TF" : "OL";
  e.clase_emp = e.rel_laboral == "TI" ? "P" : "T";
  // Groups A and B are NS without a draw; the others come out as 50% SI, 30% NS and 20% PC.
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
  // Undoes a raise of 10% to the nearest 10000: 4200000 / 1.1 is about 3818182, which becomes
  // 3820000. The lower limit keeps the earlier pay from falling below the 2023 minimum wage.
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
  // Repeated entries are weights, since pick() chooses among positions: ENS fills 3 of the 15
  // places, so about 20% of this division works there.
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
  // The range is in thousands of pesos; dividing by 10 and multiplying by 10000 gives salaries in
  // steps of 10000, so a lower end of 1300 means 1300000. About one in ten employees whose trade
  // starts at 1300 or less gets exactly the minimum wage.
  e.salary = rng.percent(10) && oficio.salary_lo <= 1300 ? kMinimumWage
                                                          : rng.between(oficio.salary_lo / 10, oficio.salary_hi / 10) * 10000.0;
  // About 35% get each project centre; the other 30% stay empty and complete() fills in the
  // department's.
  if (e.division == "03") e.ccosto = rng.percent(70) ? (rng.percent(50) ? "9100" : "9200") : "";
  else if (rng.percent(1)) e.ccosto = "9900";  // in neither coded table: the description is blank
  e.clase = rng.percent(e.division == "02" ? 60 : 25) ? "02" : "01";
  // With hirings ending on 31 May 2023, even the newest employee has completed a year of service
  // before July 2024, and vacation_rows() finds a period already earned.
  e.hired = day_of(2004, 1, 1) + rng.between(0, day_of(2023, 5, 31) - day_of(2004, 1, 1));
  // The working calendar depends on the class, so `clase` has to be set before this.
  e.leave = next_working(e.clase, day_of(2024, 7, rng.between(1, 15)));
  if (ordinary) {
    e.vac = Vac::Standard;
  } else {
    const int r = rng.between(0, 99);
    // One number decides the pattern: Standard 64% (below 60 and from 96 on), Remaining 10%, Money
    // 7%, None 5%, TwoPeriods 5%, Split 6% and Additional 3%.
    e.vac = r < 60 ? Vac::Standard : r < 70 ? Vac::Remaining : r < 77 ? Vac::Money : r < 82 ? Vac::None
            : r < 87 ? Vac::TwoPeriods : r < 93 ? Vac::Split : r < 96 ? Vac::Additional : Vac::Standard;
    // The limits leave days to take now out of the yearly 15: at least 5 for Remaining, 8 for
    // Money, and 6 for Split after the 6 taken earlier.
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

}  // namespace

// Halves go away from zero: 25 with a unit of 10 gives 30. `unit` must not be 0.
double round_to(double v, double unit) { return std::round(v / unit) * unit; }

// The seed fills the upper half of the state and is then mixed with a constant. XOR is reversible,
// so different seeds start from different states, and seed 0 does not start from 0.
EmployeeSource::EmployeeSource(std::uint32_t seed)
    : fixed_rng_(kFixedSeed), rng_((std::uint64_t{seed} << 32) ^ 0x6B6F727532ull) {}

Employee EmployeeSource::next() {
  // index_ moves on before the employee is made, so last_was_fixed() sees the number of employees
  // given so far: after the 25th call it is 25 and the answer is still true, after the 26th it is
  // false.
  const int i = index_++;
  if (i < static_cast<int>(std::size(kFixed))) return fixed_employee(i, fixed_rng_);
  if (i < kFixedCount) {
    // Alternates the two divisions: 1017 (i = 16) gets 01 and 1018 gets 02.
    const std::string_view division = (i % 2) == 0 ? "01" : "02";
    return random_employee(1001 + i, fixed_rng_, true, division);
  }
  return random_employee(1001 + i, rng_, false, "");
}

}  // namespace koru2::demo

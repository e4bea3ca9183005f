#pragma once
// The demo's employees: the first 25 the same whatever the seed, each showing one kind of letter
// (the table of the first ones, then ordinary letters of both divisions), those after them drawn
// from the seed with the same patterns and random variation.

#include <cstdint>
#include <string>

#include "apphost/demo_random.h"

namespace koru2::demo {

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

inline constexpr int kFixedCount = 25;  // 1001..1025, the same whatever the seed

// The employees one after another, from 1001 on.
class EmployeeSource {
 public:
  explicit EmployeeSource(std::uint32_t seed);
  Employee next();
  // Whether the employee next() gave last is one of the first kFixedCount.
  bool last_was_fixed() const { return index_ <= kFixedCount; }

 private:
  Rng fixed_rng_, rng_;
  int index_ = 0;
};

double round_to(double v, double unit);

}  // namespace koru2::demo

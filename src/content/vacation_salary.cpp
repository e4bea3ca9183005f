// The salary that the letter prints for the employee found by the vacation scan.
#include <cmath>

#include "content/vacation_steps.h"
#include "platform/decimal/decimal.h"
#include "run/run.h"

namespace koru2 {

Real letter_salary(Real amount, Real multiplier, Real divisor_1, Real divisor_2, Real factor) {
  const Real divisor = divisor_2 * divisor_1;
  if (divisor == 0) return 0;
  Real salary = amount / divisor * multiplier;
  salary = salary * factor;
  if (!std::isfinite(salary)) return 0;
  return round_whole(salary);
}

void compute_salary(Run& run) {
  Host& host = run.host;
  LocState& loc = run.loc();

  // A payroll type that is not on file leaves the buffer cleared, divisors 0: the salary is 0.
  host.tnm.clear();
  host.tnm.TIPO_NOM = host.glo.TIPO_NOM.view();
  host.file(FileId::TNM).fetch();

  loc.FACTOR = host.O_FACTOR(host.emp.TIPO_SAL.view());

  host.hsl.clear();
  loc.HAY_HSL = host.O_CNSHSL();
  if (loc.HAY_HSL != 0) host.hsl.clear();

  loc.SALARIO = letter_salary(host.hsl.SALARIO, host.tnm.MULTIPLICADOR, host.tnm.DIVISOR_1,
                              host.tnm.DIVISOR_2, loc.FACTOR);
}

}  // namespace koru2

// The demo's letters into cartas.pdf, from C++ (koru2 demo --db demo.db; ./letters demo.db).
#include <koru2/letters.h>

#include <iostream>

int main(int argc, char** argv) {
  koru2::LetterOptions options;
  options.db = argc > 1 ? argv[1] : "demo.db";
  options.payroll_type = "Q", options.payroll_class = "01", options.company_table = "CIAS";
  options.year = "2024", options.month = "07", options.period = "1", options.date = "2024-07-12";
  const koru2::LetterResult result = koru2::run_letters(options);
  std::cout << result.summary << '\n';
  for (const std::string& failure : result.failures) std::cerr << failure << '\n';
  return result.exit_status;
}

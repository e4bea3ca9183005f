/* The demo's letters into cartas.pdf, from C (koru2 demo --db demo.db; ./letters-c demo.db). */
#include <koru2/koru2_c.h>
#include <stdio.h>

int main(int argc, char **argv) {
  /* Each row pairs an option's name with its value, both as strings; the first argument replaces
     only the database path. */
  const char *demo[][2] = {{"db", argc > 1 ? argv[1] : "demo.db"}, {"payroll-type", "Q"}, {"payroll-class", "01"},
                           {"year", "2024"}, {"month", "07"}, {"period", "1"}, {"company-table", "CIAS"},
                           {"date", "2024-07-12"}};
  koru2_options *options = koru2_options_new();
  /* The row count comes from the array's size, 8 here, so an added row is picked up by itself. */
  for (size_t i = 0; i < sizeof demo / sizeof demo[0]; ++i) koru2_options_set(options, demo[i][0], demo[i][1]);
  koru2_result *result = koru2_result_new();
  int status = koru2_letters_run(options, result);
  printf("koru2 %s: %s\n", koru2_version(), koru2_result_summary(result));
  for (size_t i = 0; i < koru2_result_failure_count(result); ++i) fprintf(stderr, "%s\n", koru2_result_failure(result, i));
  /* The result is released only after its last failure is printed; the status already sits in a
     plain int. */
  koru2_result_free(result);
  koru2_options_free(options);
  return status;
}

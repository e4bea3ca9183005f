// The trace file of a run with the trace switched on: the exact lines for a small database of
// three employees, and the structure of the demo's trace, employee by employee.
#include <map>

#include "common/matchers.h"
#include "e2e/e2e.h"

namespace koru2::e2e {
namespace {

std::string golden() { return read_file(KORU2_SOURCE_DIR "/tests/e2e/golden/trace_three_employees.txt"); }

// Three employees, vacation handling by the class of offset "E":
// A1: record (2023,1) in use, (2023,2) closed, (2023,3) in use, paid in money and marked, so that
//     it brings (2023,2) into the balance; only (2023,1)'s leave is counted, against class 02.
// B2: a closed record only: no letter, yet its day counts are traced.
// C3: a single period paid in money, counted, across the year's end, against class 01.
void three_employees(const Db& db) {
  db.exec(R"(
    INSERT INTO VSY (NOMBRE, MANEJO_VAC) VALUES ('Pruebas', 'E');
    INSERT INTO TNM (TIPO_NOM, DESCRIPCION, MULTIPLICADOR, DIVISOR_1, DIVISOR_2) VALUES ('Q', 'Quincenal', 30, 30, 1);
    INSERT INTO EMP (EMPLEADO, APELLIDOS, NOMBRES, CLASE_C, CLASE_E, TIPO_NOM, CLASE_NOM, CCOSTO) VALUES
      ('A1', 'Arango Mejía', 'Ana Lucía', '01', '02', 'Q', '01', '100'),
      ('B2', 'Bedoya', 'Bernardo', '02', '01', 'Q', '01', '100'),
      ('C3', 'Cano', 'Clara', '02', '01', 'Q', '01', '100');
    INSERT INTO HSL (EMPLEADO, FECHA, SALARIO) VALUES ('A1', '2024-01-01', 3000000),
      ('B2', '2024-01-01', 2000000), ('C3', '2024-01-01', 1500000);
    INSERT INTO VAC (EMPLEADO, ANO, CNS, F_SAL_P, F_SAL_R, F_REG_R, DIAS_P, DIAS_T, DIAS_VAC, DIAS_DINERO,
                     ESTADO, IND_DINERO, DIAS_DIN, INDIAD) VALUES
      ('A1', 2023, 1, '2024-03-15', '2024-07-01', '2024-07-16', 15, 0, 10, 0, '1', '0', 0, ''),
      ('A1', 2023, 2, '2024-03-15', '', '', 0.5, 0, 3, 1, '2', '0', 0, ''),
      ('A1', 2023, 3, '2024-03-15', '2024-07-16', '2024-07-18', 0, 0, 0, 1.5, '1', '1', 2, 'S'),
      ('B2', 2022, 1, '2023-05-01', '2023-06-01', '2023-06-16', 15, 15, 15, 0, '2', '0', 0, ''),
      ('C3', 2024, 1, '2024-06-01', '2024-12-23', '2025-01-02', 15, 0, 7, 0, '1', '1', 3, '');
    INSERT INTO DNH (CLASE, FECHA) VALUES ('02', '2024-07-07'), ('02', '2024-07-14'), ('01', '2024-07-02'),
      ('01', '2024-12-25'), ('01', '2025-01-01'), ('02', '2024-12-24');
  )");
}

std::vector<std::string> period() {
  return {"--payroll-type", "Q", "--payroll-class", "01", "--year", "2024", "--month", "07", "--period", "1",
          "--date", "2024-07-12"};
}

TEST(TraceFile, ThreeEmployeesGiveTheGoldenLines) {
  Dir dir;
  const Db db{dir.file("nomina.db")};
  ASSERT_EQ(koru2({"init", "--db", db.path}, dir).status, 0);
  three_employees(db);
  const Result set = koru2({"settings", "--db", db.path, "KORU:Debug", "1"}, dir);
  ASSERT_EQ(set.status, 0) << set.err;
  EXPECT_EQ(set.out, "KORU:Debug = 1\n");

  const std::vector<std::string> run_args =
      std::vector<std::string>{"run", "--db", db.path, "--output", "cartas.pdf", "--trace", "traza.txt"} + period();
  Result r = koru2(run_args, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "koru2: 2 letters, 2 pages; printed to cartas.pdf (2 pages, 1 copy)\n");
  EXPECT_EQ(read_file(dir.file("traza.txt")), golden());

  // The letters show what the trace explains: A1's balance of 3.5 days, C3's days in money.
  const auto pages = pdf_pages(dir.file("cartas.pdf"), dir);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_THAT(pages[0], HasSubstr("Arango Mejía Ana Lucía"));
  EXPECT_THAT(pages[0], HasLine("Le Restan por Tomar de Este Periodo 004 dias"));
  EXPECT_TRUE(std::regex_search(pages[0], std::regex(R"(Dias Dinero : +2\n)"))) << pages[0];
  EXPECT_TRUE(std::regex_search(pages[0], std::regex(R"(Dias Habiles : +13 )"))) << pages[0];
  EXPECT_TRUE(std::regex_search(pages[1], std::regex(R"(Dias Dinero : +3\n)"))) << pages[1];
  EXPECT_TRUE(std::regex_search(pages[1], std::regex(R"(Dias Habiles : +8 )"))) << pages[1];

  // Each run appends its lines.
  r = koru2(run_args, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(dir.file("traza.txt")), golden() + golden());

  // Switched off: not a line.
  ASSERT_EQ(koru2({"settings", "--db", db.path, "KORU:Debug", "0"}, dir).status, 0);
  r = koru2(std::vector<std::string>{"run", "--db", db.path, "--output", "cartas.pdf", "--trace", "apagada.txt"} +
                period(),
            dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(dir.file("apagada.txt")), "");
}

// Reads the trace one employee at a time, in the order of the employee statement: for each
// qualifying record T1, maybe T2, maybe T3; then T4 (an empty line), T5, a T6 per counted
// period, T7, a T8 per balance entry.
class TraceReader {
 public:
  explicit TraceReader(std::vector<std::string> lines) : lines_(std::move(lines)) {}

  struct Employee {
    int qualifying = 0, counted = 0, periods = -1;
    std::vector<std::string> balance_keys;  // "20231"
  };

  Employee employee(const std::string& code) {
    const std::string real = R"((-?\d+(?:\.\d+)?))", d6 = R"(\d\d\.\d\d\.\d{4})", word = R"(( \S+)?)";
    const std::regex t1(" inicia QVAC EMPLEADO " + code + R"( VAC:ANO \d+ VAC:CNS \d+ VAC:Estado)" + word +
                        " VAC:IND_DINERO" + word);
    const std::regex t2(" 1-.ADD QVAC EMPLEADO " + code + R"( VAC:ANO \d+ VAC:CNS \d+)");
    const std::regex t3(" 2-ADD QVAC EMPLEADO " + code + R"( VAC:ANO \d+ VAC:CNS \d+)");
    const std::regex t5(" EN DIAS_  DESPUES DE OVACACI EMPLEADO " + code + " LOC:CLASE" + word +
                        R"( nrorecordsvac# (\d+))");
    const std::regex t6(" EMPLEADO " + code + R"( dias_c\$ )" + real + " GLOQVAC:F_REG_R " + d6 + " GLOQVAC:F_SAL_R " +
                        d6 + R"( GLOQVAC# \d+ GLOQVAC:Ind_Dinero)" + word);
    const std::regex t7(" FIN DIAS_ EMPLEADO " + code + R"( LOC:DIA_H -?\d+ LOC:DIA_DF -?\d+ LOC:DIA_NH \d+)");
    const std::regex t8(" EMPLEADO " + code + R"( QVAC:ANO CNS (\d{4}\d+) SALDO )" + real + " VAC:DIAS_P " + real +
                        " VAC:DIAS_T " + real + " VAC:DIAS_VAC " + real + " VAC:DIAS_DINERO " + real + " VAC:DIAS_DIN " +
                        real + " VAC:IND_DINERO" + word);
    Employee e;
    std::smatch m;
    while (next(t1)) {
      ++e.qualifying;
      next(t2);
      next(t3);
    }
    if (!expect(std::regex("")) || !expect(t5, &m)) return e;
    e.periods = std::stoi(m[2]);
    while (next(t6)) ++e.counted;
    if (!expect(t7)) return e;
    while (next(t8, &m)) e.balance_keys.push_back(m[1]);
    return e;
  }
  bool at_end() const { return at_ == lines_.size(); }
  std::string here() const { return at_end() ? "(end)" : lines_[at_]; }

 private:
  bool next(const std::regex& r, std::smatch* m = nullptr) {
    std::smatch local;
    if (at_end() || !std::regex_match(lines_[at_], m ? *m : local, r)) return false;
    ++at_;
    return true;
  }
  bool expect(const std::regex& r, std::smatch* m = nullptr) {
    if (next(r, m)) return true;
    ADD_FAILURE() << "unexpected trace line " << at_ + 1 << ": '" << here() << "'";
    return false;
  }
  std::vector<std::string> lines_;
  std::size_t at_ = 0;
};

TEST(TraceFile, DemoTraceFollowsEveryEmployee) {
  Dir dir;
  const Db db{dir.file("demo.db")};
  ASSERT_EQ(koru2({"demo", "--db", db.path}, dir).status, 0);
  ASSERT_EQ(koru2({"settings", "--db", db.path, "KORU:Debug", "1"}, dir).status, 0);
  const Result r = koru2(std::vector<std::string>{"run", "--db", db.path, "--output", "cartas.pdf", "--trace",
                                                  "traza.txt"} + demo_period(),
                         dir);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string trace = read_file(dir.file("traza.txt"));
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace.back(), '\n');
  EXPECT_THAT(trace, Not(HasSubstr("\r")));

  TraceReader reader(lines(trace));
  const auto employees = db.rows("SELECT EMPLEADO FROM EMP WHERE ESTADO = '' ORDER BY EMPLEADO");
  ASSERT_EQ(employees.size(), 24u);  // all but the retired 1014
  std::map<std::string, TraceReader::Employee> seen;
  for (const auto& row : employees) {
    const std::string& code = row[0];
    SCOPED_TRACE("employee " + code);
    const TraceReader::Employee e = reader.employee(code);
    seen[code] = e;
    // The records that qualify, those O_VACACI hands over, those the counts take.
    const std::string where = "FROM VAC WHERE EMPLEADO = '" + code + "'";
    EXPECT_EQ(std::to_string(e.qualifying), db.value("SELECT count(*) " + where + " AND (ESTADO = '1' OR IND_DINERO = '1')"));
    const int periods = std::stoi(db.value("SELECT count(*) " + where + " AND ESTADO = '1'"));
    const int money = std::stoi(db.value("SELECT count(*) " + where + " AND ESTADO = '1' AND IND_DINERO = '1'"));
    EXPECT_EQ(e.periods, periods);
    EXPECT_EQ(e.counted, periods > 1 ? periods - money : periods);
    EXPECT_EQ(e.qualifying > 0, !e.balance_keys.empty());
  }
  EXPECT_TRUE(reader.at_end()) << reader.here();
  for (const std::string& line : lines(trace)) EXPECT_TRUE(line.empty() || line.back() != ' ') << "'" << line << "'";

  // Keys of the balance, year and number joined.
  EXPECT_EQ(seen["1001"].balance_keys, std::vector<std::string>{"20231"});
  EXPECT_EQ(seen["1003"].balance_keys, (std::vector<std::string>{"20231", "20232"}));
  EXPECT_EQ(seen["1010"].balance_keys, (std::vector<std::string>{"20221", "20231"}));
  EXPECT_EQ(seen["1011"].balance_keys, (std::vector<std::string>{"20231", "20232"}));  // record 2 brings record 1
  EXPECT_EQ(seen["1016"].balance_keys, (std::vector<std::string>{"20232", "20233"}));  // record 3 marked brings record 2
  EXPECT_TRUE(seen["1005"].balance_keys.empty());
  EXPECT_EQ(seen["1005"].qualifying, 0);
  EXPECT_THAT(trace, HasSubstr("\n EMPLEADO 1002 QVAC:ANO CNS 20231 SALDO 5 VAC:DIAS_P 15 "));
  EXPECT_THAT(trace, HasLine(" FIN DIAS_ EMPLEADO 1004 LOC:DIA_H 15 LOC:DIA_DF 18 LOC:DIA_NH 3"));
  EXPECT_THAT(trace, HasLine(" 2-ADD QVAC EMPLEADO 1016 VAC:ANO 2023 VAC:CNS 3"));
  EXPECT_THAT(trace, Not(HasSubstr("EMPLEADO 1014")));
}

}  // namespace
}  // namespace koru2::e2e

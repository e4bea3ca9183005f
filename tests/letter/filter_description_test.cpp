// The filter description of the employee in the EMP buffer, on a host's coded table: matching in
// capitals, the three renamed criteria, entries that do not count, missing descriptions, the
// joining of pieces and the 255-character cut.
#include <string>
#include <utility>
#include <vector>

#include "letter_support.h"

namespace koru2::test {
namespace {

// One queued filter criterion. An entry counts only when its value is above zero and its name
// matches a known criterion: values 1 and 2 both give a piece, 0 and -1 give none.
struct Criterion {
  Long value;
  std::string name;
};

struct Case {
  const char* name;
  std::vector<Criterion> criteria;
  std::string expected;
};

// All rows run against the one employee and the coded table of SetUp, so a row varies the queue
// alone. A name is matched in capitals but printed and looked up as it was typed: "AREA" finds the
// table "AREA", not "Area". A matched name without a description still leaves its label, as
// "Oficio : " does, while an unmatched one leaves no piece and no comma.
const Case kCases[] = {
    {"one criterion", {{1, "Area"}}, "Area : VENTAS"},
    {"two criteria joined", {{1, "Area"}, {1, "Departamento"}}, "Area : VENTAS,Depto : BODEGA"},
    {"trailing blanks of the name", {{1, "Area   "}}, "Area : VENTAS"},
    {"capitals kept and looked up", {{1, "AREA"}}, "AREA : VENTAS EN MAYUSCULAS"},
    {"renamed in any case", {{1, "dePARTAmento"}}, "Depto : BODEGA"},
    {"the new name itself matches nothing", {{1, "Depto"}}, ""},
    {"labour relation", {{1, "relacion laboral"}}, "RelacionLaboral : Indefinido"},
    {"union relation", {{1, "Relacion Sindical"}}, "RelacionSindical : Afiliado"},
    {"other inner blanks match nothing", {{1, "RelacionLaboral"}, {1, "Relacion  Laboral"}}, ""},
    {"accents match nothing", {{1, "\xC1rea"}}, ""},
    {"long zero or negative", {{0, "Area"}, {-1, "Departamento"}}, ""},
    {"no description", {{1, "Oficio"}}, "Oficio : "},
    {"no leading comma after skipped entries", {{1, "Otro"}, {0, "Area"}, {2, "Ccosto"}}, "Ccosto : Centro Uno"},
    {"every criterion's field",
     {{1, "Ubicacion"}, {1, "Grupo"}, {1, "Subgrupo"}, {1, "Nivel"}, {1, "ClaseEmpleado"}, {1, "Division"},
      {1, "SubDivision"}, {1, "Proyecto"}, {1, "Sucursal"}, {1, "Seccion"}},
     "Ubicacion : u,Grupo : g,Subgrupo : sg,Nivel : n,ClaseEmpleado : ce,Division : d,SubDivision : sd,"
     "Proyecto : p,Sucursal : su,Seccion : se"},
    {"empty queue", {}, ""},
};

class FilterDescription : public ::testing::Test {
 protected:
  void SetUp() override {
    insert_dts(f.data, "Area", "V1", "VENTAS");
    insert_dts(f.data, "AREA", "V1", "VENTAS EN MAYUSCULAS");
    insert_dts(f.data, "Depto", "B1", "BODEGA");
    // A decoy: the same code under the old name. If the lookup used the name before the rename,
    // this text would appear instead of BODEGA.
    insert_dts(f.data, "Departamento", "B1", "no es esta");
    insert_dts(f.data, "RelacionLaboral", "RL", "Indefinido");
    insert_dts(f.data, "RelacionSindical", "RS", "Afiliado");
    insert_dts(f.data, "Ccosto", "C1", "Centro Uno");
    // The code B1 also exists under "Area", so the same criterion can find a second description
    // once the employee's area changes.
    insert_dts(f.data, "Area", "B1", "BODEGA");
    insert_dts(f.data, "Nivel", "L", std::string(60, 'x'));  // as long as the description holds
    const std::pair<const char*, const char*> codes[] = {
        {"Ubicacion", "u"}, {"Grupo", "g"},     {"Subgrupo", "sg"}, {"Nivel", "n"},     {"ClaseEmpleado", "ce"},
        {"Division", "d"},  {"SubDivision", "sd"}, {"Proyecto", "p"}, {"Sucursal", "su"}, {"Seccion", "se"}};
    // Each code is its own description, so a criterion read from the wrong employee field shows up
    // in the expected text.
    for (const auto& [table, code] : codes) insert_dts(f.data, table, code, code);
    run = &f.open();
    EmpRecord& emp = run->host.emp;
    emp.AREA = "V1";
    emp.DEPTO = "B1";
    emp.REL_LABORAL = "RL";
    emp.REL_SINDICAL = "RS";
    emp.CCOSTO = "C1";
    // No row is inserted for this code, which gives the missing description case.
    emp.OFICIO = "O1";
    emp.UBICACION = "u";
    emp.GRUPO = "g";
    emp.SUBGRUPO = "sg";
    emp.NIVEL = "n";
    emp.CLASE_EMP = "ce";
    emp.DIVISION = "d";
    emp.SUBDIVISION = "sd";
    emp.PROYECTO = "p";
    emp.SUCURSAL = "su";
    emp.SECCION = "se";
  }
  void criteria(const std::vector<Criterion>& list) {
    // The cases share one run, so entries left from the previous case would add their pieces to
    // this one.
    run->host.glo.QCL.free();
    for (const Criterion& c : list) add_criterion(run->host, c.value, c.name);
  }
  LetterRun f;
  koru2::Run* run = nullptr;
};

TEST_F(FilterDescription, Cases) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    criteria(c.criteria);
    // Stale text shows that the result is replaced, also when no criterion counts and the outcome
    // is empty.
    run->host.glo.DESCPMTO = "la descripcion anterior";
    rebuild_filter_description(*run);
    EXPECT_EQ(run->host.glo.DESCPMTO.view(), c.expected);
  }
}

// The renamed criterion's new name lives in the queue's buffer only.
TEST_F(FilterDescription, RenameStaysInTheQueueBuffer) {
  criteria({{1, "Area"}, {1, "Departamento"}});
  rebuild_filter_description(*run);
  const Queue<QclEntry>& qcl = run->host.glo.QCL;
  EXPECT_EQ(qcl.buffer.NAME.view(), "Depto");
  // The second entry, the last one read, still has its old name, so a later rebuild matches it
  // again; "Depto" itself would match nothing.
  EXPECT_EQ(qcl.entries[1].NAME.view(), "Departamento");
  EXPECT_EQ(run->loc().VALOR_QCL.view(), "B1");
}

TEST_F(FilterDescription, CutAt255Characters) {
  const std::string longer(60, 'x');
  // Picks the 60-character description. The first piece takes 68 characters and the next three 69
  // each, 275 in all, and the area adds 14 to make 289. The cut at 255 therefore falls inside the
  // fourth description, after 40 of its characters, and the area is lost whole.
  run->host.emp.NIVEL = "L";
  criteria({{1, "Nivel"}, {1, "Nivel"}, {1, "Nivel"}, {1, "Nivel"}, {1, "Area"}});
  rebuild_filter_description(*run);
  std::string full;
  for (int i = 0; i < 4; ++i) full += (i ? ",Nivel : " : "Nivel : ") + longer;
  full += ",Area : VENTAS";
  ASSERT_GT(full.size(), 255u);
  EXPECT_EQ(run->host.glo.DESCPMTO.view(), full.substr(0, 255));
}

// Two employees under the same filter get their own descriptions.
TEST_F(FilterDescription, FollowsTheEmployeeInTheBuffer) {
  criteria({{1, "Area"}});
  rebuild_filter_description(*run);
  EXPECT_EQ(run->host.glo.DESCPMTO.view(), "Area : VENTAS");
  // Only the employee changes here; the queue stays as it was, so the second rebuild must read the
  // code afresh from the buffer.
  run->host.emp.AREA = "B1";
  rebuild_filter_description(*run);
  EXPECT_EQ(run->host.glo.DESCPMTO.view(), "Area : BODEGA");
}

}  // namespace
}  // namespace koru2::test

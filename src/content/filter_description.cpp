// The filter description printed at the end of the totals band: for each criterion of the
// user's filter, the criterion's label and the description of the code the employee holds
// under it, "Area : VENTAS,Depto : BODEGA".
#include <cstddef>
#include <string>

#include "content/content.h"
#include "run/run.h"

namespace koru2 {

namespace {

using EmpCode = Cstring<21> EmpRecord::*;

struct Criterion {
  std::string_view name;      // as the host names it, compared in capitals
  std::string_view new_name;  // the label and DTS table code when it differs; empty: unchanged
  EmpCode field;              // the employee's code under the criterion
};

// Compared in this order; the first match decides.
constexpr Criterion kCriteria[] = {
    {"Relacion Laboral", "RelacionLaboral", &EmpRecord::REL_LABORAL},
    {"Relacion Sindical", "RelacionSindical", &EmpRecord::REL_SINDICAL},
    {"Area", "", &EmpRecord::AREA},
    {"Departamento", "Depto", &EmpRecord::DEPTO},
    {"Ccosto", "", &EmpRecord::CCOSTO},
    {"Oficio", "", &EmpRecord::OFICIO},
    {"Ubicacion", "", &EmpRecord::UBICACION},
    {"Grupo", "", &EmpRecord::GRUPO},
    {"Subgrupo", "", &EmpRecord::SUBGRUPO},
    {"Nivel", "", &EmpRecord::NIVEL},
    {"ClaseEmpleado", "", &EmpRecord::CLASE_EMP},
    {"Division", "", &EmpRecord::DIVISION},
    {"SubDivision", "", &EmpRecord::SUBDIVISION},
    {"Proyecto", "", &EmpRecord::PROYECTO},
    {"Sucursal", "", &EmpRecord::SUCURSAL},
    {"Seccion", "", &EmpRecord::SECCION},
};

// The host's employee record holds the criteria's codes at these offsets.
static_assert(offsetof(EmpRecord, REL_LABORAL) == 415 && offsetof(EmpRecord, REL_SINDICAL) == 436);
static_assert(offsetof(EmpRecord, AREA) == 353 && offsetof(EmpRecord, DEPTO) == 658);
static_assert(offsetof(EmpRecord, CCOSTO) == 679 && offsetof(EmpRecord, OFICIO) == 374);
static_assert(offsetof(EmpRecord, UBICACION) == 1010 && offsetof(EmpRecord, GRUPO) == 457);
static_assert(offsetof(EmpRecord, SUBGRUPO) == 478 && offsetof(EmpRecord, NIVEL) == 1031);
static_assert(offsetof(EmpRecord, CLASE_EMP) == 1201 && offsetof(EmpRecord, DIVISION) == 1652);
static_assert(offsetof(EmpRecord, SUBDIVISION) == 1673 && offsetof(EmpRecord, PROYECTO) == 1694);
static_assert(offsetof(EmpRecord, SUCURSAL) == 1073 && offsetof(EmpRecord, SECCION) == 1052);

const Criterion* find_criterion(std::string_view name) {
  const std::string wanted = upper(rtrim(name));
  for (const Criterion& c : kCriteria) {
    if (upper(c.name) == wanted) return &c;
  }
  return nullptr;
}

// Appends the piece of the criterion loaded in the queue's buffer. The renamed criteria take
// their new name in the buffer only; the stored entry keeps the host's name.
void describe_criterion(Run& run) {
  Host& h = run.host;
  QclEntry& entry = h.glo.QCL.buffer;
  const Criterion* criterion = find_criterion(entry.NAME.view());
  if (criterion == nullptr) return;
  if (!criterion->new_name.empty()) entry.NAME = criterion->new_name;
  run.loc().VALOR_QCL = (h.emp.*(criterion->field)).view();

  h.dts.clear();
  h.dts.TABLA = entry.NAME.view();
  h.dts.CODIGO = run.loc().VALOR_QCL.view();
  if (h.file(FileId::DTS).fetch() != 0) h.dts.clear();  // the piece shows a blank description

  std::string piece = std::string(entry.NAME.trimmed()) + " : " + std::string(h.dts.DESCRIPCION.trimmed());
  Cstring<256>& description = h.glo.DESCPMTO;
  description = description.blank() ? piece : std::string(description.trimmed()) + "," + piece;
}

}  // namespace

void rebuild_filter_description(Run& run) {
  Host& h = run.host;
  LocState& loc = run.loc();
  h.glo.DESCPMTO = "";
  const auto entries = static_cast<Long>(h.glo.QCL.records());
  for (loc.IDX_QCL = 1; loc.IDX_QCL <= entries; ++loc.IDX_QCL) {
    h.glo.QCL.get(static_cast<std::size_t>(loc.IDX_QCL));
    if (h.glo.QCL.buffer.LONG > 0) describe_criterion(run);
  }
}

}  // namespace koru2

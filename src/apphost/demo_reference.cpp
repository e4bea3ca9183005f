/*
 * Fills the demo database's reference tables from constant arrays, and finds entries of kOficios
 * and kDeptos by code. write_reference_data takes the target tables one after another, each in a
 * block with its own Rows, so one table's INSERT goes out of scope before the next is prepared.
 * The blocks share the caller's error string: once one fails, the later ones still loop but insert
 * nothing. The outcome is therefore tested once, at the end.
 */
#include "apphost/demo_reference.h"

#include <fmt/format.h>

#include <initializer_list>

#include "apphost/demo_rows.h"
#include "host/records.h"

namespace koru2::demo {

namespace {

struct Area {
  std::string_view code, description;
};
constexpr Area kAreas[] = {
    {"ADM", "Administración"}, {"GH", "Gestión Humana"}, {"FIN", "Finanzas"}, {"PRO", "Producción"},
    {"LOG", "Logística"},      {"TEC", "Tecnología"},    {"COM", "Comercial"},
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

// Criteria of the user's filter: the coded table of each and its codes.
struct Criterion {
  std::string_view table;
  // Owns nothing: the arrays behind it live as long as kCriteria because that is brace-initialised
  // at namespace scope. A Criterion built inside a function and returned would point at dead
  // codes.
  std::initializer_list<Code> codes;
};
// Each Subgrupo code starts with the letter of its Grupo, as "B2" under "B"; keep the two lists in
// step.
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

}  // namespace

// Linear search, first match wins. An unknown code yields the first entry instead of an error, so
// callers get a usable reference but a mistyped code goes unnoticed.
const Oficio& oficio_of(std::string_view code) {
  for (const Oficio& o : kOficios) {
    if (o.code == code) return o;
  }
  return kOficios[0];
}

// Falls back to the first entry for an unknown code, as oficio_of does.
const Depto& depto_of(std::string_view code) {
  for (const Depto& d : kDeptos) {
    if (d.code == code) return d;
  }
  return kDeptos[0];
}

// `error` must be empty on entry: text already in it suppresses every row and makes the result
// false. No transaction is opened here, so rows inserted before a failure stay unless the caller
// rolls them back.
bool write_reference_data(sqlite3* db, const std::string& logo_prefix, std::string& error) {
  {
    Rows dts(db, record_desc<DtsRecord>(), {"TABLA", "CODIGO", "DESCRIPCION", "LOGO", "NIT", "EMPRESA"}, error);
    for (const Division& d : kDivisions) {
      // A division without a company gets no company row, yet is still listed under "Division"
      // below.
      if (d.company.empty()) continue;
      // A named string, because Rows binds the text without copying and it must outlive end_row().
      // The prefix is joined as it is, so any separator has to be part of it.
      const std::string logo = logo_prefix + std::string(d.logo);
      dts.text(kCompanyTable).text(d.code).text(d.company).text(logo).text(d.tax_id).text(d.company).end_row();
    }
    // The last three columns get empty texts because end_row() refuses a row with fewer values
    // than columns.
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
    Rows dtx(db, record_desc<DtxRecord>(), {"ORIGEN", "TABLA", "CODIGO", "DESCRIPCION"}, error);
    // O_TRAEDST_DTX asks this table only when DTS lacks the code: "9100" is found here, while
    // "1100" is already answered by kCostCentres.
    for (const Code& c : kProjectCostCentres) dtx.text("EMP").text("Ccosto").text(c.code).text(c.description).end_row();
  }
  {
    Rows cpt(db, record_desc<CptRecord>(), {"CONCEPTO", "DESCRIPCION"}, error);
    for (const Concept& c : kConcepts) cpt.text(c.code).text(c.description).end_row();
  }
  {
    Rows tnm(db, record_desc<TnmRecord>(), {"TIPO_NOM", "DESCRIPCION", "MULTIPLICADOR", "DIVISOR_1", "DIVISOR_2"}, error);
    tnm.text("Q").text("Nómina quincenal").real(30).real(30).real(1).end_row();
    tnm.text("M").text("Nómina mensual").real(30).real(30).real(1).end_row();
  }
  {
    Rows fac(db, record_desc<FacRecord>(), {"TIPO_SAL", "FACTOR"}, error);
    // O_FACTOR answers 1 for a salary type without a row, so of these two only INTEGRAL changes a
    // result.
    fac.text("FIJO").real(1.0).end_row();
    fac.text("INTEGRAL").real(0.7).end_row();
  }
  {
    Rows vsy(db, record_desc<VsyRecord>(), {"NOMBRE", "MANEJO_VAC"}, error);
    vsy.text("Grupo Empresarial Norte y Sur").text("C").end_row();
  }
  {
    // Period control of 2024: fortnights of payroll Q, months of payroll M, both of class 01.
    Rows cpr(db, record_desc<CprRecord>(), {"TIPO_NOM", "CLASE_NOM", "ANO", "MES", "PERIODO", "F_CONTROL"}, error);
    // Three rows a month, 36 in all; January gives Q period 1 on the 1st, Q period 2 on the 16th
    // and M period 1 on the 1st.
    for (int month = 1; month <= 12; ++month) {
      const std::string mes = fmt::format("{:02}", month);
      cpr.text("Q").text("01").text("2024").text(mes).text("1").date(day_of(2024, month, 1)).end_row();
      cpr.text("Q").text("01").text("2024").text(mes).text("2").date(day_of(2024, month, 16)).end_row();
      cpr.text("M").text("01").text("2024").text(mes).text("1").date(day_of(2024, month, 1)).end_row();
    }
  }
  {
    Rows vsv(db, record_desc<VsvRecord>(), {"CLAVE", "VALOR", "DESCRIPCION", "TIPO"}, error);
    // LEERVSV falls back to its caller's default only when the key is missing, so this row decides
    // the value for that key.
    vsv.text("KORU2:CpotVac").text(kVacationConcept).text("Concepto de Vacaciones").text("Alfanumerica").end_row();
  }
  {
    Rows dnh(db, record_desc<DnhRecord>(), {"CLASE", "FECHA", "DESCRIPCION"}, error);
    for (std::string_view clase : {"01", "02"}) {
      // The end is exclusive: 2022-01-01 to 2026-12-31, 1826 days tested for each class.
      for (std::int32_t d = day_of(2022, 1, 1); d < day_of(2027, 1, 1); ++d) {
        if (!non_working(clase, d)) continue;
        std::string_view name = holiday(d);
        // A holiday's own name wins, even on a Sunday. Whatever is left and is not weekday 0 is
        // called Saturday, which holds only while non_working() picks nothing but holidays and
        // weekend days.
        if (name.empty()) name = weekday(d) == 0 ? "Domingo" : "Sábado";
        dnh.text(clase).date(d).text(name).end_row();
      }
    }
  }
  return error.empty();
}

}  // namespace koru2::demo

/*
 * Turns field lists into packed structs whose bytes line up with the host's buffers, so a buffer
 * can be read through named members. A field list takes two macros as arguments, one for fields
 * and one for gaps: KORU2_RECORD expands it into struct members, and KORU2_DESC with KORU2_NODESC
 * can expand the same list into descriptor rows, so both views share one order and one set of
 * widths. A record's clear() passes its desc() and itself to clear_record. VacDay and GloqvacEntry
 * are written by hand, and the latter embeds VacRecord. The assertions at the end stop the build
 * when a changed width, gap or order moves a checked field.
 */
#pragma once
// The host's record buffers, byte for byte as the host lays them out. Each record is a packed
// struct generated from one field list, together with its field table; the offsets the letter
// relies on are checked below. Gaps hold the host's other columns or reserved bytes.
//
// Numeric members of packed structs are unaligned: read and assign them by value, never bind
// a reference or pointer to one.

#include <cstddef>
#include <cstdint>

#include "host/fields.h"
#include "platform/text/fixed_text.h"

namespace koru2 {

// Pastes its arguments as written, because operands of ## are not macro-expanded first. Coming
// through KORU2_CAT gives __COUNTER__ the chance to become a number before it gets here.
#define KORU2_CAT2(a, b) a##b
// The extra level is needed for the gaps: called directly, KORU2_CAT2(reserved_, __COUNTER__)
// would give reserved___COUNTER__ each time, and EmpRecord, with its several gaps, would declare
// the same member twice. With this level the results are distinct names such as reserved_0 and
// reserved_1.
#define KORU2_CAT(a, b) KORU2_CAT2(a, b)
// Used as F when the struct is generated. It drops `kind`, so Date, Time and Long members are the
// same std::int32_t to the compiler, and the `kind` column is what tells them apart. `type` must
// hold no comma outside parentheses: the preprocessor would split a two-argument template into two
// macro arguments.
#define KORU2_MEMBER(type, name, kind) type name;
// Used as G when the struct is generated. A gap is a real char member of n bytes, so it pushes the
// fields after it along. Do not refer to it by name: its number depends on how often __COUNTER__
// was expanded earlier in the translation unit. To read a column inside a gap, split the gap and
// keep the total: in EmpRecord the G(10) after NOMBRES could become a Cstring<4> and G(6), and
// AREA would stay at 353.
#define KORU2_GAP(n) char KORU2_CAT(reserved_, __COUNTER__)[n];
// Builds one table row from the same arguments as the member, so offset and size follow the struct
// without being typed again. `Self` must name the record's struct where the list is expanded, and
// `kind` must be an enumerator of FieldType. The cast cuts the offset to 16 bits silently: 65540
// would be stored as 4, so fields have to start below 65536. The trailing comma lets the rows
// follow one another in a braced initialiser.
#define KORU2_DESC(type, name, kind) \
  FieldDesc{#name, static_cast<std::uint16_t>(offsetof(Self, name)), FieldType::kind, sizeof(type)},
// The G to pair with KORU2_DESC: a gap yields no row, so its bytes do not appear in the table, yet
// the offsets of later rows still count them because they come from offsetof on the struct.
#define KORU2_NODESC(n)

// Declares struct `Name` (packed), its field table `Name::fields` and `Name::desc()`.
#define KORU2_RECORD(Name, Label, FIELDS, ...)                                      \
  struct __attribute__((packed)) Name {                                            \
    FIELDS(KORU2_MEMBER, KORU2_GAP)                                                 \
    static const RecordDesc& desc();                                                \
    void clear() { clear_record(desc(), this); }                                    \
  };

using Long = std::int32_t;
using Short = std::int16_t;
using Byte = std::uint8_t;
using Real = double;
using Date = std::int32_t;
using Time = std::int32_t;

// Employees.
#define KORU2_EMP_FIELDS(F, G)                                                       \
  F(Cstring<21>, EMPLEADO, Cstring)                                                 \
  F(Cstring<161>, APELLIDOS, Cstring)                                               \
  F(Cstring<161>, NOMBRES, Cstring) G(10)                                           \
  F(Cstring<21>, AREA, Cstring)                                                     \
  F(Cstring<21>, OFICIO, Cstring) G(5)                                              \
  F(Cstring<5>, CLASE_C, Cstring) G(10)                                             \
  F(Cstring<21>, REL_LABORAL, Cstring)                                              \
  F(Cstring<21>, REL_SINDICAL, Cstring)                                             \
  F(Cstring<21>, GRUPO, Cstring)                                                    \
  F(Cstring<21>, SUBGRUPO, Cstring) G(159)                                          \
  F(Cstring<21>, DEPTO, Cstring)                                                    \
  F(Cstring<21>, CCOSTO, Cstring) G(74)                                             \
  F(Cstring<10>, TIPO_SAL, Cstring)                                                 \
  F(Cstring<5>, CLASE_E, Cstring) G(221)                                            \
  F(Cstring<21>, UBICACION, Cstring)                                                \
  F(Cstring<21>, NIVEL, Cstring)                                                    \
  F(Cstring<21>, SECCION, Cstring)                                                  \
  F(Cstring<21>, SUCURSAL, Cstring) G(107)                                          \
  F(Cstring<21>, CLASE_EMP, Cstring) G(430)                                         \
  F(Cstring<21>, DIVISION, Cstring)                                                 \
  F(Cstring<21>, SUBDIVISION, Cstring)                                              \
  F(Cstring<21>, PROYECTO, Cstring)                                                 \
  F(Cstring<5>, TIPO_NOM, Cstring)                                                  \
  F(Cstring<5>, CLASE_NOM, Cstring)                                                 \
  F(Cstring<2>, ESTADO, Cstring)
// Widths and gaps add up to the host's offsets: NOMBRES starts at 182 and ends at 343, and the gap
// of 10 brings AREA to 353. The last fields run on from PROYECTO at 1694 without gaps, which puts
// TIPO_NOM at 1715, CLASE_NOM at 1720 and ESTADO at 1725, 1727 bytes in all.
KORU2_RECORD(EmpRecord, "EMP", KORU2_EMP_FIELDS)

// Vacation history; also the first 895 bytes of a vacation-period queue entry.
#define KORU2_VAC_FIELDS(F, G)                                                       \
  F(Long, CNSVAC, Long)                                                             \
  F(Cstring<21>, EMPLEADO, Cstring)                                                 \
  F(Long, ANO, Long)                                                                \
  F(Short, CNS, Short)                                                              \
  F(Cstring<21>, DPTO, Cstring)                                                     \
  F(Date, F_SAL_P, Date)                                                            \
  F(Date, F_REG_P, Date)                                                            \
  F(Cstring<2>, IND_VAC, Cstring)                                                   \
  F(Real, DIAS_VAC, Real)                                                           \
  F(Date, F_SAL_R, Date)                                                            \
  F(Date, F_REG_R, Date)                                                            \
  F(Real, DIAS_DINERO, Real)                                                        \
  F(Real, DIAS_P, Real)                                                             \
  F(Real, DIAS_T, Real)                                                             \
  F(Cstring<2>, ESTADO, Cstring)                                                    \
  F(Cstring<161>, APELLIDO, Cstring)                                                \
  F(Cstring<2>, IND_SUSP, Cstring)                                                  \
  F(Cstring<2>, SUSP, Cstring)                                                      \
  F(Real, DIAS_SUSP, Real)                                                          \
  F(Date, F_IS, Date)                                                               \
  F(Date, F_FS, Date)                                                               \
  F(Cstring<2>, IND_DINERO, Cstring)                                                \
  F(Real, DIAS_DIN, Real)                                                           \
  F(Date, F_ID, Date)                                                               \
  F(Date, F_FD, Date)                                                               \
  F(Real, VLR_CONS, Real)                                                           \
  F(Date, F_BOLETA, Date)                                                           \
  F(Cstring<5>, CLASE, Cstring)                                                     \
  F(Date, F_LIQ, Date)                                                              \
  F(Cstring<13>, NRO_REL, Cstring)                                                  \
  F(Cstring<2>, INDPER, Cstring)                                                    \
  F(Cstring<5>, ANOP, Cstring)                                                      \
  F(Cstring<3>, MESP, Cstring)                                                      \
  F(Cstring<3>, PRDP, Cstring)                                                      \
  F(Date, FSALR, Date)                                                              \
  F(Date, FREGR, Date)                                                              \
  F(Cstring<2>, INDADIC, Cstring)                                                   \
  F(Cstring<5>, TIPO_NOM, Cstring)                                                  \
  F(Cstring<5>, CLASE_NOM, Cstring)                                                 \
  F(Cstring<21>, REL_LABORAL, Cstring)                                              \
  F(Cstring<21>, REL_SINDICAL, Cstring)                                             \
  F(Cstring<21>, GRUPO, Cstring)                                                    \
  F(Cstring<21>, SUBGRUPO, Cstring)                                                 \
  F(Cstring<21>, AREA, Cstring)                                                     \
  F(Cstring<21>, OFICIO, Cstring)                                                   \
  F(Cstring<21>, CCOSTO, Cstring)                                                   \
  F(Cstring<5>, CDG_CCF, Cstring)                                                   \
  F(Cstring<21>, UBICACION, Cstring)                                                \
  F(Cstring<21>, NIVEL, Cstring)                                                    \
  F(Cstring<21>, SECCION, Cstring)                                                  \
  F(Cstring<21>, SUC_CIA, Cstring)                                                  \
  F(Cstring<21>, CLASE_EMP, Cstring)                                                \
  F(Cstring<21>, DIVISION, Cstring)                                                 \
  F(Cstring<21>, SUBDIVISION, Cstring)                                              \
  F(Cstring<21>, PROYECTO, Cstring)                                                 \
  F(Cstring<21>, PRODUCTO, Cstring)                                                 \
  F(Cstring<5>, TP_CONTR, Cstring)                                                  \
  F(Cstring<2>, INDPERADICIONAL, Cstring)                                           \
  F(Cstring<2>, INDIAD, Cstring)                                                    \
  F(Date, FLIMITE, Date)                                                            \
  F(Cstring<21>, CONVENIO, Cstring)                                                 \
  F(Cstring<31>, CPTCONVENIO, Cstring)                                              \
  F(Long, CNSEMPZ, Long)                                                            \
  F(Cstring<31>, USUARIO, Cstring)                                                  \
  F(Date, FCH_MDF_DATE, Date)  /* with the time: the 8-byte modification stamp */   \
  F(Time, FCH_MDF_TIME, Time)                                                       \
  F(Cstring<5>, ANO_PAGA, Cstring)                                                  \
  F(Cstring<3>, MES_PAGA, Cstring)                                                  \
  F(Cstring<3>, PRD_PAGA, Cstring)                                                  \
  F(Cstring<21>, NROCONTRATO, Cstring)                                              \
  F(Cstring<21>, CDGCIA, Cstring)                                                   \
  F(Cstring<2>, TIPO_PAG, Cstring)                                                  \
  F(Cstring<21>, SUCURSALAMA, Cstring)
KORU2_RECORD(VacRecord, "VAC", KORU2_VAC_FIELDS)

// One day of the vacation-period calendar inside a queue entry.
struct __attribute__((packed)) VacDay {
  // Takes the first four of the nine bytes. Days follow each other without padding, so FECHA of
  // day 1 in a queue entry is at 896 + 9 = 905, an odd offset.
  Long FECHA;
  // Five independent one-byte members at offsets 4 to 8. None has room for a terminating null, so
  // compare them as single characters and do not pass the address of one where a C string is
  // expected.
  char NORMAL, VACACIONES, WVAC, DINERO, COLA;
};

// An entry of the vacation-period queue: the vacation record, a flag and 90 calendar days.
struct __attribute__((packed)) GloqvacEntry {
  // Must stay first and keep its 895 bytes: its own offsets then hold unchanged inside the entry,
  // EMPLEADO being at 4 in both, and W_VAC and the days land where the host has them.
  VacRecord RECORD;
  // One byte at 895, directly behind the record. Widening it would move the whole calendar.
  Byte W_VAC;
  // Valid indexes are 0 to 89, and day i starts at 896 + 9 * i. The last one starts at 1697 and
  // ends at 1706, the size of the entry. The entry stores no count of days beside the array.
  VacDay FECHAS[90];
  // Declared by hand, since this struct does not come from KORU2_RECORD and has no desc() of its
  // own to give to clear_record. RECORD.clear() is no substitute: it passes the record's table,
  // which knows nothing of W_VAC or FECHAS.
  void clear();
};

// Settlement movements.
#define KORU2_MLQ_FIELDS(F, G)                                                       \
  F(Long, CNSMLQ, Long)                                                             \
  F(Cstring<5>, TIPO_NOM, Cstring)                                                  \
  F(Cstring<5>, CLASE_NOM, Cstring) G(47)                                           \
  F(Cstring<5>, ANO, Cstring)                                                       \
  F(Cstring<3>, MES, Cstring)                                                       \
  F(Cstring<3>, PERIODO, Cstring)                                                   \
  F(Cstring<21>, EMPLEADO, Cstring) G(4)                                            \
  F(Cstring<5>, CONCEPTO, Cstring) G(8)                                             \
  F(Real, HORAS, Real)                                                              \
  F(Real, VALOR, Real) G(86)                                                        \
  F(Cstring<3>, TIPO_C, Cstring) G(544)                                             \
  F(Real, BASE, Real)                                                               \
  F(Cstring<2>, ESTADO, Cstring)
// Gaps take 689 of the 769 bytes. The largest, 544 bytes after TIPO_C, runs from 215 to 759, where
// BASE begins; ESTADO follows at 767.
KORU2_RECORD(MlqRecord, "MLQ", KORU2_MLQ_FIELDS)

// Concepts.
#define KORU2_CPT_FIELDS(F, G)                                                       \
  F(Cstring<5>, CONCEPTO, Cstring)                                                  \
  F(Cstring<41>, DESCRIPCION, Cstring)
KORU2_RECORD(CptRecord, "CPT", KORU2_CPT_FIELDS)

// Coded-table details; the company-data table also holds logo, tax id and company name.
#define KORU2_DTS_FIELDS(F, G)                                                       \
  F(Cstring<21>, TABLA, Cstring)                                                    \
  F(Cstring<21>, CODIGO, Cstring)                                                   \
  F(Cstring<61>, DESCRIPCION, Cstring) G(183)                                       \
  F(Cstring<255>, LOGO, Cstring)                                                    \
  F(Cstring<21>, NIT, Cstring)                                                      \
  F(Cstring<101>, EMPRESA, Cstring)
KORU2_RECORD(DtsRecord, "DTS", KORU2_DTS_FIELDS)

// The second coded table, per origin.
#define KORU2_DTX_FIELDS(F, G)                                                       \
  F(Cstring<21>, ORIGEN, Cstring)                                                   \
  F(Cstring<21>, TABLA, Cstring)                                                    \
  F(Cstring<21>, CODIGO, Cstring)                                                   \
  F(Cstring<61>, DESCRIPCION, Cstring)
KORU2_RECORD(DtxRecord, "DTX", KORU2_DTX_FIELDS)

// Non-working days per class.
#define KORU2_DNH_FIELDS(F, G)                                                       \
  F(Cstring<3>, CLASE, Cstring)                                                     \
  F(Date, FECHA, Date)                                                              \
  F(Cstring<41>, DESCRIPCION, Cstring)
KORU2_RECORD(DnhRecord, "DNH", KORU2_DNH_FIELDS)

// Payroll types.
#define KORU2_TNM_FIELDS(F, G)                                                       \
  F(Cstring<5>, TIPO_NOM, Cstring)                                                  \
  F(Cstring<31>, DESCRIPCION, Cstring)                                              \
  F(Real, MULTIPLICADOR, Real)                                                      \
  F(Real, DIVISOR_1, Real)                                                          \
  F(Real, DIVISOR_2, Real)
KORU2_RECORD(TnmRecord, "TNM", KORU2_TNM_FIELDS)

// Salary history.
#define KORU2_HSL_FIELDS(F, G)                                                       \
  F(Cstring<21>, EMPLEADO, Cstring)                                                 \
  F(Date, FECHA, Date) G(4)                                                         \
  F(Real, SALARIO, Real)
KORU2_RECORD(HslRecord, "HSL", KORU2_HSL_FIELDS)

// Salary factors per salary type.
#define KORU2_FAC_FIELDS(F, G)                                                       \
  F(Cstring<10>, TIPO_SAL, Cstring)                                                 \
  F(Real, FACTOR, Real)
KORU2_RECORD(FacRecord, "FAC", KORU2_FAC_FIELDS)

// System parameters (one row).
#define KORU2_VSY_FIELDS(F, G)                                                       \
  F(Cstring<101>, NOMBRE, Cstring) G(611)                                           \
  F(Cstring<2>, MANEJO_VAC, Cstring)
KORU2_RECORD(VsyRecord, "VSY", KORU2_VSY_FIELDS)

// Period control.
#define KORU2_CPR_FIELDS(F, G)                                                       \
  F(Cstring<5>, TIPO_NOM, Cstring)                                                  \
  F(Cstring<5>, CLASE_NOM, Cstring)                                                 \
  F(Cstring<5>, ANO, Cstring)                                                       \
  F(Cstring<3>, MES, Cstring)                                                       \
  F(Cstring<3>, PERIODO, Cstring) G(182)                                            \
  F(Date, F_CONTROL, Date)
KORU2_RECORD(CprRecord, "CPR", KORU2_CPR_FIELDS)

// Named settings.
#define KORU2_VSV_FIELDS(F, G)                                                       \
  F(Cstring<61>, CLAVE, Cstring)                                                    \
  F(Cstring<256>, VALOR, Cstring)                                                   \
  F(Cstring<61>, DESCRIPCION, Cstring)                                              \
  F(Cstring<21>, TIPO, Cstring)
KORU2_RECORD(VsvRecord, "VSV", KORU2_VSV_FIELDS)

// The trace file: one line a record.
#define KORU2_RRU_FIELDS(F, G) F(String<1500>, LINEA, String)
KORU2_RECORD(RruRecord, "RRU", KORU2_RRU_FIELDS)

// The offsets the letter reads.
static_assert(offsetof(EmpRecord, EMPLEADO) == 0 && offsetof(EmpRecord, APELLIDOS) == 21);
// The checks tie a name to a number, so swapping two fields of equal width is caught as well, for
// example AREA and OFICIO, both 21 bytes. One assertion covers two fields, so look at both when it
// fires. A shift carries on to the fields behind it, so start from the first assertion that fails.
static_assert(offsetof(EmpRecord, NOMBRES) == 182 && offsetof(EmpRecord, AREA) == 353);
// OFICIO ends at 395 and 5 reserved bytes lead to 400. CLASE_C is 5 bytes wide, and its gap of 10
// then leads to REL_LABORAL at 415.
static_assert(offsetof(EmpRecord, OFICIO) == 374 && offsetof(EmpRecord, CLASE_C) == 400);
static_assert(offsetof(EmpRecord, REL_LABORAL) == 415 && offsetof(EmpRecord, REL_SINDICAL) == 436);
static_assert(offsetof(EmpRecord, GRUPO) == 457 && offsetof(EmpRecord, SUBGRUPO) == 478);
// SUBGRUPO ends at 499, and 499 + 159 = 658 for DEPTO. CCOSTO follows directly and ends at 700,
// from where the gap of 74 leads to TIPO_SAL at 774.
static_assert(offsetof(EmpRecord, DEPTO) == 658 && offsetof(EmpRecord, CCOSTO) == 679);
static_assert(offsetof(EmpRecord, TIPO_SAL) == 774 && offsetof(EmpRecord, CLASE_E) == 784);
// CLASE_E ends at 789, and 789 + 221 = 1010. From here UBICACION, NIVEL, SECCION and SUCURSAL are
// spaced 21 bytes apart with nothing between them.
static_assert(offsetof(EmpRecord, UBICACION) == 1010 && offsetof(EmpRecord, NIVEL) == 1031);
static_assert(offsetof(EmpRecord, SECCION) == 1052 && offsetof(EmpRecord, SUCURSAL) == 1073);
// CLASE_EMP stands between two gaps: 1094 + 107 = 1201 before it and 1222 + 430 = 1652 after it.
static_assert(offsetof(EmpRecord, CLASE_EMP) == 1201 && offsetof(EmpRecord, DIVISION) == 1652);
static_assert(offsetof(EmpRecord, SUBDIVISION) == 1673 && offsetof(EmpRecord, PROYECTO) == 1694);

// VacRecord has no gaps, so an offset here is the previous field's offset plus its width. Columns
// named as in EmpRecord sit elsewhere (EMPLEADO at 4 rather than 0, AREA at 454 rather than 353),
// so copy between the two field by field, not as a block.
static_assert(offsetof(VacRecord, CNSVAC) == 0 && offsetof(VacRecord, EMPLEADO) == 4);
// The first pair to fail if the packing is lost: EMPLEADO ends at 25, and an aligned std::int32_t
// would move ANO to 28.
static_assert(offsetof(VacRecord, ANO) == 25 && offsetof(VacRecord, CNS) == 29);
static_assert(offsetof(VacRecord, DPTO) == 31 && offsetof(VacRecord, F_SAL_P) == 52);
static_assert(offsetof(VacRecord, F_REG_P) == 56 && offsetof(VacRecord, IND_VAC) == 60);
// IND_VAC fills 60 and 61, so the double DIAS_VAC starts at 62, which is not a multiple of 8, and
// ends at 70.
static_assert(offsetof(VacRecord, DIAS_VAC) == 62 && offsetof(VacRecord, F_SAL_R) == 70);
static_assert(offsetof(VacRecord, F_REG_R) == 74 && offsetof(VacRecord, DIAS_DINERO) == 78);
static_assert(offsetof(VacRecord, DIAS_P) == 86 && offsetof(VacRecord, DIAS_T) == 94);
// APELLIDO is 161 bytes wide, like APELLIDOS in EmpRecord, and so takes 104 up to 265, where
// IND_SUSP begins.
static_assert(offsetof(VacRecord, ESTADO) == 102 && offsetof(VacRecord, APELLIDO) == 104);
static_assert(offsetof(VacRecord, IND_SUSP) == 265 && offsetof(VacRecord, SUSP) == 267);
static_assert(offsetof(VacRecord, DIAS_SUSP) == 269 && offsetof(VacRecord, F_IS) == 277);
static_assert(offsetof(VacRecord, F_FS) == 281 && offsetof(VacRecord, IND_DINERO) == 285);
static_assert(offsetof(VacRecord, DIAS_DIN) == 287 && offsetof(VacRecord, F_ID) == 295);
static_assert(offsetof(VacRecord, F_FD) == 299 && offsetof(VacRecord, VLR_CONS) == 303);
// CLASE is 5 bytes here, 315 to 320, but 3 bytes in DnhRecord. The two fields share a name and not
// a width.
static_assert(offsetof(VacRecord, F_BOLETA) == 311 && offsetof(VacRecord, CLASE) == 315);
static_assert(offsetof(VacRecord, F_LIQ) == 320 && offsetof(VacRecord, NRO_REL) == 324);
// ANOP, MESP and PRDP take 5, 3 and 3 bytes, so 339 leads to 344, 347 and then 350 for FSALR.
// ANO_PAGA, MES_PAGA and PRD_PAGA repeat these widths from 819 to 830.
static_assert(offsetof(VacRecord, INDPER) == 337 && offsetof(VacRecord, ANOP) == 339);
static_assert(offsetof(VacRecord, MESP) == 344 && offsetof(VacRecord, PRDP) == 347);
static_assert(offsetof(VacRecord, FSALR) == 350 && offsetof(VacRecord, FREGR) == 354);
static_assert(offsetof(VacRecord, INDADIC) == 358 && offsetof(VacRecord, TIPO_NOM) == 360);
// REL_LABORAL opens a run of seven 21-byte fields that ends with CCOSTO: 370 + 7 * 21 = 517.
static_assert(offsetof(VacRecord, CLASE_NOM) == 365 && offsetof(VacRecord, REL_LABORAL) == 370);
static_assert(offsetof(VacRecord, REL_SINDICAL) == 391 && offsetof(VacRecord, GRUPO) == 412);
static_assert(offsetof(VacRecord, SUBGRUPO) == 433 && offsetof(VacRecord, AREA) == 454);
static_assert(offsetof(VacRecord, OFICIO) == 475 && offsetof(VacRecord, CCOSTO) == 496);
// CDG_CCF breaks the 21-byte spacing with its 5 bytes. A second run of nine 21-byte fields then
// goes from UBICACION to PRODUCTO: 522 + 9 * 21 = 711, where TP_CONTR begins.
static_assert(offsetof(VacRecord, CDG_CCF) == 517 && offsetof(VacRecord, UBICACION) == 522);
static_assert(offsetof(VacRecord, NIVEL) == 543 && offsetof(VacRecord, SECCION) == 564);
static_assert(offsetof(VacRecord, SUC_CIA) == 585 && offsetof(VacRecord, CLASE_EMP) == 606);
static_assert(offsetof(VacRecord, DIVISION) == 627 && offsetof(VacRecord, SUBDIVISION) == 648);
static_assert(offsetof(VacRecord, PROYECTO) == 669 && offsetof(VacRecord, PRODUCTO) == 690);
// The 5 bytes of TP_CONTR and two 2-byte fields bring FLIMITE to 711 + 5 + 2 + 2 = 720.
static_assert(offsetof(VacRecord, TP_CONTR) == 711 && offsetof(VacRecord, INDPERADICIONAL) == 716);
static_assert(offsetof(VacRecord, INDIAD) == 718 && offsetof(VacRecord, FLIMITE) == 720);
static_assert(offsetof(VacRecord, CONVENIO) == 724 && offsetof(VacRecord, CPTCONVENIO) == 745);
static_assert(offsetof(VacRecord, CNSEMPZ) == 776 && offsetof(VacRecord, USUARIO) == 780);
// The two halves of the stamp have to stay adjacent and in this order, filling bytes 811 to 818,
// for the eight bytes to be usable as one value.
static_assert(offsetof(VacRecord, FCH_MDF_DATE) == 811 && offsetof(VacRecord, FCH_MDF_TIME) == 815);
static_assert(offsetof(VacRecord, ANO_PAGA) == 819 && offsetof(VacRecord, MES_PAGA) == 824);
static_assert(offsetof(VacRecord, PRD_PAGA) == 827 && offsetof(VacRecord, NROCONTRATO) == 830);
static_assert(offsetof(VacRecord, CDGCIA) == 851 && offsetof(VacRecord, TIPO_PAG) == 872);
// The size check also covers the tail: SUCURSALAMA starts at 874 and 874 + 21 = 895. A field
// appended to VacRecord would leave its offsets intact but fail here, before it could push W_VAC
// and the calendar out of place.
static_assert(offsetof(VacRecord, SUCURSALAMA) == 874 && sizeof(VacRecord) == 895);
// Follows from the record's size: the byte at 895 is W_VAC, and the calendar starts right behind
// it.
static_assert(offsetof(GloqvacEntry, W_VAC) == 895 && offsetof(GloqvacEntry, FECHAS) == 896);
// Both sizes matter because the days form an array: an error in VacDay would be multiplied by 90.
// The sum is 895 + 1 + 90 * 9 = 1706.
static_assert(sizeof(VacDay) == 9 && sizeof(GloqvacEntry) == 1706);

// CNSMLQ fills the first four bytes. CLASE_NOM ends at 14, and its gap of 47 gives ANO at 61.
static_assert(offsetof(MlqRecord, TIPO_NOM) == 4 && offsetof(MlqRecord, CLASE_NOM) == 9);
static_assert(offsetof(MlqRecord, ANO) == 61 && offsetof(MlqRecord, MES) == 66);
// EMPLEADO lies between these two, from 72 to 93, and 4 reserved bytes lead to CONCEPTO at 97. The
// gap of 8 behind CONCEPTO then gives HORAS at 102 + 8 = 110.
static_assert(offsetof(MlqRecord, PERIODO) == 69 && offsetof(MlqRecord, CONCEPTO) == 97);
static_assert(offsetof(MlqRecord, HORAS) == 110 && offsetof(MlqRecord, VALOR) == 118);
// VALOR ends at 126, and 126 + 86 = 212. TIPO_C takes 3 bytes, and 215 + 544 = 759.
static_assert(offsetof(MlqRecord, TIPO_C) == 212 && offsetof(MlqRecord, BASE) == 759);
// CONCEPTO has 5 bytes here and in MlqRecord, so a code from one fits the other.
static_assert(offsetof(CptRecord, CONCEPTO) == 0 && offsetof(CptRecord, DESCRIPCION) == 5);
static_assert(offsetof(DtsRecord, TABLA) == 0 && offsetof(DtsRecord, CODIGO) == 21);
// DESCRIPCION ends at 103, and its gap of 183 leads to LOGO at 286. The 255 bytes of LOGO then
// give NIT at 541.
static_assert(offsetof(DtsRecord, DESCRIPCION) == 42 && offsetof(DtsRecord, LOGO) == 286);
static_assert(offsetof(DtsRecord, NIT) == 541 && offsetof(DtsRecord, EMPRESA) == 562);
// ORIGEN comes first here, so TABLA, CODIGO and DESCRIPCION are each 21 bytes further on than in
// DtsRecord: 63 against 42. The two structs cannot stand in for each other although they share
// these names.
static_assert(offsetof(DtxRecord, DESCRIPCION) == 63);
// The 3 bytes of CLASE leave the date at an odd offset, with DESCRIPCION after it at 7.
static_assert(offsetof(DnhRecord, CLASE) == 0 && offsetof(DnhRecord, FECHA) == 3);
// TIPO_NOM and DESCRIPCION take 5 + 31 = 36 bytes, and the three doubles follow at steps of 8.
static_assert(offsetof(TnmRecord, TIPO_NOM) == 0 && offsetof(TnmRecord, MULTIPLICADOR) == 36);
static_assert(offsetof(TnmRecord, DIVISOR_1) == 44 && offsetof(TnmRecord, DIVISOR_2) == 52);
// EMPLEADO takes 21 bytes, FECHA 4 and the gap 4, which makes 29.
static_assert(offsetof(HslRecord, SALARIO) == 29);
// NOMBRE takes 101 bytes and the gap 611, so the two-byte setting sits at 712.
static_assert(offsetof(VsyRecord, MANEJO_VAC) == 712);
// The five key fields take 5 + 5 + 5 + 3 + 3 = 21 bytes, and 21 + 182 = 203.
static_assert(offsetof(CprRecord, F_CONTROL) == 203);

}  // namespace koru2

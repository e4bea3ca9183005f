#pragma once
/// @file
/// @brief The host's record buffers, byte for byte as the host lays them out.
///
/// Each record is a packed struct made from its field list (koru2/record_fields.inc); the
/// offsets the letter relies on are checked below. The reserved members between named fields
/// hold the host's other columns. A host owns one buffer of each kind (koru2::Host::emp, ...);
/// the letter and the host's files read and write them on the run's thread.
///
/// Numeric members of packed structs are unaligned: read and assign them by value, never bind
/// a reference or pointer to one.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include <koru2/text.h>

namespace koru2 {

using Long = std::int32_t;   ///< A host LONG: 32-bit signed.
using Short = std::int16_t;  ///< A host SHORT: 16-bit signed.
using Byte = std::uint8_t;   ///< A host BYTE: 8-bit unsigned.
using Real = double;         ///< A host REAL: a double.
/// A day number: day 4 is 1 January 1801 (day 0 is 28 December 1800), proleptic Gregorian;
/// 0 means no date.
using Date = std::int32_t;
/// A time of day: hundredths of a second since midnight, plus one; 0 means no time.
using Time = std::int32_t;

#include <koru2/record_fields.inc>

#define KORU2_MEMBER_(type, name, kind) type name;
#define KORU2_GAP_(previous, n) char reserved_after_##previous[n];
// Clearing a buffer: zero bytes, then blanks in every blank-padded text.
#define KORU2_CLEAR_Cstring(name)
#define KORU2_CLEAR_String(name) name.clear();
#define KORU2_CLEAR_Long(name)
#define KORU2_CLEAR_Short(name)
#define KORU2_CLEAR_Byte(name)
#define KORU2_CLEAR_Real(name)
#define KORU2_CLEAR_Date(name)
#define KORU2_CLEAR_Time(name)
#define KORU2_CLEAR_(type, name, kind) KORU2_CLEAR_##kind(name)
#define KORU2_NO_GAP_(previous, n)
#define KORU2_RECORD_(Name, FIELDS)                                          \
  struct __attribute__((packed)) Name {                                     \
    FIELDS(KORU2_MEMBER_, KORU2_GAP_)                                        \
    /** Every text to blanks (a CSTRING to empty), every number to zero. */ \
    void clear() {                                                           \
      std::memset(static_cast<void*>(this), 0, sizeof(*this));               \
      FIELDS(KORU2_CLEAR_, KORU2_NO_GAP_)                                    \
    }                                                                        \
  };

/// Employees (the host file EMP).
KORU2_RECORD_(EmpRecord, KORU2_EMP_FIELDS)
/// Vacation history; also the first 895 bytes of a vacation-period queue entry (the host file VAC).
KORU2_RECORD_(VacRecord, KORU2_VAC_FIELDS)

/// One day of the vacation-period calendar inside a queue entry.
struct __attribute__((packed)) VacDay {
  Long FECHA;       ///< the day
  char NORMAL;      ///< the day's flags, each a blank or a mark
  char VACACIONES;  ///< (see NORMAL)
  char WVAC;        ///< (see NORMAL)
  char DINERO;      ///< (see NORMAL)
  char COLA;        ///< (see NORMAL)
};

/// An entry of the vacation-period queue (O_VACACI fills it): the vacation record, a flag and
/// 90 calendar days.
struct __attribute__((packed)) GloqvacEntry {
  VacRecord RECORD;   ///< the vacation record
  Byte W_VAC;         ///< the entry's flag
  VacDay FECHAS[90];  ///< the calendar days
  /// Zero bytes, the record cleared, every day's flags blank.
  void clear() {
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    RECORD.clear();
    for (VacDay& d : FECHAS) d.NORMAL = d.VACACIONES = d.WVAC = d.DINERO = d.COLA = ' ';
  }
};

/// Settlement movements (the host file MLQ).
KORU2_RECORD_(MlqRecord, KORU2_MLQ_FIELDS)
/// Concepts (the host file CPT).
KORU2_RECORD_(CptRecord, KORU2_CPT_FIELDS)
/// Coded-table details; the company-data table also holds logo, tax id and company name (the host file DTS).
KORU2_RECORD_(DtsRecord, KORU2_DTS_FIELDS)
/// The second coded table, per origin (the host file DTX).
KORU2_RECORD_(DtxRecord, KORU2_DTX_FIELDS)
/// Non-working days per class (the host file DNH).
KORU2_RECORD_(DnhRecord, KORU2_DNH_FIELDS)
/// Payroll types (the host file TNM).
KORU2_RECORD_(TnmRecord, KORU2_TNM_FIELDS)
/// Salary history (the host file HSL).
KORU2_RECORD_(HslRecord, KORU2_HSL_FIELDS)
/// Salary factors per salary type (the host file FAC).
KORU2_RECORD_(FacRecord, KORU2_FAC_FIELDS)
/// System parameters (one row) (the host file VSY).
KORU2_RECORD_(VsyRecord, KORU2_VSY_FIELDS)
/// Period control (the host file CPR).
KORU2_RECORD_(CprRecord, KORU2_CPR_FIELDS)
/// Named settings (the host file VSV).
KORU2_RECORD_(VsvRecord, KORU2_VSV_FIELDS)
/// The trace file: one line a record (the host file RRU).
KORU2_RECORD_(RruRecord, KORU2_RRU_FIELDS)

#undef KORU2_RECORD_
#undef KORU2_NO_GAP_
#undef KORU2_CLEAR_
#undef KORU2_CLEAR_Cstring
#undef KORU2_CLEAR_String
#undef KORU2_CLEAR_Long
#undef KORU2_CLEAR_Short
#undef KORU2_CLEAR_Byte
#undef KORU2_CLEAR_Real
#undef KORU2_CLEAR_Date
#undef KORU2_CLEAR_Time
#undef KORU2_GAP_
#undef KORU2_MEMBER_
#undef KORU2_EMP_FIELDS
#undef KORU2_VAC_FIELDS
#undef KORU2_MLQ_FIELDS
#undef KORU2_CPT_FIELDS
#undef KORU2_DTS_FIELDS
#undef KORU2_DTX_FIELDS
#undef KORU2_DNH_FIELDS
#undef KORU2_TNM_FIELDS
#undef KORU2_HSL_FIELDS
#undef KORU2_FAC_FIELDS
#undef KORU2_VSY_FIELDS
#undef KORU2_CPR_FIELDS
#undef KORU2_VSV_FIELDS
#undef KORU2_RRU_FIELDS

// The offsets the letter reads.
static_assert(offsetof(EmpRecord, EMPLEADO) == 0 && offsetof(EmpRecord, APELLIDOS) == 21);
static_assert(offsetof(EmpRecord, NOMBRES) == 182 && offsetof(EmpRecord, AREA) == 353);
static_assert(offsetof(EmpRecord, OFICIO) == 374 && offsetof(EmpRecord, CLASE_C) == 400);
static_assert(offsetof(EmpRecord, REL_LABORAL) == 415 && offsetof(EmpRecord, REL_SINDICAL) == 436);
static_assert(offsetof(EmpRecord, GRUPO) == 457 && offsetof(EmpRecord, SUBGRUPO) == 478);
static_assert(offsetof(EmpRecord, DEPTO) == 658 && offsetof(EmpRecord, CCOSTO) == 679);
static_assert(offsetof(EmpRecord, TIPO_SAL) == 774 && offsetof(EmpRecord, CLASE_E) == 784);
static_assert(offsetof(EmpRecord, UBICACION) == 1010 && offsetof(EmpRecord, NIVEL) == 1031);
static_assert(offsetof(EmpRecord, SECCION) == 1052 && offsetof(EmpRecord, SUCURSAL) == 1073);
static_assert(offsetof(EmpRecord, CLASE_EMP) == 1201 && offsetof(EmpRecord, DIVISION) == 1652);
static_assert(offsetof(EmpRecord, SUBDIVISION) == 1673 && offsetof(EmpRecord, PROYECTO) == 1694);

static_assert(offsetof(VacRecord, CNSVAC) == 0 && offsetof(VacRecord, EMPLEADO) == 4);
static_assert(offsetof(VacRecord, ANO) == 25 && offsetof(VacRecord, CNS) == 29);
static_assert(offsetof(VacRecord, DPTO) == 31 && offsetof(VacRecord, F_SAL_P) == 52);
static_assert(offsetof(VacRecord, F_REG_P) == 56 && offsetof(VacRecord, IND_VAC) == 60);
static_assert(offsetof(VacRecord, DIAS_VAC) == 62 && offsetof(VacRecord, F_SAL_R) == 70);
static_assert(offsetof(VacRecord, F_REG_R) == 74 && offsetof(VacRecord, DIAS_DINERO) == 78);
static_assert(offsetof(VacRecord, DIAS_P) == 86 && offsetof(VacRecord, DIAS_T) == 94);
static_assert(offsetof(VacRecord, ESTADO) == 102 && offsetof(VacRecord, APELLIDO) == 104);
static_assert(offsetof(VacRecord, IND_SUSP) == 265 && offsetof(VacRecord, SUSP) == 267);
static_assert(offsetof(VacRecord, DIAS_SUSP) == 269 && offsetof(VacRecord, F_IS) == 277);
static_assert(offsetof(VacRecord, F_FS) == 281 && offsetof(VacRecord, IND_DINERO) == 285);
static_assert(offsetof(VacRecord, DIAS_DIN) == 287 && offsetof(VacRecord, F_ID) == 295);
static_assert(offsetof(VacRecord, F_FD) == 299 && offsetof(VacRecord, VLR_CONS) == 303);
static_assert(offsetof(VacRecord, F_BOLETA) == 311 && offsetof(VacRecord, CLASE) == 315);
static_assert(offsetof(VacRecord, F_LIQ) == 320 && offsetof(VacRecord, NRO_REL) == 324);
static_assert(offsetof(VacRecord, INDPER) == 337 && offsetof(VacRecord, ANOP) == 339);
static_assert(offsetof(VacRecord, MESP) == 344 && offsetof(VacRecord, PRDP) == 347);
static_assert(offsetof(VacRecord, FSALR) == 350 && offsetof(VacRecord, FREGR) == 354);
static_assert(offsetof(VacRecord, INDADIC) == 358 && offsetof(VacRecord, TIPO_NOM) == 360);
static_assert(offsetof(VacRecord, CLASE_NOM) == 365 && offsetof(VacRecord, REL_LABORAL) == 370);
static_assert(offsetof(VacRecord, REL_SINDICAL) == 391 && offsetof(VacRecord, GRUPO) == 412);
static_assert(offsetof(VacRecord, SUBGRUPO) == 433 && offsetof(VacRecord, AREA) == 454);
static_assert(offsetof(VacRecord, OFICIO) == 475 && offsetof(VacRecord, CCOSTO) == 496);
static_assert(offsetof(VacRecord, CDG_CCF) == 517 && offsetof(VacRecord, UBICACION) == 522);
static_assert(offsetof(VacRecord, NIVEL) == 543 && offsetof(VacRecord, SECCION) == 564);
static_assert(offsetof(VacRecord, SUC_CIA) == 585 && offsetof(VacRecord, CLASE_EMP) == 606);
static_assert(offsetof(VacRecord, DIVISION) == 627 && offsetof(VacRecord, SUBDIVISION) == 648);
static_assert(offsetof(VacRecord, PROYECTO) == 669 && offsetof(VacRecord, PRODUCTO) == 690);
static_assert(offsetof(VacRecord, TP_CONTR) == 711 && offsetof(VacRecord, INDPERADICIONAL) == 716);
static_assert(offsetof(VacRecord, INDIAD) == 718 && offsetof(VacRecord, FLIMITE) == 720);
static_assert(offsetof(VacRecord, CONVENIO) == 724 && offsetof(VacRecord, CPTCONVENIO) == 745);
static_assert(offsetof(VacRecord, CNSEMPZ) == 776 && offsetof(VacRecord, USUARIO) == 780);
static_assert(offsetof(VacRecord, FCH_MDF_DATE) == 811 && offsetof(VacRecord, FCH_MDF_TIME) == 815);
static_assert(offsetof(VacRecord, ANO_PAGA) == 819 && offsetof(VacRecord, MES_PAGA) == 824);
static_assert(offsetof(VacRecord, PRD_PAGA) == 827 && offsetof(VacRecord, NROCONTRATO) == 830);
static_assert(offsetof(VacRecord, CDGCIA) == 851 && offsetof(VacRecord, TIPO_PAG) == 872);
static_assert(offsetof(VacRecord, SUCURSALAMA) == 874 && sizeof(VacRecord) == 895);
static_assert(offsetof(GloqvacEntry, W_VAC) == 895 && offsetof(GloqvacEntry, FECHAS) == 896);
static_assert(sizeof(VacDay) == 9 && sizeof(GloqvacEntry) == 1706);

static_assert(offsetof(MlqRecord, TIPO_NOM) == 4 && offsetof(MlqRecord, CLASE_NOM) == 9);
static_assert(offsetof(MlqRecord, ANO) == 61 && offsetof(MlqRecord, MES) == 66);
static_assert(offsetof(MlqRecord, PERIODO) == 69 && offsetof(MlqRecord, CONCEPTO) == 97);
static_assert(offsetof(MlqRecord, HORAS) == 110 && offsetof(MlqRecord, VALOR) == 118);
static_assert(offsetof(MlqRecord, TIPO_C) == 212 && offsetof(MlqRecord, BASE) == 759);
static_assert(offsetof(CptRecord, CONCEPTO) == 0 && offsetof(CptRecord, DESCRIPCION) == 5);
static_assert(offsetof(DtsRecord, TABLA) == 0 && offsetof(DtsRecord, CODIGO) == 21);
static_assert(offsetof(DtsRecord, DESCRIPCION) == 42 && offsetof(DtsRecord, LOGO) == 286);
static_assert(offsetof(DtsRecord, NIT) == 541 && offsetof(DtsRecord, EMPRESA) == 562);
static_assert(offsetof(DtxRecord, DESCRIPCION) == 63);
static_assert(offsetof(DnhRecord, CLASE) == 0 && offsetof(DnhRecord, FECHA) == 3);
static_assert(offsetof(TnmRecord, TIPO_NOM) == 0 && offsetof(TnmRecord, MULTIPLICADOR) == 36);
static_assert(offsetof(TnmRecord, DIVISOR_1) == 44 && offsetof(TnmRecord, DIVISOR_2) == 52);
static_assert(offsetof(HslRecord, SALARIO) == 29);
static_assert(offsetof(VsyRecord, MANEJO_VAC) == 712);
static_assert(offsetof(CprRecord, F_CONTROL) == 203);

}  // namespace koru2

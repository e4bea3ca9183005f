#pragma once
// The variables the letter's design prints, one line each: the field's id and its name, as the
// field controls of letter_layout.cpp name it. Everything else derives from this list: the
// layout finds its controls' fields here, the run binds each id to its variable
// (run/bindings.cpp), and the report tests bind each to a sample value. A field added here and
// bound nowhere stops the build at the binding's switch.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#define KORU2_LETTER_FIELDS(FIELD)          \
  FIELD(LOC_EMPRESA, "LOC:EMPRESA")         \
  FIELD(LOC_NIT, "LOC:NIT")                 \
  FIELD(LOC_CIUDAD, "LOC:CIUDAD")           \
  FIELD(LOC_FECHA, "LOC:FECHA")             \
  FIELD(LOC_APENMB, "LOC:APENMB")           \
  FIELD(EMP_EMPLEADO, "EMP:EMPLEADO")       \
  FIELD(EMP_CCOSTO, "EMP:CCOSTO")           \
  FIELD(LOC_CCOSTO, "LOC:CCOSTO")           \
  FIELD(FCHINIV, "FCHINIV")                 \
  FIELD(FCHFINV, "FCHFINV")                 \
  FIELD(FCHSALR, "FCHSALR")                 \
  FIELD(FCHREGR, "FCHREGR")                 \
  FIELD(F_REGRESO, "F_REGRESO")             \
  FIELD(LOC_PAGOPARCIAL, "LOC:PAGOPARCIAL") \
  FIELD(LOC_DIAS_DINERO, "LOC:DIAS_DINERO") \
  FIELD(LOC_DIA_DF, "LOC:DIA_DF")           \
  FIELD(LOC_DIA_H, "LOC:DIA_H")             \
  FIELD(LOC_TSALARIO, "LOC:TSALARIO")       \
  FIELD(LOC_SALARIO, "LOC:SALARIO")         \
  FIELD(LOC_SALPRO, "LOC:SALPRO")           \
  FIELD(CPT_CONCEPTO, "CPT:CONCEPTO")       \
  FIELD(GLO_DESCCPTO, "GLO:DESCCPTO")       \
  FIELD(GLO_HRS, "GLO:HRS")                 \
  FIELD(GLO_VALOR, "GLO:VALOR")             \
  FIELD(GLO_VALOR_DED, "GLO:VALOR_DED")     \
  FIELD(GLO_NETO, "GLO:NETO")               \
  FIELD(LOC_HORAS_T, "LOC:HORAS_T")         \
  FIELD(LOC_VALOR_T, "LOC:VALOR_T")         \
  FIELD(LOC_DEDUC_T, "LOC:DEDUC_T")         \
  FIELD(LOC_NETO_T, "LOC:NETO_T")           \
  FIELD(LOC_FIRMAVOBO, "LOC:FIRMAVOBO")     \
  FIELD(KORU2_TEXTORC, "KORU2:TEXTORC")     \
  FIELD(GLO_DESCPMTO, "GLO:DESCPMTO")

namespace koru2 {

enum class LetterField : std::uint8_t {
#define KORU2_FIELD_ID(id, name) id,
  KORU2_LETTER_FIELDS(KORU2_FIELD_ID)
#undef KORU2_FIELD_ID
};

inline constexpr std::string_view kLetterFieldNames[] = {
#define KORU2_FIELD_NAME(id, name) name,
    KORU2_LETTER_FIELDS(KORU2_FIELD_NAME)
#undef KORU2_FIELD_NAME
};

constexpr std::string_view field_name(LetterField field) {
  return kLetterFieldNames[static_cast<std::size_t>(field)];
}

// The field of a name; a name that is no field stops the build where it is a constant.
constexpr LetterField field_named(std::string_view name) {
  for (std::size_t i = 0; i < std::size(kLetterFieldNames); ++i)
    if (kLetterFieldNames[i] == name) return static_cast<LetterField>(i);
  throw std::invalid_argument("no letter field of that name");
}

}  // namespace koru2

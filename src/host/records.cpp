#include "host/records.h"

#include <cstring>

namespace koru2 {

void clear_record(const RecordDesc& desc, void* buffer) {
  auto* bytes = static_cast<char*>(buffer);
  std::memset(bytes, 0, desc.size);
  for (const FieldDesc& f : desc.fields) {
    if (f.type == FieldType::String) std::memset(bytes + f.offset, ' ', f.size);
  }
}

const FieldDesc* find_field(const RecordDesc& desc, std::string_view name) {
  for (const FieldDesc& f : desc.fields) {
    if (f.name.size() != name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < name.size() && same; ++i) same = upper1252(f.name[i]) == upper1252(name[i]);
    if (same) return &f;
  }
  return nullptr;
}

#define KORU2_DEFINE_DESC(Name, Label, FIELDS, ...)                                 \
  const RecordDesc& Name::desc() {                                                  \
    using Self = Name;                                                              \
    static const FieldDesc fields[] = {FIELDS(KORU2_DESC, KORU2_NODESC)};           \
    static const std::string_view key[] = {__VA_ARGS__};                            \
    static const RecordDesc d{Label, sizeof(Name), fields,                          \
                              std::span<const std::string_view>(key, sizeof(key) / sizeof(key[0]) - 1)}; \
    return d;                                                                       \
  }

// The key columns of each file, then an empty end marker.
KORU2_DEFINE_DESC(EmpRecord, "EMP", KORU2_EMP_FIELDS, "EMPLEADO", "")
KORU2_DEFINE_DESC(VacRecord, "VAC", KORU2_VAC_FIELDS, "EMPLEADO", "ANO", "CNS", "")
KORU2_DEFINE_DESC(MlqRecord, "MLQ", KORU2_MLQ_FIELDS, "")
KORU2_DEFINE_DESC(CptRecord, "CPT", KORU2_CPT_FIELDS, "CONCEPTO", "")
KORU2_DEFINE_DESC(DtsRecord, "DTS", KORU2_DTS_FIELDS, "TABLA", "CODIGO", "")
KORU2_DEFINE_DESC(DtxRecord, "DTX", KORU2_DTX_FIELDS, "ORIGEN", "TABLA", "CODIGO", "")
KORU2_DEFINE_DESC(DnhRecord, "DNH", KORU2_DNH_FIELDS, "CLASE", "FECHA", "")
KORU2_DEFINE_DESC(TnmRecord, "TNM", KORU2_TNM_FIELDS, "TIPO_NOM", "")
KORU2_DEFINE_DESC(HslRecord, "HSL", KORU2_HSL_FIELDS, "EMPLEADO", "FECHA", "")
KORU2_DEFINE_DESC(FacRecord, "FAC", KORU2_FAC_FIELDS, "TIPO_SAL", "")
KORU2_DEFINE_DESC(VsyRecord, "VSY", KORU2_VSY_FIELDS, "")
KORU2_DEFINE_DESC(CprRecord, "CPR", KORU2_CPR_FIELDS, "TIPO_NOM", "CLASE_NOM", "ANO", "MES", "PERIODO", "")
KORU2_DEFINE_DESC(VsvRecord, "VSV", KORU2_VSV_FIELDS, "CLAVE", "")
KORU2_DEFINE_DESC(RruRecord, "RRU", KORU2_RRU_FIELDS, "")

void GloqvacEntry::clear() {
  std::memset(static_cast<void*>(this), 0, sizeof(*this));
  RECORD.clear();
  for (VacDay& d : FECHAS) d.NORMAL = d.VACACIONES = d.WVAC = d.DINERO = d.COLA = ' ';
}

}  // namespace koru2

/*
 * Clears record buffers and finds their fields by name, using tables that macros generate from the
 * record layouts. The first record_desc call for a type builds its field table, key list and
 * FieldIndex as function statics, and later calls return the same descriptor. find_field and
 * key_fields answer from that index, or scan the fields through find_each when a descriptor has
 * none. The field pointers they return lead into the descriptor's own table and are valid as long
 * as it is.
 */
#include "host/records.h"

#include <cstring>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/text/fixed_text.h"

namespace koru2 {

void clear_record(const RecordDesc& desc, void* buffer) {
  auto* bytes = static_cast<char*>(buffer);
  // Zero bytes already give empty CSTRINGs and zero numbers, so only the blank-padded texts need a
  // second pass. The buffer must hold at least desc.size bytes.
  std::memset(bytes, 0, desc.size);
  for (const FieldDesc& f : desc.fields) {
    if (f.type == FieldType::String) std::memset(bytes + f.offset, ' ', f.size);
  }
}

// The fields of a record by their names in capitals: the data layer looks a field up for
// every column of a statement and every key it compares.
struct FieldIndex {
  // Stores pointers into `fields`, which must therefore outlive the index. by_name has to be
  // filled before the key loop, which looks its names up there.
  FieldIndex(std::span<const FieldDesc> fields, std::span<const std::string_view> key) {
    // Of two names that differ only in letter case, the first field is the one found.
    for (const FieldDesc& f : fields) by_name.emplace(upper(f.name), &f);
    for (std::string_view name : key) {
      if (auto it = by_name.find(upper(name)); it != by_name.end()) key_fields.push_back(it->second);
    }
  }
  // Together with equal_to<>, is_transparent lets find take a string_view, so a lookup builds no
  // std::string.
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, const FieldDesc*, Hash, std::equal_to<>> by_name;
  std::vector<const FieldDesc*> key_fields;
};

namespace {

const FieldDesc* find_each(const RecordDesc& desc, std::string_view name) {
  for (const FieldDesc& f : desc.fields) {
    if (same_letters(f.name, name)) return &f;
  }
  return nullptr;
}

}  // namespace

const FieldDesc* find_field(const RecordDesc& desc, std::string_view name) {
  // Capitals are made on the stack to avoid an allocation per lookup: "empleado" is sought as
  // "EMPLEADO". Names of up to 64 characters fit, since no end marker is needed; longer ones are
  // scanned for.
  char capitals[64] = {};
  if (!desc.index || name.size() > sizeof capitals) return find_each(desc, name);
  for (std::size_t i = 0; i < name.size(); ++i) capitals[i] = upper1252(name[i]);
  const auto it = desc.index->by_name.find(std::string_view(capitals, name.size()));
  return it != desc.index->by_name.end() ? it->second : nullptr;
}

std::span<const FieldDesc* const> key_fields(const RecordDesc& desc) {
  if (desc.index) return desc.index->key_fields;
  // Without an index the result views this thread's own vector, and the next such call on the same
  // thread overwrites it. With an index it stays valid as long as the index.
  thread_local std::vector<const FieldDesc*> found;
  found.clear();
  for (std::string_view name : desc.key) {
    if (const FieldDesc* f = find_each(desc, name)) found.push_back(f);
  }
  return found;
}

// The record layouts again, here made into field tables.
#include <koru2/record_fields.inc>

// Self is the alias set inside KORU2_DEFINE_DESC. A field must start below byte 65536, as the cast
// would wrap a larger offset silently, whereas a size that does not fit fails to compile inside
// the braces.
#define KORU2_DESC(type, name, kind) \
  FieldDesc{#name, static_cast<std::uint16_t>(offsetof(Self, name)), FieldType::kind, sizeof(type)},
#define KORU2_NODESC(previous, n)
// The statics are built in order, each from those before it. The closing key entry keeps the array
// from being empty for a record without keys, and the minus one drops it: VAC lists four entries
// and gets three keys, MLQ lists one and gets none.
#define KORU2_DEFINE_DESC(Name, Label, FIELDS, ...)                                 \
  template <>                                                                       \
  const RecordDesc& record_desc<Name>() {                                           \
    using Self = Name;                                                              \
    static const FieldDesc fields[] = {FIELDS(KORU2_DESC, KORU2_NODESC)};           \
    static const std::string_view key[] = {__VA_ARGS__};                            \
    static const std::span<const std::string_view> key_names(key, sizeof(key) / sizeof(key[0]) - 1); \
    static const FieldIndex index(fields, key_names);                               \
    static const RecordDesc d{Label, sizeof(Name), fields, key_names, &index};      \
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

}  // namespace koru2

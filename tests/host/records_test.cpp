// The record buffers' field tables agree with the byte offsets the letter reads, and clearing a
// buffer blanks its texts and zeroes its numbers.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>

#include "host/records.h"

namespace koru2 {
namespace {

// Holds the descriptor by reference, so record_desc must hand back an object that outlives the
// table of cases.
struct OffsetCase {
  const RecordDesc& desc;
  std::string_view field;
  std::uint16_t offset;
  FieldType type;
};

TEST(Records, FieldTablesCarryTheHostOffsets) {
  // The offsets are written as literals, not computed from the structs, so a field inserted,
  // widened or moved shows up as a mismatch. ANO, a Long, sits at 25 and DIAS_VAC, a Real, at 62,
  // so the fields are not aligned to their natural boundaries; alignment padding would shift them.
  const OffsetCase cases[] = {
      {record_desc<EmpRecord>(), "EMPLEADO", 0, FieldType::Cstring},   {record_desc<EmpRecord>(), "APELLIDOS", 21, FieldType::Cstring},
      {record_desc<EmpRecord>(), "NOMBRES", 182, FieldType::Cstring},  {record_desc<EmpRecord>(), "CLASE_C", 400, FieldType::Cstring},
      {record_desc<EmpRecord>(), "CCOSTO", 679, FieldType::Cstring},   {record_desc<EmpRecord>(), "TIPO_SAL", 774, FieldType::Cstring},
      {record_desc<EmpRecord>(), "CLASE_E", 784, FieldType::Cstring},  {record_desc<EmpRecord>(), "DIVISION", 1652, FieldType::Cstring},
      {record_desc<VacRecord>(), "ANO", 25, FieldType::Long},          {record_desc<VacRecord>(), "CNS", 29, FieldType::Short},
      {record_desc<VacRecord>(), "F_SAL_P", 52, FieldType::Date},      {record_desc<VacRecord>(), "DIAS_VAC", 62, FieldType::Real},
      {record_desc<VacRecord>(), "IND_DINERO", 285, FieldType::Cstring}, {record_desc<VacRecord>(), "DIAS_DIN", 287, FieldType::Real},
      {record_desc<VacRecord>(), "INDIAD", 718, FieldType::Cstring},   {record_desc<MlqRecord>(), "CONCEPTO", 97, FieldType::Cstring},
      {record_desc<MlqRecord>(), "HORAS", 110, FieldType::Real},       {record_desc<MlqRecord>(), "TIPO_C", 212, FieldType::Cstring},
      {record_desc<MlqRecord>(), "BASE", 759, FieldType::Real},        {record_desc<DtsRecord>(), "LOGO", 286, FieldType::Cstring},
      {record_desc<DtsRecord>(), "EMPRESA", 562, FieldType::Cstring},  {record_desc<DtxRecord>(), "DESCRIPCION", 63, FieldType::Cstring},
      {record_desc<DnhRecord>(), "FECHA", 3, FieldType::Date},         {record_desc<TnmRecord>(), "DIVISOR_2", 52, FieldType::Real},
      {record_desc<HslRecord>(), "SALARIO", 29, FieldType::Real},      {record_desc<VsyRecord>(), "MANEJO_VAC", 712, FieldType::Cstring},
      {record_desc<CprRecord>(), "F_CONTROL", 203, FieldType::Date},
  };
  for (const auto& c : cases) {
    const FieldDesc* f = find_field(c.desc, c.field);
    // A missing name ends the whole test here, because the next lines dereference f; the remaining
    // rows then go unchecked.
    ASSERT_NE(f, nullptr) << c.desc.label << ":" << c.field;
    EXPECT_EQ(f->offset, c.offset) << c.desc.label << ":" << c.field;
    EXPECT_EQ(f->type, c.type) << c.desc.label << ":" << c.field;
  }
  // Pins the whole size as well, so a change behind the last listed offset is also noticed.
  EXPECT_EQ(sizeof(GloqvacEntry), 1706u);
  EXPECT_EQ(record_desc<VacRecord>().size, 895u);
}

TEST(Records, FieldsDoNotOverlapAndStayInsideTheBuffer) {
  for (const RecordDesc* d : {&record_desc<EmpRecord>(), &record_desc<VacRecord>(), &record_desc<MlqRecord>(), &record_desc<CptRecord>(),
                              &record_desc<DtsRecord>(), &record_desc<DtxRecord>(), &record_desc<DnhRecord>(), &record_desc<TnmRecord>(),
                              &record_desc<HslRecord>(), &record_desc<VsyRecord>(), &record_desc<CprRecord>(), &record_desc<VsvRecord>(),
                              &record_desc<RruRecord>()}) {
    // end is the first byte after the previous field. Each table must therefore list its fields by
    // rising offset; gaps pass, while a field starting before end fails. IND_DINERO at 285, for
    // example, may take at most two bytes, since DIAS_DIN starts at 287.
    std::size_t end = 0;
    for (const FieldDesc& f : d->fields) {
      EXPECT_GE(f.offset, end) << d->label << ":" << f.name;
      end = f.offset + f.size;
      // A column is matched to the field at its place in any case: no two names differ in case only.
      std::string small(f.name);
      // Goes through unsigned char because tolower is undefined for negative char values.
      for (char& c : small) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      // Compares addresses, not names: if two names differed in case only, one lookup would return
      // the other's entry and fail.
      EXPECT_EQ(find_field(*d, small), &f) << d->label << ":" << f.name;
    }
    EXPECT_LE(end, d->size) << d->label;
    // A key is a list of field names, and each of them must resolve in the same table.
    for (auto k : d->key) EXPECT_NE(find_field(*d, k), nullptr) << d->label << " key " << k;
  }
}

TEST(Records, ClearBlanksTextsAndZeroesNumbers) {
  RruRecord rru;
  // Fills the buffer with junk first, so a byte that clear() misses is not blank or zero by luck.
  std::memset(static_cast<void*>(&rru), 'x', sizeof rru);
  rru.clear();
  EXPECT_EQ(rru.LINEA.view(), std::string(1500, ' '));
  VacRecord vac;
  std::memset(static_cast<void*>(&vac), 0x55, sizeof vac);
  vac.clear();
  // A cleared Cstring reads as empty, whereas LINEA above reads as its full 1500 blanks.
  EXPECT_EQ(vac.EMPLEADO.view(), "");
  EXPECT_EQ(vac.ANO, 0);
  EXPECT_EQ(vac.DIAS_DIN, 0.0);
  EXPECT_TRUE(find_field(record_desc<VacRecord>(), "dias_din") != nullptr);  // names match in any case
}

}  // namespace
}  // namespace koru2

// The record buffers' field tables agree with the byte offsets the letter reads, and clearing a
// buffer blanks its texts and zeroes its numbers.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>

#include "host/records.h"

namespace koru2 {
namespace {

// One expected row of the offset check: the descriptor to search, the column name to look up in
// it, and where and as what type the field must be found. The descriptor is held by reference, so
// each row looks at the very table that the record type hands out.
struct OffsetCase {
  const RecordDesc& desc;
  std::string_view field;
  std::uint16_t offset;
  FieldType type;
};

TEST(Records, FieldTablesCarryTheHostOffsets) {
  // Offsets need not be aligned: ANO, a Long, starts at 25 and CNS at 29, leaving four bytes and
  // no room for padding.
  const OffsetCase cases[] = {
      {EmpRecord::desc(), "EMPLEADO", 0, FieldType::Cstring},   {EmpRecord::desc(), "APELLIDOS", 21, FieldType::Cstring},
      {EmpRecord::desc(), "NOMBRES", 182, FieldType::Cstring},  {EmpRecord::desc(), "CLASE_C", 400, FieldType::Cstring},
      {EmpRecord::desc(), "CCOSTO", 679, FieldType::Cstring},   {EmpRecord::desc(), "TIPO_SAL", 774, FieldType::Cstring},
      {EmpRecord::desc(), "CLASE_E", 784, FieldType::Cstring},  {EmpRecord::desc(), "DIVISION", 1652, FieldType::Cstring},
      {VacRecord::desc(), "ANO", 25, FieldType::Long},          {VacRecord::desc(), "CNS", 29, FieldType::Short},
      {VacRecord::desc(), "F_SAL_P", 52, FieldType::Date},      {VacRecord::desc(), "DIAS_VAC", 62, FieldType::Real},
      {VacRecord::desc(), "IND_DINERO", 285, FieldType::Cstring}, {VacRecord::desc(), "DIAS_DIN", 287, FieldType::Real},
      {VacRecord::desc(), "INDIAD", 718, FieldType::Cstring},   {MlqRecord::desc(), "CONCEPTO", 97, FieldType::Cstring},
      {MlqRecord::desc(), "HORAS", 110, FieldType::Real},       {MlqRecord::desc(), "TIPO_C", 212, FieldType::Cstring},
      {MlqRecord::desc(), "BASE", 759, FieldType::Real},        {DtsRecord::desc(), "LOGO", 286, FieldType::Cstring},
      {DtsRecord::desc(), "EMPRESA", 562, FieldType::Cstring},  {DtxRecord::desc(), "DESCRIPCION", 63, FieldType::Cstring},
      {DnhRecord::desc(), "FECHA", 3, FieldType::Date},         {TnmRecord::desc(), "DIVISOR_2", 52, FieldType::Real},
      {HslRecord::desc(), "SALARIO", 29, FieldType::Real},      {VsyRecord::desc(), "MANEJO_VAC", 712, FieldType::Cstring},
      {CprRecord::desc(), "F_CONTROL", 203, FieldType::Date},
  };
  for (const auto& c : cases) {
    const FieldDesc* f = find_field(c.desc, c.field);
    // Must be an ASSERT, since the lines below dereference f; a missing name therefore ends the
    // whole test, size checks included.
    ASSERT_NE(f, nullptr) << c.desc.label << ":" << c.field;
    EXPECT_EQ(f->offset, c.offset) << c.desc.label << ":" << c.field;
    EXPECT_EQ(f->type, c.type) << c.desc.label << ":" << c.field;
  }
  // Total sizes catch a shift behind the last field listed: INDIAD starts at 718, yet the buffer
  // runs to 895.
  EXPECT_EQ(sizeof(GloqvacEntry), 1706u);
  EXPECT_EQ(VacRecord::desc().size, 895u);
}

TEST(Records, FieldsDoNotOverlapAndStayInsideTheBuffer) {
  // The list is kept by hand, so a new record type is checked only once added here.
  for (const RecordDesc* d : {&EmpRecord::desc(), &VacRecord::desc(), &MlqRecord::desc(), &CptRecord::desc(),
                              &DtsRecord::desc(), &DtxRecord::desc(), &DnhRecord::desc(), &TnmRecord::desc(),
                              &HslRecord::desc(), &VsyRecord::desc(), &CprRecord::desc(), &VsvRecord::desc(),
                              &RruRecord::desc()}) {
    // First byte past the previous field. Tables must run in ascending offset order; gaps pass,
    // but after a field ending at 25 the next may not start at 24.
    std::size_t end = 0;
    for (const FieldDesc& f : d->fields) {
      EXPECT_GE(f.offset, end) << d->label << ":" << f.name;
      end = f.offset + f.size;
      // A column is matched to the field at its place in any case: no two names differ in case only.
      std::string small(f.name);
      for (char& c : small) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      // Compares addresses, so the lookup must return the table's own element; an earlier
      // duplicate name would fail here.
      EXPECT_EQ(find_field(*d, small), &f) << d->label << ":" << f.name;
    }
    EXPECT_LE(end, d->size) << d->label;
    for (auto k : d->key) EXPECT_NE(find_field(*d, k), nullptr) << d->label << " key " << k;
  }
}

TEST(Records, ClearBlanksTextsAndZeroesNumbers) {
  RruRecord rru;
  // Filled with a visible non-blank first, so that any byte clear() skips shows up in the
  // comparison.
  std::memset(static_cast<void*>(&rru), 'x', sizeof rru);
  rru.clear();
  // This text reads back at its full width of 1500 blanks, whereas EMPLEADO below reads back
  // empty.
  EXPECT_EQ(rru.LINEA.view(), std::string(1500, ' '));
  VacRecord vac;
  // Non-zero bytes everywhere, so a number left untouched cannot pass as 0.
  std::memset(static_cast<void*>(&vac), 0x55, sizeof vac);
  vac.clear();
  EXPECT_EQ(vac.EMPLEADO.view(), "");
  EXPECT_EQ(vac.ANO, 0);
  EXPECT_EQ(vac.DIAS_DIN, 0.0);
  EXPECT_TRUE(find_field(VacRecord::desc(), "dias_din") != nullptr);  // names match in any case
}

}  // namespace
}  // namespace koru2

#pragma once
// Field tables of the host's record buffers: name, byte offset, type and width of every field,
// so that the data layer maps columns to fields by name and clears buffers field by field.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace koru2 {

enum class FieldType : std::uint8_t {
  Cstring,  // zero-terminated text, at most size-1 characters
  String,   // blank-padded text of exactly size characters
  Long,     // int32
  Short,    // int16
  Byte,     // uint8
  Real,     // double
  Date,     // int32 day number; stored as ISO text
  Time,     // int32 hundredths of a second since midnight, plus one
};

struct FieldDesc {
  std::string_view name;
  std::uint16_t offset;
  FieldType type;
  std::uint16_t size;  // bytes
};

struct FieldIndex;  // the fields by name, for find_field

struct RecordDesc {
  std::string_view label;             // "EMP"
  std::size_t size;                   // bytes of the buffer
  std::span<const FieldDesc> fields;  // in offset order
  std::span<const std::string_view> key;  // key columns, in key order; empty when none
  const FieldIndex* index = nullptr;  // null: find_field reads the fields one by one
};

// The field table of a record buffer type (EmpRecord, ...).
template <typename Record>
const RecordDesc& record_desc();

// Clear a buffer: every text to blanks (a CSTRING to empty), every number to zero.
void clear_record(const RecordDesc& desc, void* buffer);
const FieldDesc* find_field(const RecordDesc& desc, std::string_view name);  // case-insensitive
// The fields of the key columns, in key order (a name the record lacks is left out).
std::span<const FieldDesc* const> key_fields(const RecordDesc& desc);

}  // namespace koru2

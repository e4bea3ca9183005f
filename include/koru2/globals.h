#pragma once
/// @file
/// @brief The host's global values: the user's current work (GLO), the chosen output device (DVC), the
// request and response bytes, and the queue of filter criteria. One set per thread of the host.

#include <cstddef>
#include <cstdint>
#include <vector>

#include <koru2/records.h>
#include <koru2/text.h>

namespace koru2 {

// A host queue: stored entries plus the buffer that entries are loaded into and added from.
template <typename Entry>
struct Queue {
  std::vector<Entry> entries;
  Entry buffer{};

  std::size_t records() const { return entries.size(); }
  // Loads the entry at a 1-based position into the buffer; false when there is none.
  bool get(std::size_t position) {
    if (position < 1 || position > entries.size()) return false;
    buffer = entries[position - 1];
    return true;
  }
  void add() { entries.push_back(buffer); }
  void free() { entries.clear(); }
};

// A filter criterion of the user's selection.
struct QclEntry {
  Long LONG = 0;
  Cstring<61> NAME;
};

struct GloValues {
  Cstring<256> EMPRESA;
  Cstring<31> NIT;
  Cstring<5> TIPO_NOM;
  Cstring<5> CLASE_NOM;
  Cstring<5> ANO;
  Cstring<3> MES;
  Cstring<3> PRD;
  Cstring<256> STRING;
  Cstring<10040> FILTRADO;  // an SQL condition made by the host
  Cstring<10040> ORDEN;     // a column list made by the host
  Cstring<21> TRCINDICECIA;
  Date FECHA = 0;
  Time HORA = 0;
  Cstring<5> W_CONCEPTO;
  Cstring<256> DESCPMTO;
  Queue<QclEntry> QCL;
};

struct DvcValues {
  String<25> PROCESO;
  String<9> DESTINO;
  Cstring<31> GENPRINT;
  String<60> TMPFILE;
  String<30> SAVPRINTER;
  Short NCOPIAS = 0;
  Byte SLCFONT = 0;
  String<20> TYPEFACE;
  Long FONTSIZE = 0;
  Long FONTCOLOR = 0;
  Long FONTSTYLE = 0;
  Byte LANDSCAPE = 0;
};

}  // namespace koru2

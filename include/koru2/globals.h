#pragma once
/// @file
/// @brief The host's global values: the user's current work (GLO), the chosen output device
/// (DVC) and the queue of filter criteria. One set per host (koru2::Host::glo, koru2::Host::dvc),
/// read and written on the run's thread during KORU2.

#include <cstddef>
#include <cstdint>
#include <vector>

#include <koru2/records.h>
#include <koru2/text.h>

namespace koru2 {

/// A host queue: stored entries plus the buffer that entries are loaded into and added from.
template <typename Entry>
struct Queue {
  std::vector<Entry> entries;  ///< the stored entries, in order
  Entry buffer{};              ///< the entry get() loads and add() stores

  /// The number of stored entries.
  std::size_t records() const { return entries.size(); }
  /// Loads the entry at a 1-based position into the buffer; false when there is none.
  bool get(std::size_t position) {
    if (position < 1 || position > entries.size()) return false;
    buffer = entries[position - 1];
    return true;
  }
  /// Stores a copy of the buffer as the last entry.
  void add() { entries.push_back(buffer); }
  /// Removes every entry.
  void free() { entries.clear(); }
};

/// A filter criterion of the user's selection (GLO:QCL).
struct QclEntry {
  Long LONG = 0;      ///< its long (1 unless the host says otherwise)
  Cstring<61> NAME;   ///< its name: "Area", "Departamento", "Division", ...
};

/// The user's current work, set by the host before KORU2 (GLO).
struct GloValues {
  Cstring<256> EMPRESA;       ///< the company name
  Cstring<31> NIT;            ///< the company's tax id
  Cstring<5> TIPO_NOM;        ///< the payroll type
  Cstring<5> CLASE_NOM;       ///< the payroll class
  Cstring<5> ANO;             ///< the payroll period's year
  Cstring<3> MES;             ///< the payroll period's month
  Cstring<3> PRD;             ///< the payroll period
  Cstring<256> STRING;        ///< the selection mode: "1" selects vacation records by their leave dates
  Cstring<10040> FILTRADO;    ///< an SQL condition on EMP made by the host, joined with AND
  Cstring<10040> ORDEN;       ///< a column list made by the host, the employees' order
  Cstring<21> TRCINDICECIA;   ///< the coded table (DTS.TABLA) of each division's company data
  Date FECHA = 0;             ///< today, set by the run from Host::clock()
  Time HORA = 0;              ///< the time, set by the run from Host::clock()
  Cstring<5> W_CONCEPTO;      ///< the concept of the settlement line the letter prints
  Cstring<256> DESCPMTO;      ///< the description of the user's selection, made by the letter
  Queue<QclEntry> QCL;        ///< the filter criteria, described on every letter
};

/// The output device, filled by the host's device dialog (Host::O_GETDEV) (DVC).
struct DvcValues {
  String<25> PROCESO;    ///< the chosen process; blank: the dialog was cancelled
  String<9> DESTINO;     ///< "Disco", "MetaFile" or "Impresora"
  Cstring<31> GENPRINT;  ///< the printer device of a print to file: "PDF" or "PostScript"
  String<60> TMPFILE;    ///< the print-to-file name, or the prefix of the exported pages
  String<30> SAVPRINTER; ///< the printer current before the run, saved by the run
  Short NCOPIAS = 0;     ///< copies
  Byte SLCFONT = 0;      ///< not 0: the font below replaces the letter's
  String<20> TYPEFACE;   ///< the replacement font's face
  Long FONTSIZE = 0;     ///< its size in points
  Long FONTCOLOR = 0;    ///< its colour, 0xBBGGRR
  Long FONTSTYLE = 0;    ///< its weight (up to 1000) plus 0x1000 italic, 0x2000 underline, 0x4000 strike-out
  Byte LANDSCAPE = 0;    ///< not 0: landscape pages
};

}  // namespace koru2

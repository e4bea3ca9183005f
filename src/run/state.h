#pragma once
// The letter working state: the variables of one run, shared by all routines of the run and
// the letter's content. Every number starts at 0 and every text blank, except IMPRIMIR (1).

#include <cstdint>

#include "host/globals.h"
#include "host/records.h"
#include "platform/text/fixed_text.h"

namespace koru2 {

struct LocState {
  // Letter fields.
  Cstring<101> EMPRESA;
  Cstring<17> NIT;
  Cstring<16> CIUDAD;
  Cstring<51> FECHA;
  Cstring<51> APENMB;
  Cstring<31> CCOSTO;
  String<100> PAGOPARCIAL;
  Real DIAS_DINERO = 0;
  Long DIA_H = 0;
  Long DIA_DF = 0;
  Cstring<16> TSALARIO;
  Real SALARIO = 0;
  Real SALPRO = 0;
  Real HORAS_T = 0, VALOR_T = 0, DEDUC_T = 0, NETO_T = 0;
  String<50> FIRMAVOBO;

  // Settings and switches.
  String<1> IGNORAR_TNM;
  String<1> MODO;
  Byte DEBUG = 0;
  Cstring<100> LOGO;
  Cstring<21> CPTVAC;

  // Employee loop.
  Long FIN_EMP = 0;
  Long NRO_LINEAS = 0;
  Long MES_CARTA = 0;
  String<32> NOMBRE_MES;
  Long ORIGEN_CC = 0;
  Cstring<21> VALOR_QCL;
  Long IDX_QCL = 0;

  // Vacation computation.
  Long DIA_NH = 0;
  Long HAY_VAC = 0;
  Real FACTOR = 0;
  Long HAY_HSL = 0;
  Real SALDO = 0;
  Long TIPO_VAC = 0;
  Real FCH_BASE = 0, DIA_BASE = 0, MES_BASE = 0, ANO_BASE = 0;
  Long IDX_QVAC = 0;
  Cstring<3> CLASE;
  Real FCH_CURSOR = 0;

  // Concept lines.
  Real HORAS_CPT = 0, VALOR_CPT = 0, BASE_CPT = 0;
  Long FIN_MLQ = 0;
  String<32> TIPO_C;

  // Run control.
  Long RESPUESTA = 0;
  Long REG_TOTAL = 0;
  Long REG_PROCESADOS = 0;
  Byte PORCENTAJE = 0;
  Byte IMPRIMIR = 1;
};

// Fields of the concept line band that the letter keeps itself.
struct GloState {
  Cstring<30> DESCCPTO;
  // The hours as "n9.2" formats them. Room for every digit of any real (a sign, 309 digits,
  // 102 grouping commas, the point and two decimals): hours wider than the picture keep all
  // their digits on the page, as every amount does.
  Cstring<416> HRS;
  Long VALOR = 0;
  Long VALOR_DED = 0;
  Long NETO = 0;
};

struct Koru2State {
  String<50> TEXTORC;
  String<35> IDIOMA;  // the letters' language, as the printed document declares it
};

// A key of a vacation record that enters the balance.
struct QvacEntry {
  Long ANO = 0;
  Short CNS = 0;
};

// The flags, counters and intermediate values of the letter loop and the computations.
struct LetterState {
  LocState loc;
  GloState glo;
  Koru2State koru2;
  Date FCHINIV = 0, FCHFINV = 0;  // accrual period
  Date FCHSALR = 0, FCHREGR = 0;  // leave start and return
  Date F_REGRESO = 0;             // FCHREGR - 1
  Real dias_c = 0;                // days of the period being counted
  Long nrorecordsvac = 0;         // entries of the vacation-period queue
  Long GLOQVAC = 0;               // index of the period being read
  Byte thermometer = 0;           // the value the progress bar shows
};

}  // namespace koru2

#pragma once
// Helpers of the fault, bad-input and concurrency tests: whole runs of KORU2 on a real database
// with a small staff, the system's temporary folder pointed at a folder of the test's own, a
// file fault hook that fails the k-th operation of one kind, and snapshots of what a run left.

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/fixture.h"
#include "platform/files/file_service.h"
#include "run/koru2.h"

namespace koru2::test {

// Three employees of payroll Q/01: E1 and E3 get a letter with two concept lines each, E2 has
// no qualifying record. The trace switch is on and every setting exists, so that a run writes
// nothing into the database.
inline void small_staff(const TestDb& db) {
  db.exec(
      "INSERT INTO VSY (MANEJO_VAC) VALUES ('C');"
      "INSERT INTO EMP (EMPLEADO, APELLIDOS, NOMBRES, TIPO_NOM, CLASE_NOM, CLASE_C) VALUES"
      " ('E1', 'PEREZ', 'ANA', 'Q', '01', '01'), ('E2', 'GOMEZ', 'LUIS', 'Q', '01', '01'),"
      " ('E3', 'DIAZ', 'EVA', 'Q', '01', '01');"
      "INSERT INTO VAC (EMPLEADO, ANO, CNS, F_SAL_P, F_SAL_R, F_REG_R, DIAS_P, ESTADO) VALUES"
      " ('E1', 2024, 1, '2024-03-15', '2024-07-01', '2024-07-16', 15, '1'),"
      " ('E2', 2024, 1, '2024-03-15', '2024-07-01', '2024-07-16', 15, '0'),"
      " ('E3', 2024, 1, '2024-02-01', '2024-08-05', '2024-08-20', 15, '1');"
      "INSERT INTO DNH (CLASE, FECHA) VALUES ('01', '2024-07-07'), ('01', '2024-07-14');"
      "INSERT INTO CPT (CONCEPTO, DESCRIPCION) VALUES ('001', 'SUELDO'), ('050', 'SALUD');"
      "INSERT INTO MLQ (TIPO_NOM, CLASE_NOM, EMPLEADO, CONCEPTO, HORAS, VALOR, TIPO_C) VALUES"
      " ('Q', '01', 'E1', '001', 80, 1500000, '1'), ('Q', '01', 'E1', '050', 0, 60000, '2'),"
      " ('Q', '01', 'E3', '001', 80, 2100000, '1'), ('Q', '01', 'E3', '050', 0, 84000, '2');"
      "INSERT INTO HSL (EMPLEADO, FECHA, SALARIO) VALUES ('E1', '2024-01-01', 3000000),"
      " ('E3', '2024-01-01', 4200000);"
      "INSERT INTO VSV (CLAVE, VALOR) VALUES ('RPT:Logo', ''), ('KORU2:IgnorarTNM', 'N'),"
      " ('KORU2:firmaVoBo', 'Vo.Bo.'), ('KORU2:CIUDAD', 'Bogota'), ('KORU2:TSALARIO', 'Salario'),"
      " ('KORU2:CpotVac', '001'), ('KORU:Debug', '1'), ('KORU2:TextoRC', 'Recibi conforme'),"
      " ('KORU2:Idioma', 'es-CO')");
}

// Sets an environment variable for the life of the object.
class EnvScope {
 public:
  EnvScope(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~EnvScope() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }
  EnvScope(const EnvScope&) = delete;
  EnvScope& operator=(const EnvScope&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// The files of a folder (not its sub-folders) with their bytes.
using Files = std::map<std::string, std::string>;

inline Files files_in(const std::string& folder) {
  Files out;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
    out[e.path().filename().string()] = e.is_regular_file() ? read_file(e.path().string()) : "<not a file>";
  }
  return out;
}

inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Whether every line of `part` is a line of `whole`, in the same order, none torn.
inline bool whole_lines_in_order(const std::string& part, const std::string& whole) {
  if (!part.empty() && part.back() != '\n') return false;
  const std::vector<std::string> a = lines_of(part), b = lines_of(whole);
  std::size_t j = 0;
  for (const std::string& line : a) {
    while (j < b.size() && b[j] != line) ++j;
    if (j == b.size()) return false;
    ++j;
  }
  return true;
}

// A PDF without its creation date, the one thing that differs between two prints of the
// same pages.
inline std::string pdf_without_date(std::string pdf) {
  const std::string key = "/CreationDate (";
  for (std::size_t at = pdf.find(key); at != std::string::npos; at = pdf.find(key, at + 1)) {
    const std::size_t end = pdf.find(')', at);
    if (end == std::string::npos) break;
    pdf.erase(at + key.size(), end - at - key.size());
  }
  return pdf;
}

// Fails the k-th operation of one kind (counted from 1 over everything the hook sees) with a
// chosen error code; every other operation goes through.
struct FaultPlan {
  FileOp op;
  int k;
  int error;
  std::atomic<int> seen{0};
  std::atomic<bool> fired{false};
  std::string failed_name;

  static int hook(FileOp op, std::string_view name, void* context) {
    auto* plan = static_cast<FaultPlan*>(context);
    if (op != plan->op) return 0;
    if (++plan->seen != plan->k) return 0;
    plan->failed_name = std::string(name);
    plan->fired = true;
    return plan->error;
  }
};

// Installs a hook for the life of the object.
class FaultScope {
 public:
  FaultScope(FileFaultHook hook, void* context) { set_file_fault_hook(hook, context); }
  explicit FaultScope(FaultPlan& plan) : FaultScope(&FaultPlan::hook, &plan) {}
  ~FaultScope() { set_file_fault_hook(nullptr, nullptr); }
  FaultScope(const FaultScope&) = delete;
  FaultScope& operator=(const FaultScope&) = delete;
};

inline const char* op_name(FileOp op) {
  switch (op) {
    case FileOp::Open: return "open";
    case FileOp::Write: return "write";
    case FileOp::Copy: return "copy";
    case FileOp::Rename: return "rename";
    case FileOp::Remove: return "remove";
    case FileOp::Create: return "create";
  }
  return "?";
}

// A test folder holding the database, the trace file, an output folder and the folder that is
// the system's temporary folder while the test runs (where the run keeps its page folder).
struct RunTest : ::testing::Test {
  TempDir dir;
  TestDb db{dir};
  std::string out = dir.file("out");
  std::string tmp = dir.file("tmp");
  std::string trace = dir.file("trace.txt");
  std::unique_ptr<EnvScope> tmpdir;

  void SetUp() override {
    std::filesystem::create_directory(out);
    std::filesystem::create_directory(tmp);
    tmpdir = std::make_unique<EnvScope>("TMPDIR", tmp);
  }
  void TearDown() override { tmpdir.reset(); }

  bool tmp_is_empty() const { return std::filesystem::is_empty(tmp); }

  // A host for the staff's payroll: "Disco" into out/cartas.pdf with the preview answering
  // print, or "MetaFile" with the prefix out/carta and the preview closed.
  static void disco(HostConfig& c, const std::string& out) {
    c.device.destination = "Disco";
    c.device.output = out + "/cartas.pdf";
    c.preview = PreviewAnswer::Print;
  }
  static void metafile(HostConfig& c, const std::string& out) {
    c.device.destination = "MetaFile";
    c.device.output = out + "/carta";
    c.preview = PreviewAnswer::Close;
  }

  std::unique_ptr<HostFixture> host(const std::function<void(HostConfig&)>& tweak = {}) {
    auto h = std::make_unique<HostFixture>(db, dir, [&](HostConfig& c) {
      c.trace_file = trace;
      if (tweak) tweak(c);
    });
    (*h)->glo.TIPO_NOM = "Q";
    (*h)->glo.CLASE_NOM = "01";
    return h;
  }
};

}  // namespace koru2::test

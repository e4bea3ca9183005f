#pragma once
// A host that keeps its data in memory, for the letter's own tests: each file answers the
// statements a test gave it rows for, by the statement's exact text, and finds records by key
// in the rows a test gave it; settings, the trace, the windows, the preview and the print
// service keep what the run did for the test to read. A statement no test gave rows for fails
// the test, naming the file and the statement.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/host.h"
#include "host/records.h"
#include "platform/date/day_number.h"
#include "platform/files/file_service.h"
#include "platform/text/cp1252.h"

namespace koru2::test {

// A row as a test writes it: column (a field's name, any letter case) and value, as text
// (UTF-8; numbers as written in SQL, dates as ISO text). A field no column names stays cleared.
using Row = std::vector<std::pair<std::string, std::string>>;
using Rows = std::vector<Row>;
// A statement of one shape (the employee's vacation records, ...) answered from the host's
// values when it is handed: the rows, or nothing when `sql` is not of the shape.
using Shape = std::function<std::optional<Rows>(std::string_view sql)>;

namespace scripted {

// The field table of each host file, in the order of FileId.
inline const RecordDesc& desc_of(FileId id) {
  switch (id) {
    case FileId::EMP: return record_desc<EmpRecord>();
    case FileId::VAC: return record_desc<VacRecord>();
    case FileId::MLQ: return record_desc<MlqRecord>();
    case FileId::CPT: return record_desc<CptRecord>();
    case FileId::DTS: return record_desc<DtsRecord>();
    case FileId::DTX: return record_desc<DtxRecord>();
    case FileId::DNH: return record_desc<DnhRecord>();
    case FileId::TNM: return record_desc<TnmRecord>();
    case FileId::HSL: return record_desc<HslRecord>();
    case FileId::VSY: return record_desc<VsyRecord>();
    case FileId::CPR: return record_desc<CprRecord>();
    case FileId::RRU: return record_desc<RruRecord>();
  }
  return record_desc<RruRecord>();
}

template <typename T>
void put(char* p, T value) {
  std::memcpy(p, &value, sizeof value);
}

// One column's text into its field, as the data layer stores a column of that type; an empty
// number or date is left cleared, as a NULL is.
inline void store(char* p, const FieldDesc& f, std::string_view utf8) {
  if (utf8.empty() && f.type != FieldType::Cstring && f.type != FieldType::String) return;
  switch (f.type) {
    case FieldType::Cstring:
    case FieldType::String: {
      const std::string text = utf8_to_cp1252(utf8);
      const std::size_t room = f.type == FieldType::String ? f.size : f.size - 1u;
      const std::size_t n = std::min(text.size(), room);
      std::memset(p, f.type == FieldType::String ? ' ' : 0, f.size);
      std::memcpy(p, text.data(), n);
      return;
    }
    case FieldType::Real: put<double>(p, std::stod(std::string(utf8))); return;
    case FieldType::Date: put<std::int32_t>(p, parse_iso_date(utf8)); return;
    case FieldType::Short: put<std::int16_t>(p, static_cast<std::int16_t>(std::stol(std::string(utf8)))); return;
    case FieldType::Byte: put<std::uint8_t>(p, static_cast<std::uint8_t>(std::stol(std::string(utf8)))); return;
    case FieldType::Long:
    case FieldType::Time: put<std::int32_t>(p, static_cast<std::int32_t>(std::stol(std::string(utf8)))); return;
  }
}

// A record buffer's bytes made from a test's row.
inline std::vector<char> record_of(const RecordDesc& desc, const Row& row) {
  std::vector<char> bytes(desc.size);
  clear_record(desc, bytes.data());
  for (const auto& [column, value] : row) {
    const FieldDesc* f = find_field(desc, column);
    if (!f) {
      ADD_FAILURE() << desc.label << " has no column " << column;
      continue;
    }
    store(bytes.data() + f->offset, *f, value);
  }
  return bytes;
}

// A field's value for comparing keys: a text without its trailing blanks, a number's bytes.
inline std::string key_part(const FieldDesc& f, const char* p) {
  if (f.type != FieldType::Cstring && f.type != FieldType::String) return std::string(p, f.size);
  const std::size_t n = f.type == FieldType::Cstring ? ::strnlen(p, f.size) : f.size;
  std::string_view text(p, n);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return std::string(text);
}

inline bool same_key(const RecordDesc& desc, const char* a, const char* b) {
  for (const FieldDesc* f : key_fields(desc)) {
    if (key_part(*f, a + f->offset) != key_part(*f, b + f->offset)) return false;
  }
  return true;
}

// What a statement answers: its rows, or a refusal with the data layer's and the file's words.
struct Answer {
  std::vector<std::vector<char>> rows;
  bool refused = false;
  std::string error_text, file_error_text;  // Windows-1252
};

// One host file: the statements it was given rows for, the records it finds by key, and what
// was appended to it.
class File final : public HostFile {
 public:
  File(FileId id, void* buffer) : id_(id), desc_(desc_of(id)), buffer_(static_cast<char*>(buffer)) {}

  void answer(std::string sql, const Rows& rows) {
    Answer& a = answers_[std::move(sql)];
    a = Answer{};
    for (const Row& row : rows) a.rows.push_back(record_of(desc_, row));
  }
  void refuse(std::string sql, std::string error_text, std::string file_error_text) {
    answers_[std::move(sql)] = Answer{{}, true, std::move(error_text), std::move(file_error_text)};
  }
  void add_record(const Row& row) { records_.push_back(record_of(desc_, row)); }
  void add_shape(Shape shape) { shapes_.push_back(std::move(shape)); }

  std::vector<std::string> statements;  // every statement handed, in order
  std::vector<std::string> appended;    // each record appended: its first field's text
                                        // (Windows-1252, without trailing blanks)
  int append_answer = 0;                // what append() answers
  int fetches = 0;                      // fetch() calls

  int statement(std::string_view sql) override {
    statements.emplace_back(sql);
    rows_ = nullptr;
    at_ = 0;
    auto found = answers_.find(std::string(sql));
    if (found == answers_.end()) {
      std::optional<Rows> rows;
      for (const Shape& shape : shapes_) {
        if ((rows = shape(sql))) break;
      }
      if (!rows) {
        ADD_FAILURE() << "no rows were given for this statement on " << desc_.label << ": " << sql;
        error_ = {"no rows were given for this statement", std::string(desc_.label)};
        return kStatementRefused;
      }
      shaped_ = Answer{};
      for (const Row& row : *rows) shaped_.rows.push_back(record_of(desc_, row));
      rows_ = &shaped_.rows;
      return 0;
    }
    if (found->second.refused) {
      error_ = {found->second.error_text, found->second.file_error_text};
      return kStatementRefused;
    }
    rows_ = &found->second.rows;
    return 0;
  }
  std::string error_text() const override { return error_.first; }
  std::string file_error_text() const override { return error_.second; }
  int next() override {
    if (!rows_ || at_ >= rows_->size()) return kEndOfRows;
    std::memcpy(buffer_, (*rows_)[at_++].data(), desc_.size);
    return 0;
  }
  int fetch() override {
    ++fetches;
    for (const std::vector<char>& r : records_) {
      if (!same_key(desc_, r.data(), buffer_)) continue;
      std::memcpy(buffer_, r.data(), desc_.size);
      return 0;
    }
    return kRecordNotFound;
  }
  void clear() override { clear_record(desc_, buffer_); }
  // The rows of the last statement's result; before any, the file's records.
  std::int64_t count() override {
    return static_cast<std::int64_t>(rows_ ? rows_->size() : records_.size());
  }
  int append() override {
    const FieldDesc& f = desc_.fields.front();
    if (append_answer == 0) appended.push_back(key_part(f, buffer_ + f.offset));
    return append_answer;
  }

  // The records given for fetch(), for the host's routines.
  const std::vector<std::vector<char>>& records() const { return records_; }

 private:
  FileId id_;
  const RecordDesc& desc_;
  char* buffer_;
  std::map<std::string, Answer> answers_;
  std::vector<Shape> shapes_;
  Answer shaped_;  // the rows of the last statement a shape answered
  std::vector<std::vector<char>> records_;
  const std::vector<std::vector<char>>* rows_ = nullptr;
  std::size_t at_ = 0;
  std::pair<std::string, std::string> error_;
};

// A progress window that keeps what it was told.
class Progress final : public ProgressWindow {
 public:
  explicit Progress(std::vector<std::string>& log) : log_(log) {}
  void open() override { log_.push_back("open"); }
  void set_title(std::string_view title) override { log_.push_back("title " + std::string(title)); }
  void set_text(int control, std::string_view text) override {
    log_.push_back("text " + std::to_string(control) + " " + std::string(text));
  }
  void redraw(std::uint8_t thermometer) override { log_.push_back("redraw " + std::to_string(thermometer)); }
  void close() override { log_.push_back("close"); }

 private:
  std::vector<std::string>& log_;
};

// The windows: message boxes kept as "caption: text" and stop dialogs' messages, the stop dialog answering
// as the test says, and a progress window that keeps its calls (or none).
class Windows final : public koru2::Windows {
 public:
  // "caption: text" of every message box and the message of every stop dialog, in order
  // (Windows-1252); the stop dialogs' messages alone.
  std::vector<std::string> messages;
  std::vector<std::string> stops;
  StopAnswer stop_answer = StopAnswer::EndApplication;
  bool progress_window = true;          // false: the host shows no progress window
  std::vector<std::string> progress;    // what the progress windows were told, in order

  void message_box(std::string_view text, std::string_view caption, Icon) override {
    messages.push_back(caption.empty() ? std::string(text) : std::string(caption) + ": " + std::string(text));
  }
  StopAnswer stop_dialog(std::string_view message) override {
    stops.emplace_back(message);
    messages.emplace_back(message);
    return stop_answer;
  }
  std::unique_ptr<ProgressWindow> make_progress_window() override {
    if (!progress_window) return nullptr;
    return std::make_unique<Progress>(progress);
  }
};

// The preview: shows nothing and answers whether to print as the test says; none at all when
// the test says so.
enum class PreviewReply { Close, Print, None };

class Previews final : public PreviewFactory {
 public:
  PreviewReply answer = PreviewReply::Close;
  std::vector<std::vector<std::string>> shown;  // the pages of each preview shown

  std::unique_ptr<Preview> make_preview() override {
    if (answer == PreviewReply::None) return nullptr;
    return std::make_unique<Shown>(*this);
  }

 private:
  class Shown final : public Preview {
   public:
    explicit Shown(Previews& owner) : owner_(owner) {}
    void init(const std::vector<std::string>& pages) override { pages_ = pages; }
    void set_option(int, bool) override {}
    std::uint8_t show(int, int, int, int) override {
      owner_.shown.push_back(pages_);
      return owner_.answer == PreviewReply::Print ? 1 : 0;
    }
    void close() override {}

   private:
    Previews& owner_;
    std::vector<std::string> pages_;
  };
};

// The print service: keeps what each call was asked to print (the page files' bytes too, as
// the run removes its page files when it ends) and answers as the test says.
class Printing final : public PrintService {
 public:
  struct Job {
    std::vector<std::string> pages;  // the page files' names
    std::vector<std::string> bytes;  // and their bytes, read when printed
    PrinterSettings printer;
    PrintDocument document;
  };
  std::vector<Job> jobs;
  std::string failure;  // not empty: every print fails with this line

  bool print(const std::vector<std::string>& pages, const PrinterSettings& settings,
             const PrintDocument& document, std::string& error) override {
    Job job{pages, {}, settings, document};
    for (const std::string& page : pages) job.bytes.push_back(read_whole(page));
    jobs.push_back(std::move(job));
    if (failure.empty()) return true;
    error = failure;
    return false;
  }

 private:
  static std::string read_whole(const std::string& name) {
    std::string bytes;
    if (FILE* f = std::fopen(name.c_str(), "rb")) {
      char chunk[4096];
      for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) bytes.append(chunk, n);
      std::fclose(f);
    }
    return bytes;
  }
};

class FixedClock final : public Clock {
 public:
  Date day = day_number(3, 5, 2024);
  Time time = 1;
  Date today() override { return day; }
  Time time_of_day() override { return time; }
};

// A setting as the host stores it.
struct Setting {
  std::string value, caption, type_word;  // Windows-1252
};

}  // namespace scripted

class ScriptedHost : public Host {
 public:
  // The device dialog answers "Disco" into out.pdf in `folder`, a PDF, one copy (`device`).
  explicit ScriptedHost(const std::string& folder) : folder_(folder) {
    device.PROCESO = "Reporte";
    device.DESTINO = "Disco";
    device.GENPRINT = "PDF";
    device.TMPFILE = utf8_to_cp1252(folder + "/out.pdf");
    device.NCOPIAS = 1;
  }
  ScriptedHost(const ScriptedHost&) = delete;
  ScriptedHost& operator=(const ScriptedHost&) = delete;

  // The rows statement `sql` (its exact text) answers on file `id`; given again, it replaces.
  void answer(FileId id, std::string sql, const Rows& rows) { files_[index(id)].answer(std::move(sql), rows); }
  // Statement `sql` on file `id` is refused with the data layer's and the file's words (UTF-8).
  void refuse(FileId id, std::string sql, const std::string& error_text, const std::string& file_error_text) {
    files_[index(id)].refuse(std::move(sql), utf8_to_cp1252(error_text), utf8_to_cp1252(file_error_text));
  }
  // A record fetch() finds by the file's key (and the routines read: VAC, DTS, DTX, HSL).
  void add_record(FileId id, const Row& row) { files_[index(id)].add_record(row); }
  // Statements of a shape on file `id`, answered when handed (after the exact texts given).
  void answer_shape(FileId id, Shape shape) { files_[index(id)].add_shape(std::move(shape)); }
  // A stored setting (UTF-8).
  void set_setting(const std::string& key, const std::string& value) {
    settings[utf8_to_cp1252(key)].value = utf8_to_cp1252(value);
  }
  // The stored value of a setting (UTF-8); nothing when it is not stored.
  std::optional<std::string> setting(const std::string& key) const {
    const auto found = settings.find(utf8_to_cp1252(key));
    if (found == settings.end()) return std::nullopt;
    return cp1252_to_utf8(found->second.value);
  }

  scripted::File& data(FileId id) { return files_[index(id)]; }
  // The statements handed to a file, in order.
  const std::vector<std::string>& statements(FileId id) { return data(id).statements; }
  // The trace lines appended, in order.
  const std::vector<std::string>& trace() { return data(FileId::RRU).appended; }
  const std::vector<std::string>& messages() const { return windows_.messages; }

  // What the device dialog answers; chosen false: it was cancelled.
  DvcValues device;
  bool device_chosen = true;
  std::map<std::string, scripted::Setting> settings;  // by key (Windows-1252)
  std::map<std::string, Real> factors;                // O_FACTOR by salary type (Windows-1252)
  std::vector<std::string> failures, print_failures;  // report_failure, report_print_failure (UTF-8)
  int runs_begun = 0, runs_ended = 0;

  scripted::Windows& recorded_windows() { return windows_; }
  scripted::Previews& recorded_previews() { return previews_; }
  scripted::Printing& recorded_printing() { return printing_; }
  scripted::FixedClock& fixed_clock() { return clock_; }

  HostFile& file(FileId id) override { return files_[index(id)]; }

  void O_GETDEV() override {
    if (device_chosen) dvc = device;
  }
  std::string LEERVSV(std::string_view key, Byte, std::string_view caption, std::string_view type_word,
                      std::string_view default_value) override {
    const auto found = settings.find(std::string(key));
    if (found != settings.end()) return found->second.value;
    settings[std::string(key)] = {std::string(default_value), std::string(caption), std::string(type_word)};
    return std::string(default_value);
  }
  std::string FNSQLFMT(std::string_view value) override {
    std::string out = "'";
    for (char c : value) {
      out += c;
      if (c == '\'') out += '\'';
    }
    return out + "'";
  }
  Byte O_TRAEDST_DTX(std::string_view origin, std::string_view code, std::string_view table) override {
    dts.clear();
    dts.TABLA = table;
    dts.CODIGO = code;
    if (file(FileId::DTS).fetch() == 0) return 1;
    dtx.clear();
    dtx.ORIGEN = origin;
    dtx.TABLA = table;
    dtx.CODIGO = code;
    if (file(FileId::DTX).fetch() != 0) dtx.clear();
    return 2;
  }
  // The employee's vacation records of state "1", in key order.
  void O_VACACI(Queue<GloqvacEntry>& queue) override {
    queue.free();
    std::vector<VacRecord> open;
    for (const std::vector<char>& bytes : data(FileId::VAC).records()) {
      VacRecord r;
      std::memcpy(static_cast<void*>(&r), bytes.data(), sizeof r);
      if (r.EMPLEADO.trimmed() == emp.EMPLEADO.trimmed() && r.ESTADO.trimmed() == "1") open.push_back(r);
    }
    std::stable_sort(open.begin(), open.end(), [](const VacRecord& a, const VacRecord& b) {
      return a.ANO != b.ANO ? a.ANO < b.ANO : a.CNS < b.CNS;
    });
    for (const VacRecord& r : open) {
      queue.buffer.clear();
      std::memcpy(static_cast<void*>(&queue.buffer.RECORD), &r, sizeof r);
      queue.add();
    }
  }
  Real O_FACTOR(std::string_view salary_type) override {
    std::string_view type = salary_type;
    while (!type.empty() && type.back() == ' ') type.remove_suffix(1);
    const auto found = factors.find(std::string(type));
    return found == factors.end() ? 1 : found->second;
  }
  // The employee's salary record with the latest date not after the run's.
  Byte O_CNSHSL() override {
    std::optional<HslRecord> latest;
    for (const std::vector<char>& bytes : data(FileId::HSL).records()) {
      HslRecord r;
      std::memcpy(static_cast<void*>(&r), bytes.data(), sizeof r);
      if (r.EMPLEADO.trimmed() != emp.EMPLEADO.trimmed() || r.FECHA == 0 || r.FECHA > glo.FECHA) continue;
      if (!latest || r.FECHA > latest->FECHA) latest = r;
    }
    if (!latest) return 1;
    hsl = *latest;
    return 0;
  }

  FileService& file_service() override { return *files_service_; }
  koru2::Windows& windows() override { return windows_; }
  PreviewFactory& previews() override { return previews_; }
  PrintService& print_service() override { return printing_; }
  Clock& clock() override { return clock_; }

  void run_begins() override { ++runs_begun; }
  void run_ends() override { ++runs_ended; }
  void end_application() override { ended_ = true; }
  // Whether the user chose to end the application at a stop dialog.
  bool application_ended() const { return ended_; }
  void report_failure(std::string_view what) override { failures.emplace_back(what); }
  void report_print_failure(std::string_view what) override { print_failures.emplace_back(what); }

  const std::string& folder() const { return folder_; }
  // What the file service told the user (a page it could not copy, ...).
  std::ostringstream notices;

 private:
  static std::size_t index(FileId id) { return static_cast<std::size_t>(id); }

  std::string folder_;
  bool ended_ = false;
  scripted::File files_[12] = {
      {FileId::EMP, &emp}, {FileId::VAC, &vac}, {FileId::MLQ, &mlq}, {FileId::CPT, &cpt},
      {FileId::DTS, &dts}, {FileId::DTX, &dtx}, {FileId::DNH, &dnh}, {FileId::TNM, &tnm},
      {FileId::HSL, &hsl}, {FileId::VSY, &vsy}, {FileId::CPR, &cpr}, {FileId::RRU, &rru}};
  std::unique_ptr<FileService> files_service_ = make_posix_file_service(&notices);
  scripted::Windows windows_;
  scripted::Previews previews_;
  scripted::Printing printing_;
  scripted::FixedClock clock_;
};

}  // namespace koru2::test

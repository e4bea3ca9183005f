// Page files to PDF, PostScript or PNG. The output goes through cairo's stream interface into
// a temporary file beside the target, every write checked (a full disk must not pass for a
// finished file), and is renamed onto the target only when complete.

#include <cairo-pdf.h>
#include <cairo-ps.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <climits>
#include <filesystem>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "platform/files/file_service.h"
#include "platform/files/stop_request.h"
#include "platform/files/temp_folder.h"
#include "platform/profile/page_progress.h"
#include "platform/profile/stage_timer.h"
#include "platform/render/local_files.h"
#include "platform/render/page_spool.h"
#include "platform/render/pdf_writer.h"
#include "platform/render/output.h"
#include "platform/render/wmf_player.h"
#include "platform/text/ascii.h"
#include "platform/text/cp1252.h"
#include "platform/voice/voice.h"

namespace koru2 {
namespace {

using render::SurfacePtr;

// Bounds the memory of an image, which takes four bytes a pixel: 8.5 by 11 inches at 1000 dpi is
// 93.5 million pixels and passes, at 1200 dpi it is 134.6 million and is refused.
constexpr double kMaxPngPixels = 100e6;

// A print of a process that was killed leaves its temporary file "<name>.part-<pid>-<n>"
// beside the target. Before writing a new one, those of processes that no longer exist are
// removed: regular files of this user whose process is gone (kill answers ESRCH); a file of a
// live process, or any other name, stays.
void remove_stale_parts(const std::string& target) {
  const std::size_t slash = target.rfind('/');
  // "out.pdf" gives ".", "/out.pdf" gives "/", and "/a/out.pdf" gives "/a".
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
  const std::string prefix = (slash == std::string::npos ? target : target.substr(slash + 1)) + ".part-";
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with(prefix)) continue;
    const std::string_view rest = std::string_view(name).substr(prefix.size());
    const std::size_t dash = rest.find('-');
    // For "out.pdf.part-123-4" the rest is "123-4" and the dash is at 3. A leading zero is turned
    // down because std::to_string never writes one for a process id.
    if (dash == std::string_view::npos || dash == 0 || rest[0] == '0' || dash + 1 == rest.size()) continue;
    long long pid = 0;
    const auto r = std::from_chars(rest.data(), rest.data() + dash, pid);
    // The process's own files are passed over, since another OutputFile of this process may still
    // be writing one. The INT_MAX bound keeps the cast to pid_t below from turning a large number
    // into some other process.
    if (r.ec != std::errc() || r.ptr != rest.data() + dash || pid <= 0 || pid > INT_MAX || pid == ::getpid()) continue;
    const std::string_view serial = rest.substr(dash + 1);
    if (serial.find_first_not_of("0123456789") != std::string_view::npos) continue;
    const std::string path = it->path().string();
    struct stat st {};
    // lstat looks at the entry itself, so a symbolic link with a matching name is not a regular
    // file here and stays.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
    // Signal 0 only asks whether the process exists. EPERM means it lives under another user, so
    // ESRCH alone counts as gone.
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    ::unlink(path.c_str());
  }
}

// The file being written: a temporary name until commit() renames it onto the target.
class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!temp_.empty()) unlink_at_path(temp_);
    if (remembered_ != 0) forget_temporary(remembered_);
  }

  bool open(const std::string& target, std::string& error) {
    // Only a regular file is replaced (through a link, the file it names).
    std::string what;
    if (!replaceable_target(target, target_, what)) {
      error = _f("{}: {}; only a regular file is replaced", target, what);
      return false;
    }
    remove_stale_parts(target_);
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name =
          target_ + ".part-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
      fd_ = open_at_path(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
      if (fd_ >= 0) {
        temp_ = std::move(name);
        remembered_ = remember_temporary(temp_);
        return true;
      }
      if (errno != EEXIST) break;
    }
    error = _f("{}: cannot write: {}", target, std::strerror(errno));
    return false;
  }

  // Cairo's write callback, with the OutputFile as closure. Cairo learns only that the write
  // failed; the reason stays in cause_ for the caller to report.
  static cairo_status_t write(void* closure, const unsigned char* data, unsigned int length) {
    return static_cast<OutputFile*>(closure)->put(data, length) ? CAIRO_STATUS_SUCCESS
                                                                : CAIRO_STATUS_WRITE_ERROR;
  }

  static bool write_bytes(void* closure, const char* data, std::size_t length) {
    return static_cast<OutputFile*>(closure)->put(reinterpret_cast<const unsigned char*>(data),
                                                  length);
  }

  bool failed() const { return !cause_.empty(); }
  const std::string& cause() const { return cause_; }

  bool commit(std::string& error) {
    flush();
    int rc = ::close(fd_);
    fd_ = -1;
    if (rc != 0 && cause_.empty()) cause_ = std::strerror(errno);
    if (cause_.empty()) {
      std::string what, resolved;
      if (int fault = file_fault(FileOp::Rename, target_))
        cause_ = render::fault_text(fault);
      else if (!replaceable_target(target_, resolved, what))
        cause_ = _f("{}; only a regular file is replaced", what);
      else if (rename_at_path(temp_, target_) != 0)
        cause_ = std::strerror(errno);
      else
        temp_.clear();
    }
    if (cause_.empty()) return true;
    error = _f("{}: cannot write: {}", target_, cause_);
    return false;
  }

 private:
  bool put(const unsigned char* data, std::size_t length) {
    if (failed()) return false;
    if (stop_asked()) {
      cause_ = _("the print was stopped");
      return false;
    }
    if (int fault = file_fault(FileOp::Write, target_)) {
      cause_ = render::fault_text(fault);
      return false;
    }
    // The writers hand on an object at a time: the bytes go out in large writes.
    if (buffer_.capacity() < kBuffer) buffer_.reserve(kBuffer);
    buffer_.append(reinterpret_cast<const char*>(data), length);
    return buffer_.size() < kBuffer || flush();
  }

  bool flush() {
    const char* data = buffer_.data();
    std::size_t length = buffer_.size();
    while (length > 0 && cause_.empty()) {
      ssize_t n = ::write(fd_, data, length);
      if (n < 0) {
        if (errno == EINTR) continue;
        cause_ = std::strerror(errno);
        break;
      }
      data += n;
      length -= static_cast<std::size_t>(n);
    }
    buffer_.clear();
    return cause_.empty();
  }

  static constexpr std::size_t kBuffer = 256 * 1024;
  std::string buffer_;
  // An empty cause_ means no failure so far; an empty temp_ means there is no file to remove.
  std::string target_, temp_, cause_;
  int fd_ = -1;
  int remembered_ = 0;  // the temporary file's place among the process's temporaries
};

// The PostScript as cairo writes it, with its creation date replaced by the document's own
// (the run's date), so that the same run gives the same bytes, and each page's orientation
// told to the page device as well as in its comment: a landscape page, drawn turned on its
// upright paper, asks for /Orientation 3, so that a reader that honours it (ghostscript)
// shows it upright; a portrait page asks for 0. The page device is changed only when it holds
// another orientation, as cairo does for the paper size (a change starts a new sheet, which
// would break duplex printing). Comment lines are read whole; every other byte passes on as
// it comes.
class PsHeader {
 public:
  PsHeader(OutputFile& out, const PrintDocument& doc) : out_(out) {
    if (doc.year > 0) {
      char date[40];
      std::snprintf(date, sizeof date, "%%%%CreationDate: (D:%04d%02d%02d000000Z)\n",
                    std::clamp(doc.year, 1, 9999), std::clamp(doc.month, 1, 12), std::clamp(doc.day, 1, 31));
      date_ = date;
    }
  }

  // A failed write is kept by the output file (the print stops at the end of its page and
  // reports it); cairo is told that every write went well, since its PostScript surface
  // mishandles a stream error while it ends a document that holds forms.
  static cairo_status_t write(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<PsHeader*>(closure)->put(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
  }

 private:
  void pass(std::string_view bytes) {
    if (!bytes.empty())
      OutputFile::write(&out_, reinterpret_cast<const unsigned char*>(bytes.data()),
                        static_cast<unsigned int>(bytes.size()));
  }
  static std::string orientation(int turn) {
    const std::string n = std::to_string(turn);
    return "/setpagedevice where { pop currentpagedevice /Orientation 2 copy known { get " + n +
           " ne } { pop pop true } ifelse { << /Orientation " + n + " >> setpagedevice } if } if\n";
  }
  void comment(const std::string& line) {
    if (!header_done_ && !date_.empty() && line.starts_with("%%CreationDate:")) return pass(date_);
    if (line == "%%PageOrientation: Landscape\n") turn_ = 3;
    if (line == "%%PageOrientation: Portrait\n") turn_ = 0;
    if (line.starts_with("%%EndPageSetup") && turn_ >= 0) {  // the page's setup ends with its orientation
      pass(orientation(turn_));
      turn_ = -1;
    }
    pass(line);
    if (line.starts_with("%%EndComments")) header_done_ = true;
  }
  void put(const char* data, std::size_t length) {
    std::size_t from = 0;
    for (std::size_t i = 0; i < length; ++i) {
      const char c = data[i];
      if (in_comment_) {
        line_ += c;
        if (c == '\n') {
          comment(line_);
          line_.clear();
          in_comment_ = false;
          from = i + 1;
          line_start_ = true;
        }
        continue;
      }
      if (line_start_ && c == '%') {
        pass(std::string_view(data + from, i - from));
        in_comment_ = true;
        line_ = "%";
        continue;
      }
      line_start_ = c == '\n';
    }
    if (!in_comment_) pass(std::string_view(data + from, length - from));
  }

  OutputFile& out_;
  std::string date_, line_;
  bool header_done_ = false, in_comment_ = false, line_start_ = true;
  int turn_ = -1;  // the orientation the page's comment gave, until its setup ends
};

// The document's title as a PostScript comment: printable ASCII, Windows-1252 letters by
// their nearest plain letters, at most one line.
std::string ps_title(std::string_view cp1252) {
  std::string title;
  for (char c : cp1252) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x7F) title += c;
    else if (u >= 0xC0) title += "AAAAAAACEEEEIIIIDNOOOOOxOUUUUYTsaaaaaaaceeeeiiiidnooooo/ouuuuyty"[u - 0xC0];
    else title += ' ';
  }
  return title;
}

// Makes the surface for the first page, or sizes it for a later one (an image has a surface a
// page). False when the page is too large for an image.
bool size_surface(SurfacePtr& surface, OutputFormat format, double w, double h, OutputFile& out,
                  PsHeader& ps_header, const PrintDocument& document) {
  switch (format) {
    case OutputFormat::Pdf:
    case OutputFormat::CairoPdf:
      if (!surface)
        surface.reset(cairo_pdf_surface_create_for_stream(&OutputFile::write, &out, w, h));
      else
        cairo_pdf_surface_set_size(surface.get(), w, h);
      break;
    case OutputFormat::PostScript:
      // A landscape page goes on its paper upright, turned, and says that it is landscape:
      // the paper keeps its name (Letter) in both orientations.
      if (!surface) {
        surface.reset(cairo_ps_surface_create_for_stream(&PsHeader::write, &ps_header,
                                                         std::min(w, h), std::max(w, h)));
        if (!document.title.empty())
          cairo_ps_surface_dsc_comment(surface.get(), ("%%Title: " + ps_title(document.title)).c_str());
      } else {
        cairo_ps_surface_set_size(surface.get(), std::min(w, h), std::max(w, h));
      }
      cairo_ps_surface_dsc_begin_page_setup(surface.get());
      cairo_ps_surface_dsc_comment(surface.get(),
                                   w > h ? "%%PageOrientation: Landscape" : "%%PageOrientation: Portrait");
      break;
    case OutputFormat::Png: {
      const int pw = std::max(1, static_cast<int>(std::lround(w)));
      const int ph = std::max(1, static_cast<int>(std::lround(h)));
      if (static_cast<double>(pw) * ph > kMaxPngPixels) return false;
      surface.reset(cairo_image_surface_create(CAIRO_FORMAT_RGB24, pw, ph));
      break;
    }
  }
  return true;
}

// `queued`: every page name is Windows-1252, as the run's page queue holds it; otherwise a
// name may be either (render::local_name).
bool render_files(const std::vector<std::string>& files, bool queued, OutputFormat format,
                  const std::string& out_name, int copies, int dpi, std::string& error,
                  const PrintDocument& document = {}) {
  error.clear();
  const std::string target = render::local_name(out_name);
  if (files.empty()) {
    error = _f("{}: no pages to print", target);
    return false;
  }
  if (format == OutputFormat::Png) {
    if (files.size() > 1) {
      error = _f("{}: an image holds one page, {} were given", target, files.size());
      return false;
    }
    copies = 1;
  }
  copies = std::max(copies, 1);
  const double device_per_inch = format == OutputFormat::Png ? std::clamp(dpi, 1, 2400) : 72.0;

  OutputFile out;  // declared before the surface: a surface finishing on the way out writes to it
  if (!out.open(target, error)) return false;
  PsHeader ps_header(out, document);
  if (format == OutputFormat::Pdf) {
    if (!render::write_pdf(files, queued, copies, document, &OutputFile::write_bytes, &out,
                           target, error)) {
      if (out.failed()) error = _f("{}: cannot write: {}", target, out.cause());
      return false;
    }
    return out.commit(error);
  }
  SurfacePtr surface;
  render::PlayResources resources;
  auto failure = [&](const std::string& what) {
    error = what;
    return false;
  };
  auto surface_error = [&]() -> bool {
    if (out.failed()) return failure(target + ": cannot write: " + out.cause());
    if (surface && cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
      return failure(target + ": cannot write: " +
                     cairo_status_to_string(cairo_surface_status(surface.get())));
    return true;
  };

  std::size_t played = 0;
  for (int copy = 0; copy < copies; ++copy) {
    for (const std::string& file : files) {
      // A stop asked for while pages are drawn ends the print at the next page.
      if (stop_requested() != 0) return failure(target + ": cannot write: the print was stopped");
      const std::string page_name = queued ? cp1252_to_utf8(file) : render::local_name(file);
      if (page_name.empty()) return failure(target + ": a page of the run has no page file (it was not written)");
      std::string bytes, why;
      if (!render::read_page(page_name, render::kMaxPageFile, bytes, why))
        return failure(page_name + ": cannot read the page: " + why);
      render::WmfPicture picture;
      if (!render::parse_wmf(bytes, picture, why)) return failure(page_name + ": " + why);
      const double w = picture.width_inches() * device_per_inch;
      const double h = picture.height_inches() * device_per_inch;
      if (!size_surface(surface, format, w, h, out, ps_header, document)) {
        return failure(page_name + ": the page is too large for an image at " + std::to_string(dpi) + " dpi");
      }
      if (!surface_error()) return false;
      render::CairoPtr cr(cairo_create(surface.get()));
      if (format == OutputFormat::PostScript && w > h) {
        // The landscape page's top along the paper's left edge, as PostScript's landscape is.
        cairo_matrix_t turn;
        cairo_matrix_init(&turn, 0, -1, 1, 0, 0, w);
        cairo_transform(cr.get(), &turn);
      }
      if (format == OutputFormat::Png) {
        cairo_set_source_rgb(cr.get(), 1, 1, 1);
        cairo_paint(cr.get());
      }
      if (!render::play_wmf(cr.get(), picture, device_per_inch, resources, why))
        return failure(page_name + ": " + why);
      if (format != OutputFormat::Png) cairo_show_page(cr.get());
      if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS && !out.failed())
        return failure(target +
                       ": cannot draw the page: " + cairo_status_to_string(cairo_status(cr.get())));
      cr.reset();
      if (!surface_error()) return false;
      if (format != OutputFormat::Png)
        progress::page_done(progress::PageStage::Print, ++played, files.size() * static_cast<std::size_t>(copies));
    }
  }
  if (format == OutputFormat::Png) {
    cairo_status_t status =
        cairo_surface_write_to_png_stream(surface.get(), &OutputFile::write, &out);
    if (status != CAIRO_STATUS_SUCCESS && !out.failed())
      return failure(target + ": cannot write: " + cairo_status_to_string(status));
  }
  cairo_surface_finish(surface.get());
  if (!surface_error()) return false;
  surface.reset();
  return out.commit(error);
}

}  // namespace

// The 96 dpi matters for PNG alone; the other formats are measured in points.
bool play_pages(const std::vector<std::string>& wmf_files, OutputFormat format,
                const std::string& out_path, int copies, std::string& error) {
  const profile::StageScope timed(profile::Stage::Render);
  return render_files(wmf_files, false, format, out_path, copies, 96, error);
}

bool play_queued_pages(const std::vector<std::string>& queue, OutputFormat format,
                       const std::string& out_path, int copies, std::string& error,
                       const PrintDocument& document) {
  const profile::StageScope timed(profile::Stage::Render);
  return render_files(queue, true, format, out_path, copies, 96, error, document);
}

bool render_page_file(const std::string& wmf_file, const std::string& out_path, std::string& error,
                      int dpi) {
  const std::string ext = ascii_lowered(out_path.substr(std::min(out_path.size(), out_path.find_last_of('.'))));
  OutputFormat format;
  if (ext == ".png")
    format = OutputFormat::Png;
  else if (ext == ".pdf")
    format = OutputFormat::Pdf;
  else if (ext == ".ps")
    format = OutputFormat::PostScript;
  else {
    error = _f("{}: unknown output type (use .png, .pdf or .ps)", render::local_name(out_path));
    return false;
  }
  return render_files({wmf_file}, false, format, out_path, 1, dpi, error);
}

}  // namespace koru2

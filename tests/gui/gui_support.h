#pragma once
// Helpers of the window tests: a private X server (Xvfb) for the test program, the fixed look
// the windows are shown with, child processes with a deadline, xdotool to find windows and to
// type and click as a person does, and screenshots compared with golden images.
//
// The X server is started with -displayfd, so the server itself picks a free display number:
// tests that run in parallel never race for one. It is shared by the tests of one process and
// stopped when the process ends.
//
// KORU2_UPDATE_GOLDENS=1 writes the screenshots as the new golden images instead of comparing.

#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/files.h"
#include "common/temp_dir.h"

extern char** environ;

namespace koru2::test {

// ---------------------------------------------------------------------------------------------
// Files and programs

inline void write_text(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// The program's path on PATH, or empty.
inline std::string find_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (dir.empty()) continue;
    const std::string candidate = dir + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// ---------------------------------------------------------------------------------------------
// Child processes

using Environment = std::map<std::string, std::string>;

inline Environment current_environment() {
  Environment env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    const auto eq = entry.find('=');
    if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  return env;
}

// A child process with its standard output and error in files (or a pipe for the output).
// A child still running when the object goes is killed, by its id.
class Child {
 public:
  Child() = default;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() { stop(); }

  // Starts argv[0] (a path) with the environment; output and errors into the files given
  // (empty: /dev/null), in the folder `cwd` (empty: this process's). False when it cannot be
  // started.
  bool start(const std::vector<std::string>& argv, const Environment& env, const std::string& out_file,
             const std::string& err_file, const std::string& cwd = {}, int extra_fd = -1,
             int extra_fd_target = -1) {
    std::vector<std::string> env_strings;
    for (const auto& [k, v] : env) env_strings.push_back(k + "=" + v);
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (std::string& e : env_strings) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_file.empty() ? "/dev/null" : out_file.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_file.empty() ? "/dev/null" : err_file.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (extra_fd >= 0) posix_spawn_file_actions_adddup2(&actions, extra_fd, extra_fd_target);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    const int rc = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) pid_ = -1;
    return rc == 0;
  }

  bool running() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // Waits for the child's end; its exit status, or nullopt when it has not ended in time
  // (it is then left running) or ended by a signal (-signal).
  std::optional<int> wait(std::chrono::seconds limit) {
    if (pid_ <= 0) return status_;
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
      int status = 0;
      const pid_t r = ::waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        pid_ = -1;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
        return status_;
      }
      if (std::chrono::steady_clock::now() >= until) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

struct ToolResult {
  int status = -1;  // -1: did not end in time, or could not start
  std::string out;
};

// Runs a tool to its end (killed after `limit`) and answers its status and standard output.
inline ToolResult run_tool(const std::vector<std::string>& argv, const Environment& env,
                           std::chrono::seconds limit = std::chrono::seconds(60)) {
  ToolResult result;
  TempDir dir;
  Child child;
  const std::string out = dir.file("out");
  if (!child.start(argv, env, out, dir.file("err"))) return result;
  const auto status = child.wait(limit);
  if (!status) {
    child.stop();
    return result;
  }
  result.status = *status;
  result.out = read_file(out);
  return result;
}

// ---------------------------------------------------------------------------------------------
// Images

struct Image {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;  // width * height * 3
  bool empty() const { return width <= 0 || height <= 0; }
  const std::uint8_t* at(int x, int y) const { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; }
  friend bool operator==(const Image&, const Image&) = default;
};

inline Image from_pixbuf(GdkPixbuf* pixbuf) {
  Image image;
  if (pixbuf == nullptr) return image;
  image.width = gdk_pixbuf_get_width(pixbuf);
  image.height = gdk_pixbuf_get_height(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  image.rgb.resize(static_cast<std::size_t>(image.width) * image.height * 3);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const guchar* p = pixels + static_cast<std::ptrdiff_t>(y) * stride + x * channels;
      std::uint8_t* q = &image.rgb[(static_cast<std::size_t>(y) * image.width + x) * 3];
      q[0] = p[0];
      q[1] = p[1];
      q[2] = p[2];
    }
  }
  return image;
}

inline Image load_image(const std::string& path) {
  GError* error = nullptr;
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(path.c_str(), &error);
  if (error != nullptr) g_error_free(error);
  Image image = from_pixbuf(pixbuf);
  if (pixbuf != nullptr) g_object_unref(pixbuf);
  return image;
}

inline bool save_png(const Image& image, const std::string& path) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(image.rgb.data(), GDK_COLORSPACE_RGB, FALSE, 8, image.width,
                                               image.height, image.width * 3, nullptr, nullptr);
  GError* error = nullptr;
  const bool ok = gdk_pixbuf_save(pixbuf, path.c_str(), "png", &error, nullptr) != FALSE;
  if (error != nullptr) g_error_free(error);
  g_object_unref(pixbuf);
  return ok;
}

inline Image crop(const Image& image, int x, int y, int width, int height) {
  Image out;
  if (x < 0 || y < 0 || width <= 0 || height <= 0 || x + width > image.width || y + height > image.height)
    return out;
  out.width = width;
  out.height = height;
  out.rgb.resize(static_cast<std::size_t>(width) * height * 3);
  for (int row = 0; row < height; ++row) {
    const std::uint8_t* from = image.at(x, y + row);
    std::copy(from, from + static_cast<std::ptrdiff_t>(width) * 3,
              out.rgb.begin() + static_cast<std::ptrdiff_t>(row) * width * 3);
  }
  return out;
}

// The mean absolute difference of every channel of every pixel, 0 (the same) to 1; 1 also
// when the sizes differ.
inline double mean_difference(const Image& a, const Image& b) {
  if (a.width != b.width || a.height != b.height || a.empty()) return 1.0;
  double sum = 0;
  for (std::size_t i = 0; i < a.rgb.size(); ++i) sum += std::abs(int(a.rgb[i]) - int(b.rgb[i]));
  return sum / (255.0 * static_cast<double>(a.rgb.size()));
}

// The images shrunk to blocks of `block` × `block` pixels (each the mean of its pixels), so
// that two renderings of the same page that place a glyph's edge a pixel apart still agree.
inline Image blocks(const Image& image, int block) {
  Image out;
  out.width = image.width / block;
  out.height = image.height / block;
  out.rgb.assign(static_cast<std::size_t>(out.width) * out.height * 3, 0);
  for (int by = 0; by < out.height; ++by) {
    for (int bx = 0; bx < out.width; ++bx) {
      for (int c = 0; c < 3; ++c) {
        int sum = 0;
        for (int y = 0; y < block; ++y)
          for (int x = 0; x < block; ++x) sum += image.at(bx * block + x, by * block + y)[c];
        out.rgb[(static_cast<std::size_t>(by) * out.width + bx) * 3 + c] =
            static_cast<std::uint8_t>(sum / (block * block));
      }
    }
  }
  return out;
}

// A PPM (P6, 8 bits) as ImageMagick and pdftoppm write it.
inline Image parse_ppm(const std::string& bytes) {
  Image image;
  std::size_t pos = 0;
  auto token = [&]() {
    while (pos < bytes.size()) {
      if (bytes[pos] == '#') {
        while (pos < bytes.size() && bytes[pos] != '\n') ++pos;
      } else if (std::isspace(static_cast<unsigned char>(bytes[pos]))) {
        ++pos;
      } else {
        break;
      }
    }
    std::string t;
    while (pos < bytes.size() && !std::isspace(static_cast<unsigned char>(bytes[pos]))) t += bytes[pos++];
    return t;
  };
  if (token() != "P6") return image;
  const int w = std::atoi(token().c_str()), h = std::atoi(token().c_str()), max = std::atoi(token().c_str());
  ++pos;  // the one blank after the header
  const std::size_t size = static_cast<std::size_t>(w) * h * 3;
  if (w <= 0 || h <= 0 || max != 255 || bytes.size() < pos + size) return image;
  image.width = w;
  image.height = h;
  image.rgb.assign(bytes.begin() + static_cast<std::ptrdiff_t>(pos),
                   bytes.begin() + static_cast<std::ptrdiff_t>(pos + size));
  return image;
}

// ---------------------------------------------------------------------------------------------
// The X server and the look of the windows

inline constexpr int kScreenWidth = 1280;
inline constexpr int kScreenHeight = 1024;

// Why the window tests cannot run here, or empty when they can.
inline std::string missing_tools() {
  for (const char* tool : {"Xvfb", "xdotool", "import"}) {
    if (find_program(tool).empty())
      return std::string(tool) + " is not installed (scripts/install-deps installs it)";
  }
  return {};
}

class XServer {
 public:
  XServer() {
    if (!folder_.path.empty()) start();
  }
  ~XServer() { server_.stop(); }

  bool ok() const { return !display_.empty(); }
  const std::string& why() const { return why_; }
  const std::string& display() const { return display_; }

  // The environment a windowed program gets here: this display, the Adwaita theme with the
  // DejaVu Sans 10 dialog font, no animations and no blinking caret, the software renderer,
  // and a print service that is not there, so that the windows look the same on every machine.
  Environment environment() const {
    Environment env = current_environment();
    env.erase("WAYLAND_DISPLAY");
    env.erase("GDK_SCALE");
    env.erase("GDK_DPI_SCALE");
    env.erase("GTK_DEBUG");
    env["DISPLAY"] = display_;
    env["GDK_BACKEND"] = "x11";
    env["GSK_RENDERER"] = "cairo";
    env["GTK_THEME"] = "Adwaita";
    env["GTK_A11Y"] = "none";
    env["NO_AT_BRIDGE"] = "1";
    env["LC_ALL"] = "C.UTF-8";
    env["XDG_CONFIG_HOME"] = folder_.file("config");
    env["XDG_DATA_HOME"] = folder_.file("data");
    env["XDG_RUNTIME_DIR"] = folder_.file("runtime");
    env["XDG_STATE_HOME"] = folder_.file("state");
    env["CUPS_SERVER"] = folder_.file("no-print-service");
    return env;
  }

  // The same environment for this process, before it starts the toolkit itself.
  void apply_to_this_process() const {
    ::unsetenv("WAYLAND_DISPLAY");
    for (const auto& [k, v] : environment()) ::setenv(k.c_str(), v.c_str(), 1);
  }

 private:
  void start() {
    std::filesystem::create_directories(folder_.file("config/gtk-4.0"));
    std::filesystem::create_directories(folder_.file("data"));
    std::filesystem::create_directories(folder_.file("runtime"));
    ::chmod(folder_.file("runtime").c_str(), 0700);
    write_text(folder_.file("config/gtk-4.0/settings.ini"),
               "[Settings]\n"
               "gtk-theme-name=Adwaita\n"
               "gtk-icon-theme-name=Adwaita\n"
               "gtk-font-name=DejaVu Sans 10\n"
               "gtk-enable-animations=false\n"
               "gtk-cursor-blink=false\n"
               "gtk-application-prefer-dark-theme=false\n");
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
      why_ = "cannot make a pipe for the X server";
      return;
    }
    const std::string xvfb = find_program("Xvfb");
    const std::string screen = std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24";
    // The server writes its display number to descriptor 3 once it accepts connections.
    const bool started = server_.start(
        {xvfb, "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp", "-noreset", "-dpi", "96"},
        current_environment(), "", folder_.file("xvfb.log"), "", fds[1], 3);
    ::close(fds[1]);
    if (!started) {
      ::close(fds[0]);
      why_ = "Xvfb cannot be started";
      return;
    }
    std::string number;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until) {
      pollfd p{fds[0], POLLIN, 0};
      if (::poll(&p, 1, 200) <= 0) {
        if (server_.wait(std::chrono::seconds(0))) break;  // the server has ended
        continue;
      }
      char c = 0;
      if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    ::close(fds[0]);
    if (number.empty()) {
      why_ = "Xvfb did not start: " + read_file(folder_.file("xvfb.log"));
      server_.stop();
      return;
    }
    display_ = ":" + number;
  }

  TempDir folder_;
  Child server_;
  std::string display_;
  std::string why_;
};

// The X server of this test program, started on first use.
inline XServer& shared_server() {
  static XServer server;
  return server;
}

// Skips the calling test with the reason when no window can be shown here.
#define KORU2_NEED_DISPLAY()                                                       \
  do {                                                                             \
    const std::string missing = ::koru2::test::missing_tools();                    \
    if (!missing.empty()) GTEST_SKIP() << "no windows here: " << missing;          \
    if (!::koru2::test::shared_server().ok())                                      \
      GTEST_SKIP() << "no windows here: " << ::koru2::test::shared_server().why(); \
  } while (0)

// ---------------------------------------------------------------------------------------------
// Driving the windows

struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
};

class Desktop {
 public:
  explicit Desktop(const XServer& server) : env_(server.environment()) {}
  const Environment& environment() const { return env_; }

  // The first visible window whose title matches the regular expression, waiting for it
  // (empty when none came within the time). Looked for every 50 ms: xdotool's own waiting
  // looks every half second.
  std::string find_window(const std::string& title,
                          std::chrono::seconds limit = std::chrono::seconds(90)) const {
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
      const ToolResult r = run_tool({xdotool(), "search", "--onlyvisible", "--name", title}, env_);
      std::istringstream lines(r.out);
      std::string first;
      std::getline(lines, first);
      if (r.status == 0 && !first.empty()) return first;
      if (std::chrono::steady_clock::now() >= until) return {};
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  // Whether a visible window's title matches now.
  bool has_window(const std::string& title) const {
    const ToolResult r = run_tool({xdotool(), "search", "--onlyvisible", "--name", title}, env_);
    return r.status == 0 && !r.out.empty();
  }

  std::string title(const std::string& window) const {
    std::string t = run_tool({xdotool(), "getwindowname", window}, env_).out;
    while (!t.empty() && t.back() == '\n') t.pop_back();
    return t;
  }

  Geometry geometry(const std::string& window) const {
    const ToolResult r = run_tool({xdotool(), "getwindowgeometry", "--shell", window}, env_);
    Geometry g;
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
      const auto eq = line.find('=');
      if (eq == std::string::npos) continue;
      const std::string key = line.substr(0, eq);
      const int value = std::atoi(line.c_str() + eq + 1);
      if (key == "X") g.x = value;
      if (key == "Y") g.y = value;
      if (key == "WIDTH") g.width = value;
      if (key == "HEIGHT") g.height = value;
    }
    return g;
  }

  // Keys as xdotool names them ("Return", "alt+c", "Page_Down"), typed into the window.
  bool key(const std::string& window, const std::string& keys) const {
    return run_tool({xdotool(), "windowfocus", "--sync", window, "key", "--clearmodifiers", keys}, env_)
               .status == 0;
  }

  // A click of the first button at a point of the window; the pointer then goes to the
  // screen's corner, where no window is, so that nothing is drawn as hovered.
  bool click(const std::string& window, int x, int y) const {
    // No --sync: xdotool would wait a quarter of a minute for a pointer that is there already.
    const bool ok = run_tool({xdotool(), "mousemove", "--window", window, std::to_string(x),
                              std::to_string(y), "click", "1"},
                             env_)
                        .status == 0;
    park_pointer();
    return ok;
  }

  void park_pointer() const { run_tool({xdotool(), "mousemove", "0", "0"}, env_); }

  Image capture(const std::string& window) const {
    return parse_ppm(run_tool({import(), "-window", window, "-depth", "8", "ppm:-"}, env_).out);
  }

  // The window as it shows once it has stopped changing: captures until two in a row are
  // the same and the window stands where it will stay. Empty when it never settles.
  Image settled(const std::string& window) const {
    park_pointer();
    Image last;
    Geometry last_place;
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      const Geometry place = geometry(window);
      Image now = capture(window);
      if (!now.empty() && now == last && place.x == last_place.x && place.y == last_place.y) return now;
      last = std::move(now);
      last_place = place;
    }
    return {};
  }

 private:
  static std::string xdotool() { return find_program("xdotool"); }
  static std::string import() { return find_program("import"); }
  Environment env_;
};

// ---------------------------------------------------------------------------------------------
// Golden images

inline std::string golden_path(const std::string& name) {
  return std::string(KORU2_SOURCE_DIR) + "/tests/gui/golden/" + name + ".png";
}

// The screenshot against its golden: the same size, and a mean difference per channel under
// 3 %. A screenshot that differs is kept beside the test program as NAME-actual.png.
inline void expect_golden(const Image& shot, const std::string& name) {
  ASSERT_FALSE(shot.empty()) << name << ": no screenshot";
  const char* update = std::getenv("KORU2_UPDATE_GOLDENS");
  if (update != nullptr && std::string(update) == "1") {
    std::filesystem::create_directories(std::filesystem::path(golden_path(name)).parent_path());
    ASSERT_TRUE(save_png(shot, golden_path(name))) << golden_path(name);
    std::cout << "wrote the golden " << golden_path(name) << "\n";
    return;
  }
  const Image golden = load_image(golden_path(name));
  const std::string actual = name + "-actual.png";
  if (golden.empty()) {
    save_png(shot, actual);
    FAIL() << golden_path(name) << " is missing; make it with KORU2_UPDATE_GOLDENS=1";
  }
  if (golden.width != shot.width || golden.height != shot.height) {
    save_png(shot, actual);
    FAIL() << name << ": the window is " << shot.width << "x" << shot.height << ", its golden "
           << golden.width << "x" << golden.height << " (screenshot kept as " << actual << ")";
  }
  const double difference = mean_difference(shot, golden);
  if (difference >= 0.03) save_png(shot, actual);
  EXPECT_LT(difference, 0.03) << name << ": differs from its golden (screenshot kept as " << actual << ")";
}

}  // namespace koru2::test

// The letter module as a shared library: it exports what its public headers declare, and a host
// that loads it, binds itself through the library and calls KORU2 gets the letters.
#include <dlfcn.h>

#include <memory>
#include <set>
#include <sstream>
#include <thread>

#include "apphost/app_host.h"
#include "common/matchers.h"
#include "e2e/e2e.h"
#include "koru2/version.h"
#include "platform/date/day_number.h"

namespace koru2::e2e {
namespace {

using Koru2Fn = void (*)();
using BindFn = int (*)(Host*, int);

struct Library {
  void* handle = dlopen(KORU2_SHARED, RTLD_NOW | RTLD_LOCAL);
  ~Library() {
    if (handle) dlclose(handle);
  }
  template <class F>
  F symbol(const char* name) const {
    return reinterpret_cast<F>(dlsym(handle, name));
  }
};

// What the public headers declare, and nothing more: a symbol the headers do not promise is
// no part of the library's interface, and one they promise must be there.
TEST(SharedLibrary, ExportsWhatThePublicHeadersDeclare) {
  Dir dir;
  const Result r = run({"nm", "-D", "--defined-only", "-C", KORU2_SHARED}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  std::set<std::string> names;
  for (const std::string& line : lines(r.out)) {
    // "ADDRESS KIND NAME@@VERSION", the name demangled (it may hold blanks).
    const auto kind = line.find(' ');
    if (kind == std::string::npos || line.size() < kind + 3 || line[kind + 1] == 'A') continue;
    std::string name = line.substr(kind + 3);
    name = name.substr(0, name.find('@'));
    if (name != "_init" && name != "_fini") names.insert(name);
  }
  EXPECT_EQ(names, (std::set<std::string>{
                       "KORU2",
                       "koru2_bind_host",
                       "koru2::forget_printer(koru2::Host const&)",
                       "koru2::printer_settings(koru2::Host const&)",
                       "koru2::set_printer_settings(koru2::Host const&, koru2::PrinterSettings const&)",
                       "koru2::make_posix_file_service(std::ostream*, int)",
                       "koru2::run_letters(koru2::LetterOptions const&)",
                       "koru2_version",
                       "koru2_options_new",
                       "koru2_options_free",
                       "koru2_options_set",
                       "koru2_options_set_progress",
                       "koru2_options_cancel",
                       "koru2_result_new",
                       "koru2_result_free",
                       "koru2_letters_run",
                       "koru2_result_status",
                       "koru2_result_letters",
                       "koru2_result_pages",
                       "koru2_result_summary",
                       "koru2_result_file_count",
                       "koru2_result_file",
                       "koru2_result_failure_count",
                       "koru2_result_failure",
                       "koru2_result_warning_count",
                       "koru2_result_warning",
                   }))
      << r.out;

  Library lib;
  ASSERT_NE(lib.handle, nullptr) << dlerror();
  EXPECT_NE(lib.symbol<Koru2Fn>("KORU2"), nullptr);
  EXPECT_NE(lib.symbol<BindFn>("koru2_bind_host"), nullptr);
  EXPECT_EQ(lib.symbol<void*>("_ZN5koru29bind_hostEPNS_4HostE"), nullptr);  // koru2::bind_host stays inside
}

// A reference host for the demo's period, exporting the pages into `prefix`.
std::unique_ptr<AppHost> demo_host(const std::string& db, const std::string& prefix, std::ostream& err,
                                   std::ostream& out) {
  HostConfig config;
  config.db = db;
  config.device.destination = "MetaFile";
  config.device.output = prefix;
  config.preview = PreviewAnswer::Close;
  config.trace_file = prefix + "-traza.txt";
  config.today = day_number(7, 12, 2024);
  config.err = &err;
  config.out = &out;
  std::string error;
  auto host = AppHost::open(config, error);
  EXPECT_NE(host, nullptr) << error;
  if (!host) return host;
  GloValues& glo = host->glo;
  glo.TIPO_NOM = std::string("Q");
  glo.CLASE_NOM = std::string("01");
  glo.ANO = std::string("2024");
  glo.MES = std::string("07");
  glo.PRD = std::string("1");
  glo.TRCINDICECIA = std::string("CIAS");
  host->load_period_control();
  return host;
}

TEST(SharedLibrary, AHostThatLoadsItGetsTheLetters) {
  Dir dir;
  const std::string db = dir.file("demo.db");
  ASSERT_EQ(koru2({"demo", "--db", db}, dir).status, 0);
  Library lib;
  ASSERT_NE(lib.handle, nullptr) << dlerror();
  const auto run_letters = lib.symbol<Koru2Fn>("KORU2");
  const auto bind = lib.symbol<BindFn>("koru2_bind_host");
  ASSERT_NE(run_letters, nullptr);
  ASSERT_NE(bind, nullptr);

  std::ostringstream err, out;
  auto host = demo_host(db, dir.file("carta"), err, out);
  ASSERT_NE(host, nullptr);
  // The library keeps its own binding: the one of this program is not the library's.
  EXPECT_EQ(bind(host.get(), KORU2_HOST_INTERFACE_VERSION), 0);
  EXPECT_EQ(bound_host(), nullptr);
  run_letters();
  bind(nullptr, KORU2_HOST_INTERFACE_VERSION);

  EXPECT_EQ(host->GLOBALRESPONSE, 1) << err.str();
  EXPECT_EQ(host->last_run.letters, 23);
  EXPECT_EQ(host->last_run.pages, 24);
  EXPECT_EQ(host->last_run.exported, 24);
  EXPECT_FALSE(host->application_ended());
  EXPECT_TRUE(host->failures().empty());
  const auto index = lines(read_file(dir.file("carta.wsy")));
  ASSERT_EQ(index.size(), 25u);
  EXPECT_EQ(index[1], dir.file("carta001.wmf") + "\r");
  for (int k = 1; k <= 24; ++k) {
    char name[16];
    std::snprintf(name, sizeof name, "carta%03d.wmf", k);
    EXPECT_TRUE(exists(dir.file(name))) << name;
  }
  const Result svg = run({"wmf2svg", "--inline", "-o", dir.file("p1.svg"), dir.file("carta001.wmf")}, dir);
  EXPECT_EQ(svg.status, 0);
  EXPECT_EQ(svg.err, "");
  EXPECT_THAT(svg_text(read_file(dir.file("p1.svg"))), HasSubstr("Restrepo Gómez Juan Carlos"));
}

// A host compiled against another host interface would put its buffers at other offsets: the
// binding refuses it and the run that follows does not touch it.
TEST(SharedLibrary, RefusesAHostOfAnotherInterfaceVersion) {
  Dir dir;
  const std::string db = dir.file("demo.db");
  ASSERT_EQ(koru2({"demo", "--db", db}, dir).status, 0);
  Library lib;
  ASSERT_NE(lib.handle, nullptr) << dlerror();
  const auto run_letters = lib.symbol<Koru2Fn>("KORU2");
  const auto bind = lib.symbol<BindFn>("koru2_bind_host");
  ASSERT_TRUE(run_letters && bind);
  std::ostringstream err, out;
  auto host = demo_host(db, dir.file("carta"), err, out);
  ASSERT_NE(host, nullptr);
  for (const int other : {KORU2_HOST_INTERFACE_VERSION - 1, KORU2_HOST_INTERFACE_VERSION + 1, 0, -1}) {
    EXPECT_EQ(bind(host.get(), other), -1) << other;
  }
  run_letters();  // no host bound: nothing to run for
  EXPECT_EQ(host->GLOBALRESPONSE, 0);
  EXPECT_EQ(host->last_run.letters, 0);
  EXPECT_FALSE(exists(dir.file("carta001.wmf")));
  // The same host with the library's version is bound and gets its letters.
  ASSERT_EQ(bind(host.get(), KORU2_HOST_INTERFACE_VERSION), 0);
  run_letters();
  bind(nullptr, KORU2_HOST_INTERFACE_VERSION);
  EXPECT_EQ(host->GLOBALRESPONSE, 1) << err.str();
  EXPECT_EQ(host->last_run.letters, 23);
}

// Two threads, each with its own host bound through the library, run two independent runs.
TEST(SharedLibrary, TwoThreadsWithTwoHostsRunTwoRuns) {
  Dir dir;
  const std::string db = dir.file("demo.db");
  ASSERT_EQ(koru2({"demo", "--db", db}, dir).status, 0);
  Library lib;
  ASSERT_NE(lib.handle, nullptr) << dlerror();
  const auto run_letters = lib.symbol<Koru2Fn>("KORU2");
  const auto bind = lib.symbol<BindFn>("koru2_bind_host");
  ASSERT_NE(run_letters, nullptr);
  ASSERT_NE(bind, nullptr);
  std::ostringstream err[2], out[2];
  std::unique_ptr<AppHost> hosts[2] = {demo_host(db, dir.file("a"), err[0], out[0]),
                                       demo_host(db, dir.file("b"), err[1], out[1])};
  ASSERT_TRUE(hosts[0] && hosts[1]);
  std::thread threads[2];
  for (int i = 0; i < 2; ++i) {
    threads[i] = std::thread([&, i] {
      bind(hosts[i].get(), KORU2_HOST_INTERFACE_VERSION);
      run_letters();
      bind(nullptr, KORU2_HOST_INTERFACE_VERSION);
    });
  }
  for (auto& t : threads) t.join();
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(hosts[i]->GLOBALRESPONSE, 1) << err[i].str();
    EXPECT_EQ(hosts[i]->last_run.exported, 24);
  }
  EXPECT_EQ(lines(read_file(dir.file("a.wsy"))).size(), 25u);
  EXPECT_EQ(lines(read_file(dir.file("b.wsy"))).size(), 25u);
  EXPECT_EQ(read_file(dir.file("a001.wmf")), read_file(dir.file("b001.wmf")));
}

}  // namespace
}  // namespace koru2::e2e

// One run made of parts. The first part runs on the calling thread with the caller's host;
// when its employee statement has been taken, the statement's rows are counted in the run's
// view and split into contiguous parts, and a thread for each later part opens a host of its
// own, joins the view and makes its part as a run of its own. The later parts keep what they
// would show or write (message boxes, trace and statement-log lines) and hand their pages to
// the first part, which says and delivers everything as one run would, in the run's order.
#include "apphost/parts.h"

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "apphost/app_host.h"
#include "apphost/data_layer.h"
#include "host/host.h"
#include "platform/decimal/decimal.h"
#include "platform/files/stop_request.h"
#include "platform/front/notices.h"
#include "platform/front/printer.h"
#include "platform/front/windows.h"
#include "platform/text/cp1252.h"
#include "platform/voice/voice.h"
#include "run/koru2.h"
#include "run/run.h"
#include "run/run_part.h"

namespace koru2 {

int usable_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return std::max(1, CPU_COUNT(&set));
}

namespace {

// A message box a later part showed, said by the first part in the run's order.
struct Said {
  std::string text, caption;
  Icon icon;
};

enum class PartState { Running, Handed, Ended };

}  // namespace

struct PartedRun::Impl {
  struct Part;

  // What a part's host and run ask of the run made of parts.
  class Role final : public PartRole, public RunPart {
   public:
    Role(Impl& run, int index) : run_(run), index_(index) {}
    bool first() const override { return index_ == 0; }
    Rows employee_rows(const std::function<long long()>& count) override {
      return index_ == 0 ? run_.split(count) : run_.parts_[index_]->rows;
    }
    Windows& windows(Windows& own) override;
    bool keeps_line(bool trace, std::string_view line) override {
      if (index_ == 0) return false;  // written at once, by the host
      Part& p = *run_.parts_[index_];
      (trace ? p.trace : p.log).emplace_back(line);
      return true;
    }
    void notice(std::string_view line) override { run_.notice(line); }
    void run_ending(const std::function<void(bool, std::string_view)>& write) override {
      if (index_ == 0) run_.closing(write);
    }
    void between_calls() override {
      if (index_ == 0 && run_.attention_.load(std::memory_order_relaxed)) run_.serve();
    }
    bool says_no_letters(const CarriedLetterData& now) override {
      return index_ == 0 && run_.lead_has_no_letters(now);
    }
    CarriedLetterData carried_before() override { return run_.carried_before(index_); }
    bool deliver_here(std::vector<std::string>& pages, std::vector<PrintBookmark>& letters,
                      const CarriedLetterData& left) override {
      return index_ == 0 ? run_.gather(pages, letters, left) : run_.hand(index_, pages, letters, left);
    }

   private:
    Impl& run_;
    int index_;
  };

  // The progress window of the first part: the bar counts the rows every part has read.
  class WholeProgress final : public ProgressWindow, public CountingProgress {
   public:
    WholeProgress(Impl& run, std::unique_ptr<ProgressWindow> shown) : run_(run), shown_(std::move(shown)) {
      counting_ = dynamic_cast<CountingProgress*>(shown_.get());
      const std::lock_guard lock(run_.m_);
      run_.progress_ = this;
    }
    ~WholeProgress() override {
      const std::lock_guard lock(run_.m_);
      run_.progress_ = nullptr;
    }
    void open() override { shown_->open(); }
    void set_title(std::string_view title) override { shown_->set_title(title); }
    void set_text(int control, std::string_view text) override { shown_->set_text(control, text); }
    void redraw(std::uint8_t) override { draw(); }
    void close() override { shown_->close(); }
    void count(long done, long total) override {
      run_.parts_[0]->done.store(done, std::memory_order_relaxed);
      total_ = total;
      draw();
    }
    // Shows what every part has read (on the calling thread).
    void draw() {
      long done = 0;
      for (const auto& p : run_.parts_) done += p->done.load(std::memory_order_relaxed);
      if (done == drawn_count_) return;
      drawn_count_ = done;
      if (counting_) counting_->count(done, total_);
      const int pct = std::min(100, percent_whole(done, total_));
      if (pct != drawn_) {
        drawn_ = pct;
        shown_->redraw(static_cast<std::uint8_t>(pct));
      }
    }

   private:
    Impl& run_;
    std::unique_ptr<ProgressWindow> shown_;
    CountingProgress* counting_ = nullptr;
    long total_ = 0;
    long drawn_count_ = -1;
    int drawn_ = 0;
  };

  // The windows the first part shows: its own, with the bar of the whole run.
  class LeadWindows final : public Windows {
   public:
    explicit LeadWindows(Impl& run) : run_(run) {}
    Windows* own = nullptr;
    void message_box(std::string_view text, std::string_view caption, Icon icon) override {
      own->message_box(text, caption, icon);
    }
    StopAnswer stop_dialog(std::string_view message) override { return own->stop_dialog(message); }
    std::unique_ptr<ProgressWindow> make_progress_window() override {
      std::unique_ptr<ProgressWindow> shown = own->make_progress_window();
      if (!shown) return nullptr;
      return std::make_unique<WholeProgress>(run_, std::move(shown));
    }

   private:
    Impl& run_;
  };

  // The windows of a later part: its boxes are kept for the first part to say, its stop
  // dialogs asked on the calling thread, its bar a count of its rows.
  class PartWindows final : public Windows {
   public:
    PartWindows(Impl& run, int index) : run_(run), index_(index) {}
    void message_box(std::string_view text, std::string_view caption, Icon icon) override {
      const std::lock_guard lock(run_.m_);
      run_.parts_[index_]->said.push_back({std::string(text), std::string(caption), icon});
    }
    StopAnswer stop_dialog(std::string_view message) override { return run_.ask(message); }
    std::unique_ptr<ProgressWindow> make_progress_window() override { return std::make_unique<Counter>(run_, index_); }

   private:
    class Counter final : public ProgressWindow, public CountingProgress {
     public:
      Counter(Impl& run, int index) : run_(run), index_(index) {}
      void open() override {}
      void set_title(std::string_view) override {}
      void set_text(int, std::string_view) override {}
      void redraw(std::uint8_t) override {}
      void close() override {}
      void count(long done, long) override { run_.parts_[index_]->done.store(done, std::memory_order_relaxed); }

     private:
      Impl& run_;
      int index_;
    };
    Impl& run_;
    int index_;
  };

  struct Part {
    Part(Impl& run, int index) : role(run, index), windows(run, index) {}
    Role role;
    PartWindows windows;
    PartRole::Rows rows;
    std::atomic<long> done{0};  // employee rows read
    // Written by the part's thread, read after it has ended.
    std::vector<std::string> trace, log;
    std::ostringstream console;  // the part host's own lines
    // Guarded by m_.
    PartState state = PartState::Running;
    bool letters_done = false;  // the part got past its last letter
    std::vector<std::string> pages;
    std::vector<PrintBookmark> letters;
    CarriedLetterData left;
    bool has_letters = false;
    std::vector<Said> said;
    std::string failure;  // why the part ended before handing its pages
    bool ended_by_user = false;
    int letter_count = 0;
    long long settlement_rows = 0;
    int company_rows = 0;
    std::thread thread;
  };

  explicit Impl(int jobs_) : jobs(std::max(1, jobs_)), lead_windows_(*this) {
    // Never grown once a later part has started: the parts' threads read it without a lock.
    parts_.reserve(static_cast<std::size_t>(jobs));
    if (jobs > 1) parts_.push_back(std::make_unique<Part>(*this, 0));
  }

  ~Impl() { stop_and_join(); }

  const int jobs;
  AppHost* lead_ = nullptr;
  HostConfig config_;
  GloValues glo_;
  CprRecord cpr_;
  const std::atomic<bool>* cancel_ = nullptr;
  std::atomic<bool> abort_{false};  // the first part has ended: the others stop
  std::atomic<bool> attention_{false};  // the first part has something to serve
  std::mutex m_;
  std::condition_variable changed_;
  std::vector<std::unique_ptr<Part>> parts_;
  LeadWindows lead_windows_;
  WholeProgress* progress_ = nullptr;
  bool split_ = false;
  bool closed_ = false;
  bool shared_ = false;  // the first part's view can be shared
  std::string view_;  // the shared view's token
  std::unique_ptr<DataLayer> hold_;  // keeps writers out until every part's view has begun
  // Stop dialogs of later parts, asked on the calling thread one at a time.
  struct Question {
    std::string message;
    bool answered = false;
    StopAnswer answer = StopAnswer::Continue;
  };
  std::vector<Question*> questions_;
  bool ended_at_dialog_ = false;
  std::vector<std::string> notices_;  // to say, in order
  std::set<std::string> noticed_;

  Part& lead() { return *parts_[0]; }

  // --- on the calling thread -------------------------------------------------------------

  void run(AppHost& host, const HostConfig& config, const std::atomic<bool>* cancel) {
    lead_ = &host;
    config_ = config;
    cancel_ = cancel;
    glo_ = host.glo;
    cpr_ = host.cpr;
    // Settings met for the first time are stored once, before the view begins.
    try {
      host.store_letter_settings();
    } catch (const std::exception&) {
      // the run meets it again, and says it
    }
    // The view of the first part begins after the hold, so that the later parts' views, begun
    // before it ends, see the same state.
    std::string error;
    if (!is_server_uri(config.db)) {  // a server shares its snapshot as it is
      hold_ = DataLayer::open(config.db, false, error, config.busy_timeout);
      if (hold_ && !hold_->hold_writers(error)) hold_.reset();  // then without: a write may come between
    }
    // The first part's view begins now, before anything of the run is read (a server's
    // snapshot is shared from the transaction's start only); without it the run is not split.
    shared_ = host.share_view(view_, error);
    bind_host(&host);
    bind_run_part(&lead().role);
    run_koru2();
    bind_run_part(nullptr);
    bind_host(nullptr);
    stop_and_join();
    finish();
  }

  // The employee statement of the first part was taken: its rows are counted and split.
  PartRole::Rows split(const std::function<long long()>& count) {
    if (split_) return lead().rows;
    split_ = true;
    const long long rows = count();
    const long long n = std::min<long long>(jobs, rows);
    if (n < 2 || !shared_) {
      release_hold();
      return lead().rows;
    }
    PartRole::Rows r;
    long long first = 0;
    for (long long k = 0; k < n; ++k) {
      const long long next = rows * (k + 1) / n;
      if (k > 0) parts_.push_back(std::make_unique<Part>(*this, static_cast<int>(k)));
      parts_[k]->rows = {first, next - first};
      first = next;
    }
    HostConfig c = config_;
    c.device = lead_->device_choice();
    c.device.chosen = true;
    c.device_dialog = {};
    c.lasting_name = {};  // a front's: the first part's alone
    c.windows = nullptr;
    c.previews = nullptr;
    c.progress = {};
    c.progress_bar = false;
    c.in = nullptr;
    // A part never prints: the current printer is only what the run saves and sets back.
    const std::string printer = cp1252_to_utf8(printer_settings(*lead_).device);
    c.printer.assign(printer.empty() ? std::string_view("-") : std::string_view(printer));
    // Each later part's host, opened in the view; as many parts as the database lets connect
    // (a server may have no room for more), the rows split again among them.
    std::vector<std::unique_ptr<AppHost>> hosts;
    // What a server says as a session starts the first part's session has said already.
    set_notice_sink([](std::string_view) {});
    for (long long k = 1; k < n; ++k) {
      Part& p = *parts_[k];
      HostConfig pc = c;
      pc.err = &p.console;
      pc.out = &p.console;
      pc.part = &p.role;
      std::string error;
      std::unique_ptr<AppHost> host = AppHost::open(pc, error);
      if (!host || !host->join_view(view_, error)) break;
      host->glo = glo_;
      host->cpr = cpr_;
      hosts.push_back(std::move(host));
    }
    set_notice_sink([this](std::string_view line) { notice(line); });
    release_hold();
    const long long made = static_cast<long long>(hosts.size()) + 1;
    first = 0;
    for (long long k = 0; k < made; ++k) {
      const long long next = rows * (k + 1) / made;
      parts_[k]->rows = {first, next - first};
      first = next;
    }
    // Parts without a host take no part.
    while (static_cast<long long>(parts_.size()) > made) parts_.pop_back();
    if (made == 1) return lead().rows = {};
    for (long long k = 1; k < made; ++k) {
      Part& p = *parts_[k];
      p.thread = std::thread([this, &p, host = std::shared_ptr<AppHost>(std::move(hosts[k - 1]))]() mutable {
        make_part(p, std::move(host));
      });
    }
    return lead().rows;
  }

  // What the later parts asked: their stop dialogs, their remarks; ends the first part's run
  // the way the run ends when a later part ended it.
  void serve() {
    std::vector<Question*> asking;
    std::vector<std::string> notices;
    {
      const std::lock_guard lock(m_);
      attention_.store(false);
      asking.swap(questions_);
      notices.swap(notices_);
    }
    std::ostream& err = config_.err ? *config_.err : std::cerr;
    for (const std::string& line : notices) err << "koru2: " << line << '\n';  // not a message: the name
    for (Question* q : asking) {
      const StopAnswer a = ended_at_dialog_ ? StopAnswer::EndApplication : lead_windows_.stop_dialog(q->message);
      if (a == StopAnswer::EndApplication) ended_at_dialog_ = true;
      const std::lock_guard lock(m_);
      q->answer = a;
      q->answered = true;
      changed_.notify_all();
    }
    if (progress_) progress_->draw();
    throw_if_stop_requested();
    // A later part that ended the run: the first part ends as that part did.
    std::string failure;
    bool end_application = false;
    {
      const std::lock_guard lock(m_);
      for (std::size_t k = 1; k < parts_.size(); ++k) {
        const Part& p = *parts_[k];
        if (p.state != PartState::Ended) continue;
        if (p.ended_by_user) end_application = true;
        if (failure.empty()) failure = p.failure;
      }
    }
    if (end_application || ended_at_dialog_) throw EndApplication{};
    if (!failure.empty()) throw std::runtime_error(failure);
  }

  // Waits, serving, until every later part has got past its letters or ended.
  void wait_for_parts() {
    for (;;) {
      serve();
      std::unique_lock lock(m_);
      const bool all = std::all_of(parts_.begin() + 1, parts_.end(),
                                   [](const auto& p) { return p->state != PartState::Running; });
      if (all) return;
      changed_.wait_for(lock, std::chrono::milliseconds(20));
    }
  }

  // The later parts' boxes, in their order, after the first part's own.
  void say_parts_boxes() {
    std::vector<Said> said;
    {
      const std::lock_guard lock(m_);
      for (std::size_t k = 1; k < parts_.size(); ++k) {
        for (Said& s : parts_[k]->said) said.push_back(std::move(s));
        parts_[k]->said.clear();
      }
    }
    for (const Said& s : said) lead_windows_.message_box(s.text, s.caption, s.icon);
  }

  // The first part's letters are done: what its last letter leaves is the later parts'.
  void lead_letters_done(const CarriedLetterData& left) {
    const std::lock_guard lock(m_);
    lead().left = left;
    lead().letters_done = true;
    changed_.notify_all();
  }

  bool lead_has_no_letters(const CarriedLetterData& now) {
    lead_letters_done(now);
    wait_for_parts();
    say_parts_boxes();
    const std::lock_guard lock(m_);
    return std::none_of(parts_.begin() + 1, parts_.end(), [](const auto& p) { return p->has_letters; });
  }

  bool gather(std::vector<std::string>& pages, std::vector<PrintBookmark>& letters, const CarriedLetterData& left) {
    lead_letters_done(left);
    wait_for_parts();
    say_parts_boxes();
    const std::lock_guard lock(m_);
    for (std::size_t k = 1; k < parts_.size(); ++k) {
      Part& p = *parts_[k];
      const int offset = static_cast<int>(pages.size());
      for (PrintBookmark& b : p.letters) {
        b.page += offset;
        letters.push_back(std::move(b));
      }
      for (std::string& name : p.pages) pages.push_back(std::move(name));
      p.letters.clear();
      p.pages.clear();
    }
    return true;
  }

  // After the first part's run: the later parts end (a part still running is stopped), and
  // what they wrote goes after the first part's lines.
  void stop_and_join() {
    abort_.store(true);
    {
      const std::lock_guard lock(m_);
      for (Question* q : questions_) {
        q->answer = StopAnswer::EndApplication;
        q->answered = true;
      }
      questions_.clear();
      changed_.notify_all();
    }
    for (auto& p : parts_) {
      if (p->thread.joinable()) p->thread.join();
    }
    release_hold();
  }

  // The first part's run has ended (its host's files still open): the later parts end, and
  // their lines follow in order as long as every part before them got past its letters, so
  // that the files hold what one run would have written so far.
  void closing(const std::function<void(bool, std::string_view)>& write) {
    if (closed_) return;
    closed_ = true;
    stop_and_join();
    bool whole = lead().letters_done;
    for (std::size_t k = 1; k < parts_.size() && whole; ++k) {
      const Part& p = *parts_[k];
      for (const std::string& line : p.trace) write(true, line);
      for (const std::string& line : p.log) write(false, line);
      whole = p.letters_done;
    }
  }

  void finish() {
    if (parts_.size() < 2 || lead_->GLOBALRESPONSE != 1) return;
    for (std::size_t k = 1; k < parts_.size(); ++k) {
      const Part& p = *parts_[k];
      lead_->last_run.letters += p.letter_count;
      lead_->add_part_reads(p.settlement_rows, p.company_rows);
    }
  }

  void release_hold() {
    std::unique_ptr<DataLayer> hold;
    {
      const std::lock_guard lock(m_);
      hold.swap(hold_);
    }
    if (hold) hold->rollback_write();
  }

  void notice(std::string_view line) {
    const std::lock_guard lock(m_);
    if (!noticed_.insert(std::string(line)).second) return;
    notices_.emplace_back(line);
    attention_.store(true);
  }

  // --- on a later part's thread ----------------------------------------------------------

  void make_part(Part& p, std::shared_ptr<AppHost> host) {
    set_thread_cancel(cancel_);
    set_thread_abort(&abort_);
    bind_host(host.get());
    bind_run_part(&p.role);
    run_koru2();
    bind_run_part(nullptr);
    bind_host(nullptr);
    const bool completed = host->GLOBALRESPONSE == 1 && host->failures().empty();
    std::string failure;
    if (!completed) {
      failure = host->failures().empty() ? std::string(_("a part of the run ended before its letters"))
                                         : host->failures().front();
    }
    {
      const std::lock_guard lock(m_);
      p.letter_count = host->last_run.letters;
      p.settlement_rows = host->delivery().settlement_rows;
      p.company_rows = host->delivery().company_rows;
    }
    ended(p, failure, host->application_ended());
  }

  void ended(Part& p, const std::string& failure, bool by_user) {
    const std::lock_guard lock(m_);
    // A part that ends before handing its pages ends the run: by the user's answer, or failed.
    if (p.state == PartState::Running) {
      p.ended_by_user = by_user;
      if (!by_user) p.failure = failure.empty() ? std::string(_("a part of the run ended before its letters")) : failure;
    }
    p.state = PartState::Ended;
    attention_.store(true);
    changed_.notify_all();
  }

  StopAnswer ask(std::string_view message) {
    Question q{std::string(message)};
    std::unique_lock lock(m_);
    if (abort_.load()) return StopAnswer::EndApplication;
    questions_.push_back(&q);
    attention_.store(true);
    changed_.wait(lock, [&] { return q.answered; });
    return q.answer;
  }

  CarriedLetterData carried_before(int index) {
    std::unique_lock lock(m_);
    for (;;) {
      // The last part before this one with a letter, once every part between has got past its
      // letters; the first part's start when none has one.
      bool known = true;
      for (int k = index - 1; k >= 1; --k) {
        const Part& p = *parts_[k];
        if (p.state == PartState::Running) {
          known = false;
          break;
        }
        if (p.state == PartState::Ended) throw StopRequested{};
        if (p.has_letters) return p.left;
      }
      const Part& first = *parts_[0];
      if (known && first.letters_done) return first.left;
      if (abort_.load()) throw StopRequested{};
      changed_.wait_for(lock, std::chrono::milliseconds(50));
    }
  }

  bool hand(int index, std::vector<std::string>& pages, std::vector<PrintBookmark>& letters,
            const CarriedLetterData& left) {
    std::unique_lock lock(m_);
    Part& p = *parts_[index];
    p.pages = pages;
    p.letters = letters;
    p.has_letters = !letters.empty();
    p.left = left;
    p.letters_done = true;
    p.state = PartState::Handed;
    attention_.store(true);
    changed_.notify_all();
    // The pages' files live until the first part has delivered them.
    changed_.wait(lock, [&] { return abort_.load(); });
    return false;
  }
};

Windows& PartedRun::Impl::Role::windows(Windows& own) {
  if (index_ != 0) return run_.parts_[index_]->windows;
  run_.lead_windows_.own = &own;
  return run_.lead_windows_;
}

PartedRun::PartedRun(int jobs) : impl_(std::make_unique<Impl>(jobs)) {}
PartedRun::~PartedRun() = default;

PartRole* PartedRun::first_role() { return impl_->parts_.empty() ? nullptr : &impl_->parts_[0]->role; }

void PartedRun::run(AppHost& lead, const HostConfig& config, const std::atomic<bool>* cancel) {
  if (impl_->parts_.empty()) {
    bind_host(&lead);
    run_koru2();
    bind_host(nullptr);
    return;
  }
  impl_->run(lead, config, cancel);
}

}  // namespace koru2

// The preview window: a tool bar above a scrolled page view. show() runs the window's own loop
// until the user prints or closes.
#include "gui/preview_window.h"

#include <gdkmm/display.h>
#include <gdkmm/monitor.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/dropdown.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/label.h>
#include <gtkmm/listview.h>
#include <gtkmm/paned.h>
#include <gtkmm/searchentry.h>
#include <gtkmm/signallistitemfactory.h>
#include <gtkmm/singleselection.h>
#include <gtkmm/spinbutton.h>
#include <gtkmm/stringlist.h>
#include <gtkmm/stringobject.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>
#include <gtkmm/shortcutcontroller.h>
#include <gtkmm/togglebutton.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "gui/letter_search.h"
#include "gui/page_view.h"
#include "gui/toolkit.h"
#include "platform/front/printer.h"
#include "platform/text/cp1252.h"
#include "platform/voice/voice.h"

namespace koru2::gui {

namespace {

// The run switches these on before it shows the preview.
constexpr int kOptionNavigation = 1;
constexpr int kOptionZoom = 2;

constexpr int kDefaultWidth = 1000;
constexpr int kDefaultHeight = 860;

struct ZoomChoice {
  Zoom zoom;
  const char* label;
  const char* key;
};
// The order matters: the tooltips make "Ctrl+1" to "Ctrl+3" from the index, which has to agree
// with the keys here, and zoom_buttons_ uses the same index. The labels are only marked for
// translation here and are translated when the buttons are made.
constexpr std::array<ZoomChoice, 3> kZooms{{
    {Zoom::WholePage, N_("Whole page"), "<Control>1"},
    {Zoom::PageWidth, N_("Page width"), "<Control>2"},
    {Zoom::Actual, N_("100 %"), "<Control>3"},
}};

// One window for one showing. Keys, buttons, the list and the search change the page through go(),
// which calls show_current() to bring the page, the title and the tools into line. finish()
// records the answer that ends the loop in run(). Pages are counted from 0 inside and from 1 in
// what the user sees.
class PreviewWindow {
 public:
  PreviewWindow(const std::vector<std::string>& pages, const std::vector<PrintBookmark>& letters, bool navigation,
                bool zooming, Zoom zoom, int first)
      : pages_(pages) {
    // Filled before any tool is built, because find_tools() and page_area() leave out the letters'
    // list when there are no titles.
    for (const PrintBookmark& l : letters) {
      letter_pages_.push_back(l.page);
      letter_titles_.push_back(l.title);
    }
    fit_default_size();
    // Connected ahead of the default handler; returning false lets the normal closing go on after
    // the answer is noted. Closing the window thus counts as closing without printing.
    window_.signal_close_request().connect(
        [this] {
          finish(0);
          return false;
        },
        false);

    auto* top = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0);
    top->append(*tool_groups(navigation, zooming));
    top->append(*Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::VERTICAL));
    top->append(*end_buttons());
    auto* outer = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    outer->append(*top);
    outer->append(*Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL));
    outer->append(*page_area());
    window_.set_child(*outer);
    add_keys(navigation, zooming);

    // The page is set directly, not through go(), which does nothing when the page is unchanged
    // and would leave page 0 undrawn. `first` counts from 1, and one outside the document is
    // brought to the nearest page; without pages the result is 0.
    page_ = std::clamp(first - 1, 0, std::max(count() - 1, 0));
    set_zoom(zoom);
    show_current();
  }

  // The pages "Print" asked for.
  PageRange range() const { return range_; }

  // Blocks until finish() has been called, and answers 1 for printing or 0 for closing. The window
  // is only hidden afterwards, so range() can still be read.
  std::uint8_t run() {
    present_centred(window_);
    view_.grab_focus();
    run_until([this] { return answered_; });
    window_.hide();
    settle();
    return answer_;
  }

 private:
  int count() const { return static_cast<int>(pages_.size()); }

  // These are positions in the drop-down that print_tools() fills, so the two have to change
  // together.
  static constexpr guint kPrintAll = 0, kPrintLetter = 1, kPrintRange = 2;

  // The tools in groups that wrap onto another row in a narrow window: none is ever out of
  // sight, and the window's least width is its widest group's.
  Gtk::Widget* tool_groups(bool navigation, bool zooming) {
    tools_ = Gtk::make_managed<Gtk::FlowBox>();
    tools_->set_selection_mode(Gtk::SelectionMode::NONE);
    tools_->set_homogeneous(false);
    tools_->set_max_children_per_line(5);
    tools_->set_column_spacing(12);
    tools_->set_row_spacing(4);
    tools_->set_margin(6);
    tools_->set_hexpand(true);
    tools_->set_valign(Gtk::Align::START);
    // The order of these calls is the order on the screen. print_tools() makes two groups of its
    // own, which brings the total to five with zooming, as many as one line may hold.
    page_tools(*group(), navigation);
    find_tools(*group());
    print_tools();
    // The zoom choices last: the groups line up in columns, the wider ones in the first.
    if (zooming) zoom_tools(*group());
    return tools_;
  }

  // A new group at the end of the tools.
  Gtk::Box* group() {
    auto* bar = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    tools_->append(*bar);
    // The flow box wraps what it is given in a child that can take the focus itself; turning that
    // off lets Tab go straight to the tools. groups_ is the index of the child just added, so
    // groups must be added only through here.
    if (auto* child = tools_->get_child_at_index(groups_++)) child->set_focusable(false);
    return bar;
  }

  // The page shown, and with navigation the ways to others.
  void page_tools(Gtk::Box& bar, bool navigation) {
    // Without navigation the label holds the whole "Page 2 of 9"; with it, only the "/ 9" after
    // the number field.
    page_label_.set_width_chars(navigation ? 6 : 16);
    if (!navigation) {
      bar.append(page_label_);
      return;
    }
    // These actions may ask for a page past either end, as go() brings it back into range. Without
    // navigation the four pointers stay null, which show_current() checks for.
    first_ = tool("go-first-symbolic", _("First page (Home)"), [this] { go(0); });
    previous_ = tool("go-previous-symbolic", _("Previous page (Page Up)"), [this] { go(page_ - 1); });
    next_ = tool("go-next-symbolic", _("Next page (Page Down)"), [this] { go(page_ + 1); });
    last_ = tool("go-last-symbolic", _("Last page (End)"), [this] { go(count() - 1); });
    bar.append(*first_);
    bar.append(*previous_);
    // The page to go to: typed, then Enter, or stepped.
    goto_ = Gtk::make_managed<Gtk::SpinButton>(Gtk::Adjustment::create(1, 1, std::max(count(), 1), 1, 10), 1, 0);
    goto_->set_numeric(true);
    goto_->set_width_chars(5);
    goto_->set_tooltip_text(_("The page to go to"));
    // show_current() also sets this field, and showing_ keeps that from being taken for a request
    // by the user.
    goto_->signal_value_changed().connect([this] {
      if (!showing_) go(goto_->get_value_as_int() - 1);
    });
    auto* goto_label = Gtk::make_managed<Gtk::Label>(_("_Page"), true);
    goto_label->set_mnemonic_widget(*goto_);
    bar.append(*goto_label);
    bar.append(*goto_);
    bar.append(page_label_);
    bar.append(*next_);
    bar.append(*last_);
  }

  // The list of the letters shown or not, and the search among them.
  void find_tools(Gtk::Box& bar) {
    if (!letter_titles_.empty()) {
      list_toggle_ = Gtk::make_managed<Gtk::ToggleButton>();
      list_toggle_->set_icon_name("view-list-symbolic");
      list_toggle_->set_tooltip_text(_("The list of the letters (F9)"));
      list_toggle_->set_focus_on_click(false);
      list_toggle_->signal_toggled().connect([this] {
        // The list is built by page_area(), after the tools, so side_ is still null when this
        // handler is connected.
        if (side_ != nullptr) side_->set_visible(list_toggle_->get_active());
      });
      bar.append(*list_toggle_);
    }
    search_.set_width_chars(12);
    search_.set_tooltip_text(_("Find a letter by the employee's name or code (Enter: the next one)"));
    // Enter raises activate; the two match signals come from the search entry's own key bindings
    // for next and previous match.
    search_.signal_activate().connect([this] { find(true); });
    search_.signal_next_match().connect([this] { find(true); });
    search_.signal_previous_match().connect([this] { find(false); });
    auto* find_label = Gtk::make_managed<Gtk::Label>(_("_Find"), true);
    find_label->set_mnemonic_widget(search_);
    bar.append(*find_label);
    bar.append(search_);
    bar.append(*tool("go-up-symbolic", _("The previous letter found"), [this] { find(false); }));
    bar.append(*tool("go-down-symbolic", _("The next letter found"), [this] { find(true); }));
  }

  // What "Print" prints: all, this letter, or the pages from-to (a group of their own).
  void print_tools() {
    // The entries stand in the order of kPrintAll, kPrintLetter and kPrintRange.
    what_ = Gtk::make_managed<Gtk::DropDown>(Gtk::StringList::create({_("All pages"), _("This letter"), _("The pages")}));
    what_->set_tooltip_text(_("What to print"));
    // The upper limit is at least 1, so that the range stays valid when there are no pages.
    from_ = Gtk::make_managed<Gtk::SpinButton>(Gtk::Adjustment::create(1, 1, std::max(count(), 1), 1, 10), 1, 0);
    // Starts at the last page, so "The pages" covers the whole document until a limit is changed.
    to_ = Gtk::make_managed<Gtk::SpinButton>(Gtk::Adjustment::create(std::max(count(), 1), 1, std::max(count(), 1), 1, 10), 1, 0);
    for (Gtk::SpinButton* spin : {from_, to_}) {
      spin->set_numeric(true);
      spin->set_width_chars(4);
      // Changing either limit also chooses "The pages", so the user need not pick it first. It is
      // connected after the starting values are set, which therefore leave the choice at "All
      // pages".
      spin->signal_value_changed().connect([this] { what_->set_selected(kPrintRange); });
    }
    auto* from_label = Gtk::make_managed<Gtk::Label>(_("F_rom"), true);
    from_label->set_mnemonic_widget(*from_);
    auto* to_label = Gtk::make_managed<Gtk::Label>(_("_To"), true);
    to_label->set_mnemonic_widget(*to_);
    group()->append(*what_);
    Gtk::Box* range = group();
    range->append(*from_label);
    range->append(*from_);
    range->append(*to_label);
    range->append(*to_);
  }

  void zoom_tools(Gtk::Box& bar) {
    // Buttons grouped with the first one exclude each other, so one zoom is marked at a time.
    Gtk::ToggleButton* first_zoom = nullptr;
    for (std::size_t i = 0; i < kZooms.size(); ++i) {
      auto* b = Gtk::make_managed<Gtk::ToggleButton>(_(kZooms[i].label));
      b->set_tooltip_text(std::string(_(kZooms[i].label)) + " (Ctrl+" + std::to_string(i + 1) + ")");
      b->set_focus_on_click(false);
      if (first_zoom == nullptr)
        first_zoom = b;
      else
        b->set_group(*first_zoom);
      const Zoom z = kZooms[i].zoom;
      b->signal_toggled().connect([this, b, z] {
        // A change of zoom toggles two buttons, the one going off and the one coming on; only the
        // latter sets the zoom.
        if (b->get_active()) set_zoom(z);
      });
      zoom_buttons_[i] = b;
      bar.append(*b);
    }
  }

  // "Close" and "Print", which stay in sight at the right end however narrow the window.
  Gtk::Widget* end_buttons() {
    auto* ends = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    ends->set_margin(6);
    ends->set_valign(Gtk::Align::START);
    auto* close = Gtk::make_managed<Gtk::Button>(_("_Close"), true);
    close->set_tooltip_text(_("Close the preview without printing (Escape)"));
    close->set_focus_on_click(false);
    close->signal_clicked().connect([this] { finish(0); });
    ends->append(*close);
    auto* print = Gtk::make_managed<Gtk::Button>(_("Pr_int"), true);
    print->add_css_class("suggested-action");
    print->set_tooltip_text(_("Print the pages (Ctrl+P)"));
    print->set_focus_on_click(false);
    print->signal_clicked().connect([this] { finish(1); });
    ends->append(*print);
    return ends;
  }

  // The scrolled page, with the letters' list beside it when there are letters.
  Gtk::Widget* page_area() {
    scroller_.set_child(view_);
    scroller_.set_vexpand(true);
    scroller_.set_hexpand(true);
    // Without letters the scrolled page is returned alone, and letters_ and side_ stay null.
    if (letter_titles_.empty()) return &scroller_;
    auto* paned = Gtk::make_managed<Gtk::Paned>(Gtk::Orientation::HORIZONTAL);
    paned->set_start_child(*letter_list());
    paned->set_end_child(scroller_);
    paned->set_resize_start_child(false);
    paned->set_shrink_start_child(true);
    paned->set_position(220);
    paned->set_vexpand(true);
    return paned;
  }

  // The letters, name and code, as the PDF's bookmarks: choosing one shows its first page.
  Gtk::Widget* letter_list() {
    auto names = Gtk::StringList::create({});
    // GTK takes UTF-8, while the titles are kept in Windows-1252 for the search. Rows are added in
    // the order of letter_pages_, so a row number is also a letter's index.
    for (const std::string& t : letter_titles_) names->append(cp1252_to_utf8(t));
    letters_ = Gtk::SingleSelection::create(names);
    letters_->set_autoselect(false);
    letters_->set_can_unselect(true);
    auto factory = Gtk::SignalListItemFactory::create();
    // The list view reuses its row widgets as it scrolls: setup makes the label of a row once, and
    // bind fills in the text each time the row gets another letter.
    factory->signal_setup().connect([](const Glib::RefPtr<Gtk::ListItem>& item) {
      auto* label = Gtk::make_managed<Gtk::Label>();
      label->set_xalign(0);
      label->set_ellipsize(Pango::EllipsizeMode::END);
      item->set_child(*label);
    });
    factory->signal_bind().connect([](const Glib::RefPtr<Gtk::ListItem>& item) {
      auto* label = dynamic_cast<Gtk::Label*>(item->get_child());
      auto name = std::dynamic_pointer_cast<Gtk::StringObject>(item->get_item());
      if (label != nullptr && name) label->set_text(name->get_string());
    });
    auto* list = Gtk::make_managed<Gtk::ListView>(letters_, factory);
    // Runs for any change of the selection, including the one show_current() makes to follow the
    // page; showing_ filters that out. The position also has to be checked, since having nothing
    // selected is reported as GTK_INVALID_LIST_POSITION.
    letters_->property_selected().signal_changed().connect([this] {
      const guint chosen = letters_->get_selected();
      if (showing_ || chosen == GTK_INVALID_LIST_POSITION || chosen >= letter_pages_.size()) return;
      go(letter_pages_[chosen]);
    });
    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller->set_child(*list);
    scroller->set_vexpand(true);
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    auto* title = Gtk::make_managed<Gtk::Label>(_("_Letters"), true);
    title->set_mnemonic_widget(*list);
    title->set_xalign(0);
    title->set_margin(6);
    box->append(*title);
    box->append(*scroller);
    box->set_size_request(120, -1);
    // The whole box, title included, is what the toggle button shows and hides.
    side_ = box;
    side_->set_visible(false);  // shown on demand, so that the page has the whole window first
    return box;
  }

  // The search starts from the letter of the page shown, and goes round at the ends. With letters
  // starting at pages 0, 3 and 7, page 4 shown and hits 0 and 2, forward goes to page 7 and back
  // to page 0. If the letter shown is the only hit, its first page is shown.
  void find(bool forward) {
    const std::vector<int> hits = letters_matching(letter_titles_, std::string(search_.get_text()));
    const int here = letter_of_page(letter_pages_, page_);
    const int hit = next_hit(hits, here, forward);
    // Without a hit the page stays as it is and the entry is marked; the next search that succeeds
    // takes the mark away.
    if (hit < 0) {
      search_.add_css_class("error");
      return;
    }
    search_.remove_css_class("error");
    go(letter_pages_[static_cast<std::size_t>(hit)]);
  }

  // Arrows scroll the page; Page Up and Page Down scroll it, and turn the page at its edges.
  void scroll_page(double steps, bool whole_page) {
    auto adjustment = scroller_.get_vadjustment();
    const double top = adjustment->get_value();
    // The greatest scroll position: content 1500 pixels high in a view of 800 ends at 700.
    const double end = adjustment->get_upper() - adjustment->get_page_size();
    // A whole page moves by nine tenths of the view, so a strip of what was just read stays
    // visible: 720 pixels in a view of 800.
    const double step = whole_page ? adjustment->get_page_size() * 0.9 : 40.0;
    // Positions are fractional, so being within a pixel of the edge counts as being there. When
    // the page fits the view there is nothing to scroll, and each press turns the page.
    if (whole_page && steps > 0 && top >= end - 1) {
      go(page_ + 1);
      scroller_.get_vadjustment()->set_value(0);
      return;
    }
    if (whole_page && steps < 0 && top <= 1) {
      const int before = page_;
      go(page_ - 1);
      // The view moves to the foot of the page only if the page really turned; on the first page
      // it stays at the top. The adjustment limits the value to the last position it can scroll
      // to.
      if (page_ != before) {
        auto a = scroller_.get_vadjustment();
        a->set_value(a->get_upper());
      }
      return;
    }
    // The upper bound is kept from falling below 0, as std::clamp needs its bounds in order.
    adjustment->set_value(std::clamp(top + steps * step, 0.0, std::max(end, 0.0)));
  }

  void scroll_across(double steps) {
    auto adjustment = scroller_.get_hadjustment();
    const double end = adjustment->get_upper() - adjustment->get_page_size();
    adjustment->set_value(std::clamp(adjustment->get_value() + steps * 40.0, 0.0, std::max(end, 0.0)));
  }

  // The default size, or nine tenths of a smaller screen.
  void fit_default_size() {
    int width = kDefaultWidth, height = kDefaultHeight;
    // The first monitor listed serves as the measure. On a screen of 1366 by 768 the width stays
    // 1000 and the height becomes 691.
    auto monitors = window_.get_display()->get_monitors();
    if (monitors->get_n_items() > 0) {
      auto monitor = std::dynamic_pointer_cast<Gdk::Monitor>(monitors->get_object(0));
      if (monitor) {
        Gdk::Rectangle area;
        monitor->get_geometry(area);
        width = std::min(width, area.get_width() * 9 / 10);
        height = std::min(height, area.get_height() * 9 / 10);
      }
    }
    window_.set_default_size(width, height);
  }

  // The button does not take the focus when clicked, so the arrow keys go on scrolling the page if
  // it had the focus. The caller has to put the managed button into a container.
  Gtk::Button* tool(const char* icon, const char* tip, std::function<void()> action) {
    auto* b = Gtk::make_managed<Gtk::Button>();
    b->set_icon_name(icon);
    b->set_tooltip_text(tip);
    b->set_focus_on_click(false);
    b->signal_clicked().connect(std::move(action));
    return b;
  }

  void add_keys(bool navigation, bool zooming) {
    auto keys = Gtk::ShortcutController::create();
    // Before the scrolled window, which would take the page keys to scroll.
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    // The action is copied into the callback, which lives on after this function returns.
    // Returning true marks the key as handled, so it goes no further.
    auto bind = [&](const char* trigger, std::function<void()> action) {
      keys->add_shortcut(
          Gtk::Shortcut::create(Gtk::ShortcutTrigger::parse_string(trigger),
                                Gtk::CallbackAction::create([action](Gtk::Widget&, const Glib::VariantBase&) {
                                  action();
                                  return true;
                                })));
    };
    if (navigation) {
      bind("Page_Down", [this] { scroll_page(1, true); });
      bind("Page_Up", [this] { scroll_page(-1, true); });
      bind("Home", [this] { go(0); });
      bind("End", [this] { go(count() - 1); });
      bind("<Control>Home", [this] { go(0); });
      bind("<Control>End", [this] { go(count() - 1); });
    }
    bind("<Control>f", [this] { search_.grab_focus(); });
    bind("F9", [this] {
      // Goes through the button rather than the list itself, so that the button's state and the
      // list's visibility agree. There is no button when there are no letters.
      if (list_toggle_ != nullptr) list_toggle_->set_active(!list_toggle_->get_active());
    });
    bind("F3", [this] { find(true); });
    bind("<Shift>F3", [this] { find(false); });
    if (zooming) {
      for (const ZoomChoice& z : kZooms) bind(z.key, [this, zoom = z.zoom] { set_zoom(zoom); });
    }
    bind("<Control>p", [this] { finish(1); });
    bind("Escape", [this] { finish(0); });
    window_.add_controller(keys);
    // The arrows scroll the page only where the page has the focus (a field keeps its own).
    auto arrows = Gtk::ShortcutController::create();
    auto arrow = [&](const char* trigger, std::function<void()> action) {
      arrows->add_shortcut(
          Gtk::Shortcut::create(Gtk::ShortcutTrigger::parse_string(trigger),
                                Gtk::CallbackAction::create([action](Gtk::Widget&, const Glib::VariantBase&) {
                                  action();
                                  return true;
                                })));
    };
    arrow("Down", [this] { scroll_page(1, false); });
    arrow("Up", [this] { scroll_page(-1, false); });
    arrow("Right", [this] { scroll_across(1); });
    arrow("Left", [this] { scroll_across(-1); });
    // Attached to the page view and not to the window, which is what limits the arrows to the
    // page's focus.
    view_.add_controller(arrows);
  }

  // Any page number may be passed: it is brought into range, and is 0 when there are no pages. An
  // unchanged page returns early, so nothing is loaded again.
  void go(int page) {
    page = std::clamp(page, 0, std::max(count() - 1, 0));
    if (page == page_) return;
    page_ = page;
    show_current();
  }

  // Brings every widget into line with page_, which has to be within range already.
  void show_current() {
    const std::string number = count() == 0 ? std::string(_("No pages")) : _f("Page {} of {}", page_ + 1, count());
    page_label_.set_text(goto_ != nullptr && count() > 0 ? "/ " + std::to_string(count()) : number);
    // TRANSLATORS: the preview window's title; the field is "Page 2 of 9" or "No pages".
    window_.set_title(_f("Preview - {}", number));
    if (count() > 0) view_.show_page(pages_[static_cast<std::size_t>(page_)]);
    // The ends grey the ways past them.
    for (Gtk::Button* b : {first_, previous_}) {
      if (b != nullptr) b->set_sensitive(page_ > 0);
    }
    for (Gtk::Button* b : {next_, last_}) {
      if (b != nullptr) b->set_sensitive(page_ < count() - 1);
    }
    // Setting the number field and the list raises their change signals. Without this flag,
    // showing page 4 of a letter that starts at page 3 would select that letter, and the list's
    // handler would jump back to page 3.
    showing_ = true;
    if (goto_ != nullptr) goto_->set_value(page_ + 1);
    if (letters_) {
      const int letter = letter_of_page(letter_pages_, page_);
      // A page before the first letter has no row to select.
      if (letter >= 0) letters_->set_selected(static_cast<guint>(letter));
    }
    showing_ = false;
  }

  void set_zoom(Zoom zoom) {
    view_.set_zoom(zoom);
    // The whole page needs no scroll bars, the page width only the vertical one, and the actual
    // size may need both. Where a direction never scrolls, the view gets the window's own size to
    // fit the page into.
    scroller_.set_policy(zoom == Zoom::Actual ? Gtk::PolicyType::AUTOMATIC : Gtk::PolicyType::NEVER,
                         zoom == Zoom::WholePage ? Gtk::PolicyType::NEVER : Gtk::PolicyType::AUTOMATIC);
    for (std::size_t i = 0; i < kZooms.size(); ++i) {
      // Activating the button raises its toggled signal, which calls this method again with the
      // same zoom; the button is active by then, so it ends there. This keeps the buttons right
      // when the zoom comes from a key or from the constructor.
      if (zoom_buttons_[i] != nullptr && kZooms[i].zoom == zoom && !zoom_buttons_[i]->get_active())
        zoom_buttons_[i]->set_active(true);
    }
  }

  // The first answer counts and later ones are ignored. The range is read from the fields only
  // when printing was chosen.
  void finish(std::uint8_t answer) {
    if (answered_) return;
    if (answer != 0) range_ = chosen_range();
    answer_ = answer;
    answered_ = true;
  }

  // The pages the print choice names, within the pages there are.
  PageRange chosen_range() {
    PageRange r;
    if (what_ == nullptr || count() == 0) return r;
    const guint what = what_->get_selected();
    if (what == kPrintLetter && !letter_pages_.empty()) {
      // A page before the first letter gives -1, which is taken as the first letter.
      const int letter = std::max(letter_of_page(letter_pages_, page_), 0);
      r.all = false;
      r.first = letter_pages_[static_cast<std::size_t>(letter)];
      // A letter ends just before the next one starts, and the last letter ends with the document.
      // With starts 0, 3 and 7 in 9 pages, the letter on page 4 covers 3 to 6, and the one on page
      // 8 covers 7 to 8.
      r.last = static_cast<std::size_t>(letter) + 1 < letter_pages_.size()
                   ? letter_pages_[static_cast<std::size_t>(letter) + 1] - 1
                   : count() - 1;
    } else if (what == kPrintRange) {
      // Takes over a number typed but not yet confirmed, as when Ctrl+P is pressed with the cursor
      // still in the field.
      from_->update();
      to_->update();
      r.all = false;
      r.first = std::clamp(from_->get_value_as_int() - 1, 0, count() - 1);
      // The last page cannot come before the first: from 5 to 2 gives index 4 for both, so page 5
      // alone.
      r.last = std::clamp(to_->get_value_as_int() - 1, r.first, count() - 1);
    }
    return r;
  }

  std::vector<std::string> pages_;
  // Runs parallel to letter_titles_, one entry per letter, and has to be ascending because
  // letter_of_page() does a binary search in it.
  std::vector<int> letter_pages_;
  std::vector<std::string> letter_titles_;  // Windows-1252
  Glib::RefPtr<Gtk::SingleSelection> letters_;
  Gtk::SearchEntry search_;
  // Managed widgets belong to the containers they are put in; these pointers only refer to them.
  Gtk::Button *first_ = nullptr, *previous_ = nullptr, *next_ = nullptr, *last_ = nullptr;
  Gtk::SpinButton *goto_ = nullptr, *from_ = nullptr, *to_ = nullptr;
  Gtk::DropDown* what_ = nullptr;
  Gtk::Widget* side_ = nullptr;
  Gtk::ToggleButton* list_toggle_ = nullptr;
  PageRange range_;
  // True while show_current() writes to the widgets, so that their handlers do not treat it as the
  // user's doing.
  bool showing_ = false;
  Gtk::Window window_;
  Gtk::Label page_label_;
  Gtk::ScrolledWindow scroller_;
  PageView view_;
  std::array<Gtk::ToggleButton*, 3> zoom_buttons_{};
  int page_ = 0;
  Gtk::FlowBox* tools_ = nullptr;
  int groups_ = 0;  // the groups of tools so far
  bool answered_ = false;
  std::uint8_t answer_ = 0;
};

// The run's side: the window is made, shown and closed on the toolkit's thread.
class GuiPreview final : public Preview, public LetterPreview, public RendererPageReader {
 public:
  explicit GuiPreview(ProgressWindows& progress) : progress_(progress) {}
  // Makes sure the window is destroyed on the toolkit's thread even if close() was not called.
  ~GuiPreview() override { close(); }

  // The pages, letters and options are only stored here and are read when show() builds the
  // window; later changes do not reach a window already built.
  void init(const std::vector<std::string>& pages) override { pages_ = pages; }

  void set_letters(const std::vector<PrintBookmark>& letters) override { letters_ = letters; }
  // Holds the range of the latest show(), so it is meaningful only after that has returned.
  PageRange printed_pages() const override { return range_; }

  void set_option(int option, bool on) override {
    if (option == kOptionNavigation) navigation_ = on;
    if (option == kOptionZoom) zooming_ = on;
  }

  std::uint8_t show(int zoom, int first_page, int, int) override {
    // One page at a time: the pages across and down are always one.
    std::uint8_t answer = 0;
    // The lambda writes `answer` by reference, so the call has to have finished it before
    // returning.
    call_on_toolkit([&] {
      progress_.hide_open();  // never behind the preview
      // The window outlives this call, hidden, until close() or another show() replaces it.
      window_ = std::make_unique<PreviewWindow>(pages_, letters_, navigation_, zooming_, zoom_from_number(zoom),
                                                first_page);
      answer = window_->run();
      range_ = window_->range();
    });
    return answer;
  }

  void close() override {
    // Without a window there is nothing to do, so closing twice does no harm.
    if (!window_) return;
    call_on_toolkit([&] {
      window_.reset();
      settle();
    });
  }

 private:
  ProgressWindows& progress_;
  std::vector<std::string> pages_;
  std::vector<PrintBookmark> letters_;
  PageRange range_;
  bool navigation_ = false;
  bool zooming_ = false;
  std::unique_ptr<PreviewWindow> window_;
};

}  // namespace

// The preview keeps a reference to `progress`, which therefore has to outlive it.
std::unique_ptr<Preview> make_gui_preview(ProgressWindows& progress) { return std::make_unique<GuiPreview>(progress); }

}  // namespace koru2::gui

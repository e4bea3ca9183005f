// The device dialog: a grid of labelled fields, the font fields in a frame of their own that
// the replacement switch enables.
#include "gui/device_dialog.h"

#include <giomm/file.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/colorbutton.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>
#include <gtkmm/filechooserdialog.h>
#include <gtkmm/frame.h>
#include <gtkmm/grid.h>
#include <gtkmm/label.h>
#include <gtkmm/shortcutcontroller.h>
#include <gtkmm/spinbutton.h>
#include <gtkmm/window.h>
#include <pangomm/fontfamily.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "gui/device_checks.h"
#include "gui/device_form.h"
#include "gui/message_box.h"
#include "gui/printers.h"
#include "gui/toolkit.h"
#include "host/destination.h"
#include "platform/text/cp1252.h"
#include "platform/voice/voice.h"

namespace koru2::gui {

namespace {

// Edits a copy of the device choice in a modal window and hands it back only when it was accepted.
// The constructor fills the widgets from the copy, and run() waits until answer() has been called.
// OK goes through accept(), which reads the fields into a candidate, has it checked, asks before a
// file is replaced, and only then stores it for run() to return. A refusal leaves the window open
// for another try, and Cancel, Escape or closing leaves the caller's values as they were.
constexpr const char* kTitle = N_("Output device");

// An editable list: the offered values, and the current one in its entry even when it is
// none of them.
Gtk::ComboBoxText* editable_list(const std::vector<std::string>& values, const std::string& current) {
  // Managed, so the container it is put into owns it. The true gives the list an entry, which
  // get_entry() relies on here and in take_fields().
  auto* combo = Gtk::make_managed<Gtk::ComboBoxText>(true);
  for (const std::string& v : values) combo->append(v);
  combo->get_entry()->set_text(current);
  // Enter in the entry then presses the window's default button, which button_row() sets to OK.
  combo->get_entry()->set_activates_default(true);
  combo->set_hexpand(true);
  return combo;
}

// The underscore in the text marks the label's access key, and the mnemonic widget is the field
// that key moves to, so the field must exist before its label.
Gtk::Label* field_label(const char* text, Gtk::Widget& field) {
  auto* label = Gtk::make_managed<Gtk::Label>(text, true);
  label->set_xalign(1);
  label->set_mnemonic_widget(field);
  return label;
}

// Steps by 1, pages by 10 and shows no decimals. A value outside the range is held to its nearer
// end: 500 in a field of 1 to 400 shows 400.
Gtk::SpinButton* number_field(int low, int high, int value) {
  auto* spin = Gtk::make_managed<Gtk::SpinButton>(Gtk::Adjustment::create(value, low, high, 1, 10), 1, 0);
  spin->set_numeric(true);
  spin->set_value(value);
  return spin;
}

// Sorted first because std::unique drops only neighbouring duplicates.
std::vector<std::string> font_families(Gtk::Widget& widget) {
  std::vector<std::string> names;
  for (const auto& family : widget.get_pango_context()->list_families()) names.push_back(family->get_name());
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

// The signal handlers capture this, so the object must stay where it was made for as long as its
// window lives.
class DeviceDialog {
 public:
  DeviceDialog(const DeviceChoice& choice, const std::string& printer, const DialogChecks& checks)
      : choice_(choice), printer_name_(printer), checks_(checks), original_style_(choice.font_style) {
    window_.set_title(_(kTitle));
    window_.set_modal(true);
    window_.set_resizable(false);
    // Closing the window counts as Cancel and ends the wait in run(). Returning false lets the
    // toolkit go on with its own handling of the close.
    window_.signal_close_request().connect(
        [this] {
          answer(false);
          return false;
        },
        false);

    // Compact enough to fit a screen of 1280 × 1024 pixels at scale 2 (640 × 512).
    auto* outer = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
    outer->set_margin(12);
    outer->append(*device_grid());
    outer->append(*font_frame());
    auto* switches = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 18);
    landscape_ = Gtk::make_managed<Gtk::CheckButton>(_("Landscape orie_ntation"), true);
    landscape_->set_active(choice_.landscape);
    switches->append(*landscape_);
    archival_ = Gtk::make_managed<Gtk::CheckButton>(_("PDF/A for arc_hiving"), true);
    archival_->set_active(choice_.archival);
    switches->append(*archival_);
    outer->append(*switches);
    // What stops the choice before the run, said where the buttons are.
    problem_.set_wrap(true);
    // The window cannot be resized by the user, so a long refusal wraps at about 50 characters
    // instead of stretching it.
    problem_.set_max_width_chars(50);
    problem_.set_xalign(0);
    problem_.add_css_class("error");
    problem_.set_visible(false);
    outer->append(problem_);
    outer->append(*button_row());
    window_.set_child(*outer);

    // A plain Gtk::Window does nothing on Escape by itself, unlike a dialog, so the key is bound
    // here. Returning true marks it as handled.
    auto keys = Gtk::ShortcutController::create();
    keys->add_shortcut(
        Gtk::Shortcut::create(Gtk::ShortcutTrigger::parse_string("Escape"),
                              Gtk::CallbackAction::create([this](Gtk::Widget&, const Glib::VariantBase&) {
                                answer(false);
                                return true;
                              })));
    window_.add_controller(keys);
  }

  // Both parameters are written only after an accepted answer; on false they are untouched.
  bool run(DeviceChoice& choice, std::string& printer) {
    present_centred(window_);
    destination_->get_entry()->grab_focus();
    run_until([this] { return answered_; });
    // chooser_ stays set after its first use, so it may be hidden already; hiding it again does
    // nothing.
    if (chooser_) chooser_->hide();
    window_.hide();
    settle();
    if (!accepted_) return false;
    // Taken from checked_ and not from the fields, as the checks may have put a short file name in
    // place of the one typed.
    choice = checked_;
    printer = checked_printer_;
    return true;
  }

 private:
  // Labels stand in column 0 and fields in column 1; a field without a button beside it spans
  // columns 1 and 2.
  Gtk::Grid* device_grid() {
    auto* grid = Gtk::make_managed<Gtk::Grid>();
    grid->set_row_spacing(6);
    grid->set_column_spacing(12);

    const std::vector<std::string_view> destinations = destination_words();
    // The words are string views and the list takes strings, so the braces build a vector of
    // strings from the iterator pair.
    destination_ = editable_list({destinations.begin(), destinations.end()}, choice_.destination);
    grid->attach(*field_label(_("_Destination:"), *destination_), 0, 0);
    grid->attach(*destination_, 1, 0, 2, 1);

    output_ = Gtk::make_managed<Gtk::Entry>();
    output_->set_text(choice_.output);
    output_->set_activates_default(true);
    output_->set_hexpand(true);
    output_->set_width_chars(36);
    auto* browse = Gtk::make_managed<Gtk::Button>(_("_Browse…"), true);
    browse->signal_clicked().connect([this] { choose_file(); });
    grid->attach(*field_label(_("_File:"), *output_), 0, 1);
    grid->attach(*output_, 1, 1);
    grid->attach(*browse, 2, 1);

    // The entry's text goes into choice.driver as it stands, so these two words are values and
    // stay untranslated.
    driver_ = editable_list({"PDF", "PostScript"}, choice_.driver);  // not a message
    grid->attach(*field_label(_("File for_mat:"), *driver_), 0, 2);
    grid->attach(*driver_, 1, 2, 2, 1);

    printer_ = editable_list(printer_names(), printer_name_);
    grid->attach(*field_label(_("_Printer:"), *printer_), 0, 3);
    grid->attach(*printer_, 1, 3, 2, 1);

    // A count outside the range is shown as its nearer end, 0 as 1 and 5000 as 999, and OK then
    // returns the number shown.
    copies_ = number_field(1, 999, std::clamp(choice_.copies, 1, 999));
    copies_->set_halign(Gtk::Align::START);
    grid->attach(*field_label(_("Copi_es:"), *copies_), 0, 4);
    grid->attach(*copies_, 1, 4, 2, 1);

    // One PDF a letter, named from a pattern; empty: the one file above.
    split_ = Gtk::make_managed<Gtk::Entry>();
    split_->set_text(choice_.split);
    split_->set_placeholder_text("cartas/{codigo}-{apellidos}.pdf");  // not a message: the pattern's own words
    split_->set_activates_default(true);
    split_->set_tooltip_text(_("Empty: one file of all the letters. Fields: {codigo}, {apellidos}, {nombres}, {n}; "
                               "an index indice.csv goes beside the files"));
    grid->attach(*field_label(_("One PDF _a letter:"), *split_), 0, 5);
    grid->attach(*split_, 1, 5, 2, 1);
    return grid;
  }

  Gtk::Frame* font_frame() {
    auto* frame = Gtk::make_managed<Gtk::Frame>();
    replace_font_ = Gtk::make_managed<Gtk::CheckButton>(_("_Replace the report's font"), true);
    replace_font_->set_active(choice_.replace_font);
    // The switch is the frame's label and so lies outside the grid it disables; inside it, the
    // switch could not be turned on again.
    frame->set_label_widget(*replace_font_);

    auto* grid = Gtk::make_managed<Gtk::Grid>();
    grid->set_margin(12);
    grid->set_row_spacing(6);
    grid->set_column_spacing(12);
    // The window lends its pango context for the list of families, as the typeface field does not
    // exist yet.
    typeface_ = editable_list(font_families(window_), choice_.typeface);
    grid->attach(*field_label(_("_Typeface:"), *typeface_), 0, 0);
    grid->attach(*typeface_, 1, 0, 3, 1);

    // A size of 0 or less shows as 10.
    size_ = number_field(1, 400, choice_.font_size > 0 ? choice_.font_size : 10);
    size_->set_halign(Gtk::Align::START);
    grid->attach(*field_label(_("Si_ze:"), *size_), 0, 1);
    grid->attach(*size_, 1, 1);

    const Rgb rgb = color_to_rgb(choice_.font_color);
    Gdk::RGBA color;
    // Gdk takes channels from 0.0 to 1.0, so 255 becomes 1.0 and 51 becomes 0.2; take_fields()
    // goes back through channel_byte().
    color.set_rgba(rgb.red / 255.0, rgb.green / 255.0, rgb.blue / 255.0, 1.0);
    color_ = Gtk::make_managed<Gtk::ColorButton>(color);
    color_->set_use_alpha(false);
    color_->set_title(_("Font color"));
    color_->set_halign(Gtk::Align::START);
    grid->attach(*field_label(_("Co_lor:"), *color_), 2, 1);
    grid->attach(*color_, 3, 1);

    const FontStyleParts style = split_style(choice_.font_style);
    // Each row's id is its weight in digits, which take_fields() parses back into the number.
    weight_ = Gtk::make_managed<Gtk::ComboBoxText>();
    // TRANSLATORS: the weight of a font, as in "normal or bold".
    weight_->append("0", _("Normal"));
    weight_->append("700", _("Bold"));
    // Any other weight, say 600, gets a row of its own, so that pressing OK without touching the
    // list keeps it.
    if (style.weight != 0 && style.weight != 700) {
      weight_->append(std::to_string(style.weight), _f("Weight {}", style.weight));
    }
    weight_->set_active_id(std::to_string(style.weight));
    grid->attach(*field_label(_("St_yle:"), *weight_), 0, 2);
    grid->attach(*weight_, 1, 2);
    italic_ = Gtk::make_managed<Gtk::CheckButton>(_("_Italic"), true);
    italic_->set_active(style.italic);
    underline_ = Gtk::make_managed<Gtk::CheckButton>(_("_Underlined"), true);
    underline_->set_active(style.underline);
    strike_ = Gtk::make_managed<Gtk::CheckButton>(_("Stri_kethrough"), true);
    strike_->set_active(style.strike);
    auto* switches = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    switches->append(*italic_);
    switches->append(*underline_);
    switches->append(*strike_);
    grid->attach(*switches, 2, 2, 2, 1);

    frame->set_child(*grid);
    // The handler below runs only when the switch changes, so the first state is set by hand.
    grid->set_sensitive(choice_.replace_font);
    replace_font_->signal_toggled().connect(
        [this, grid] { grid->set_sensitive(replace_font_->get_active()); });
    return frame;
  }

  Gtk::Box* button_row() {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    row->set_halign(Gtk::Align::END);
    row->set_homogeneous(true);
    auto* cancel = Gtk::make_managed<Gtk::Button>(_("_Cancel"), true);
    cancel->signal_clicked().connect([this] { answer(false); });
    auto* ok = Gtk::make_managed<Gtk::Button>(_("_OK"), true);
    ok->add_css_class("suggested-action");
    ok->signal_clicked().connect([this] { accept(); });
    row->append(*cancel);
    row->append(*ok);
    // This is the button that Enter presses from the entries set to activate the default.
    window_.set_default_widget(*ok);
    return row;
  }

  // Returns as soon as the chooser is shown; the response comes later through the signal. The
  // chooser is therefore a member, and a second use replaces the one before.
  void choose_file() {
    chooser_ = std::make_unique<Gtk::FileChooserDialog>(window_, _("Output file"),
                                                        Gtk::FileChooser::Action::SAVE);
    chooser_->set_modal(true);
    chooser_->add_button(_("_Cancel"), Gtk::ResponseType::CANCEL);
    chooser_->add_button(_("_OK"), Gtk::ResponseType::ACCEPT);
    chooser_->set_default_response(Gtk::ResponseType::ACCEPT);
    const std::string current = output_->get_text();
    if (!current.empty()) {
      // Opens where the field points: for /tmp/out.pdf the folder is /tmp and the name out.pdf. A
      // path without a parent, such as the root, leaves the folder alone.
      auto file = Gio::File::create_for_path(current);
      if (auto parent = file->get_parent()) chooser_->set_current_folder(parent);
      chooser_->set_current_name(file->get_basename());
    }
    chooser_->signal_response().connect([this](int response) {
      if (response == Gtk::ResponseType::ACCEPT) {
        if (auto file = chooser_->get_file()) output_->set_text(file->get_path());
      }
      // Only hidden, not destroyed, because this handler runs inside the chooser's own signal.
      chooser_->hide();
    });
    chooser_->show();
  }

  // The fields as the run would take them, checked; a choice that cannot be delivered is
  // said in the dialog, which stays.
  void accept() {
    // Starts from the values the dialog opened with, so what has no field here is carried over,
    // and each press of OK begins afresh whatever an earlier refused try did.
    DeviceChoice candidate = choice_;
    std::string printer;
    take_fields(candidate, printer);
    // May shorten the candidate's file name; the File entry keeps what the user typed.
    const DialogRefusal refusal = check_before_run(candidate, printer, checks_.keep, checks_.names);
    if (refusal) {
      problem_.set_text(refusal.text);
      problem_.set_visible(true);
      // The casts give the branches one common type. A refusal about the file falls through to the
      // last one.
      Gtk::Widget* field = refusal.field == DialogField::Printer       ? static_cast<Gtk::Widget*>(printer_)
                           : refusal.field == DialogField::Destination ? static_cast<Gtk::Widget*>(destination_)
                           : refusal.field == DialogField::Font        ? static_cast<Gtk::Widget*>(typeface_)
                                                                       : static_cast<Gtk::Widget*>(output_);
      field->grab_focus();
      return;
    }
    // Asked after the checks, so the user is not questioned about a choice that would be refused
    // anyway.
    if (!may_replace(candidate)) {
      output_->grab_focus();
      return;
    }
    checked_ = candidate;
    checked_printer_ = printer;
    answer(true);
  }

  // A file there that the dialog's runs did not write is replaced only when the user says so.
  bool may_replace(const DeviceChoice& choice) {
    // Without a record of the files written earlier, nothing can be told apart, so nothing is
    // asked.
    if (checks_.memory == nullptr) return true;
    const std::optional<Destination> destination = parse_destination(choice.destination);
    // A destination that does not parse, or one that names no output file, has nothing to replace.
    const OutputName names = destination ? output_name(*destination) : OutputName::Nothing;
    if (names == OutputName::Nothing) return true;
    std::error_code ec;
    // The checks may have left a short name here; the question must be about the path the user
    // gave.
    const std::string given = checks_.names.long_name_of(choice.output);
    // Made absolute and tidied as text only, so /a/b/../c.pdf becomes /a/c.pdf without links being
    // followed.
    const std::string path = std::filesystem::absolute(given, ec).lexically_normal().string();
    if (ec || given.empty()) return true;
    std::vector<std::string> targets = {path};
    // A prefix stands for several files. For /tmp/out the index /tmp/out.wsy and the first page
    // /tmp/out001.wmf are looked for, the same two endings that GuiFront::after_run() remembers.
    if (names == OutputName::PagePrefix) targets = {path + ".wsy", path + "001.wmf"};
    for (const std::string& target : targets) {
      if (!foreign_file(*checks_.memory, target)) continue;
      // TRANSLATORS: a file's path
      const int answer = show_choice_box(_f("{} is already there and was not written by koru2. Replace it?", target),
                                         "dialog-question", {_("_Cancel"), _("_Replace")}, 0);
      // 1 is the position of Replace in the list of buttons.
      return answer == 1;
    }
    return true;
  }

  // Closes nothing itself: it sets the flag that run() waits on, and run() then hides the windows.
  void answer(bool accepted) {
    accepted_ = accepted;
    answered_ = true;
  }

  // The fields into the choice, and the printer field as the current printer.
  void take_fields(DeviceChoice& choice, std::string& printer) {
    copies_->update();  // a number typed but not yet entered counts
    size_->update();
    // Every field is read, the font fields too when the replacement switch is off.
    choice.destination = destination_->get_entry()->get_text();
    choice.output = output_->get_text();
    choice.driver = driver_->get_entry()->get_text();
    choice.copies = copies_->get_value_as_int();
    choice.replace_font = replace_font_->get_active();
    choice.typeface = typeface_->get_entry()->get_text();
    choice.font_size = size_->get_value_as_int();
    const Gdk::RGBA c = color_->get_rgba();
    choice.font_color =
        rgb_to_color({channel_byte(c.get_red()), channel_byte(c.get_green()), channel_byte(c.get_blue())});
    FontStyleParts style;
    const std::string weight = weight_->get_active_id();
    // from_chars leaves its target alone when it finds no number, so a list with no active row
    // gives 0, the regular weight.
    style.weight = 0;
    std::from_chars(weight.data(), weight.data() + weight.size(), style.weight);
    style.italic = italic_->get_active();
    style.underline = underline_->get_active();
    style.strike = strike_->get_active();
    // The style the dialog opened with goes along, so that bits without a switch here survive.
    choice.font_style = join_style(style, original_style_);
    choice.landscape = landscape_->get_active();
    printer = printer_->get_entry()->get_text();
    choice.archival = archival_->get_active();
    choice.split = split_->get_text();
  }

  // Only read after construction; edits go into the candidate in accept().
  DeviceChoice choice_;
  std::string printer_name_;
  // A reference, so the caller's checks must outlive the dialog.
  const DialogChecks& checks_;
  // Filled by accept() just before the answer, and meaningful only when accepted_ is true.
  DeviceChoice checked_;
  std::string checked_printer_;
  // Declared before window_, so it is destroyed after the window that shows it.
  Gtk::Label problem_;
  std::int32_t original_style_;
  Gtk::Window window_;
  // Declared after window_, so it goes before the window it was opened over.
  std::unique_ptr<Gtk::FileChooserDialog> chooser_;
  // Owned by the widget tree under window_; these pointers are only for reading and focusing the
  // fields.
  Gtk::ComboBoxText *destination_ = nullptr, *driver_ = nullptr, *printer_ = nullptr, *typeface_ = nullptr,
                    *weight_ = nullptr;
  Gtk::Entry *output_ = nullptr, *split_ = nullptr;
  Gtk::SpinButton *copies_ = nullptr, *size_ = nullptr;
  Gtk::CheckButton *replace_font_ = nullptr, *italic_ = nullptr, *underline_ = nullptr, *strike_ = nullptr,
                   *landscape_ = nullptr, *archival_ = nullptr;
  Gtk::ColorButton* color_ = nullptr;
  bool answered_ = false;
  bool accepted_ = false;
};

}  // namespace

// The dialog copies both values when it is made, so the same variables can serve as input and
// result.
bool run_device_dialog(DeviceChoice& choice, std::string& printer, const DialogChecks& checks) {
  DeviceDialog dialog(choice, printer, checks);
  return dialog.run(choice, printer);
}

}  // namespace koru2::gui

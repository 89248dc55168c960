/*
 * Shows the saved password templates as a list of cards and edits them through a separate form.
 * Both windows are non-modal, delete themselves when closed and share one template store. Using a
 * card sends its values to the opener's callback and closes the list. A creation, edit or deletion
 * goes to the store first; the list is then closed and opened anew, since cards are built only in
 * its constructor. Messages go to a widget outside these windows where one can be found, because
 * the windows usually close right after.
 */
#include "generators/coherent_template_dialogs.h"

#include "app/accessibility.h"
#include "app/actions.h"
#include "app/dialog_keys.h"
#include "app/log.h"
#include "app/palette.h"
#include "app/prompts.h"
#include "app/text.h"
#include "app/ui_helpers.h"
#include "app/ui_kit.h"
#include "core/password_tools.h"
#include "core/pytext.h"
#include "generators/icon_picker.h"

#include <QApplication>
#include <QComboBox>
#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace qf::generators {

namespace {

constexpr std::string_view kUnit = "generators.coherent_template_dialogs";

QFont bold_font(int points)
{
    QFont font;
    font.setPointSize(points);
    font.setBold(true);
    return font;
}

// Callers show toasts in the middle of their work, often after the store has changed. Swallowing
// and logging the exception lets them go on to close or rebuild the window.
void toast(QWidget* parent, const QString& message, const QString& kind)
{
    try {
        app::Toast::show(parent, message, kind);
    } catch (const std::exception& e) {
        app::log_debug(kUnit, std::string("[Templates] Toast error: ") + e.what());
    }
}

// The success toast, or the warning when the file could not be written.
void toast_change(QWidget* parent, bool saved, const QString& success)
{
    if (saved) toast(parent, success, "success");
    else toast(parent, templates_not_saved_text(), "warning");
}

QPushButton* plain_button(QWidget* parent, const QString& text, const QString& kind, std::function<void()> action,
                          int width)
{
    QPushButton* button = app::ui_button(parent, text, kind, std::move(action), width);
    // Keyboard users see where they are.
    button->setStyleSheet(button->styleSheet() +
                          app::css(" QPushButton:focus { border: 2px solid @LIGHT_BG_TERTIARY; }"));
    // Qt makes push buttons inside a dialog auto-default, which would let Return in a text field
    // press one of them. Both flags are cleared so that Return is handled by the dialog's own key
    // rules alone.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

// Shows a new window in front, ready for input.
template <typename W>
W* present(W* window)
{
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

// Selects `value` in a fixed menu, adding it when the menu lacks it (a preset
// edited by hand may hold any text).
void choose(QComboBox* menu, const QString& value)
{
    // The search is exact and case-sensitive and gives -1 when nothing matches. A new item is
    // appended, so its index is the last one.
    int index = menu->findText(value);
    if (index < 0) {
        menu->addItem(value);
        index = menu->count() - 1;
    }
    menu->setCurrentIndex(index);
}

}  // namespace

void safe_focus(QWidget* widget)
{
    // Null is a normal input here: a guarded pointer turns null when its widget is destroyed
    // before the delayed call.
    if (!widget) return;
    // Focus is a convenience only.
    app::best_effort("coherent_templates.focus", [&] {
        if (QWidget* window = widget->window()) {
            window->raise();
            window->activateWindow();
        }
        widget->setFocus(Qt::OtherFocusReason);
    }, "generators.coherent_template_dialogs");
}

void safe_focus_later(QWidget* widget, int delay_ms)
{
    // Two things protect the delayed call: the timer is tied to the widget and does not fire once
    // it is destroyed, and the lambda holds a guarded pointer, not a raw one.
    QPointer<QWidget> guard(widget);
    if (!widget) return;
    QTimer::singleShot(delay_ms, widget, [guard] { safe_focus(guard); });
}

QString templates_not_saved_text()
{
    return app::trq("coherent.templates_not_saved",
                    "Warning: the templates file could not be written; the change is kept until the program ends.");
}

// ---- popup ---------------------------------------------------------------------------

CoherentTemplatesPopup* CoherentTemplatesPopup::open(QWidget* opener, std::shared_ptr<CoherentTemplates> store,
                                                     ApplyFn on_apply, QWidget* toast_parent)
{
    // The opener's window is used because a toast attached to the popup would lose its parent as
    // soon as the popup closes.
    if (!toast_parent && opener) toast_parent = opener->window();
    return present(new CoherentTemplatesPopup(opener, std::move(store), std::move(on_apply), toast_parent));
}

CoherentTemplatesPopup::CoherentTemplatesPopup(QWidget* opener, std::shared_ptr<CoherentTemplates> store,
                                               ApplyFn on_apply, QWidget* toast_parent)
    : QDialog(opener), opener_(opener), store_(std::move(store)), on_apply_(std::move(on_apply)),
      toast_parent_(toast_parent)
{
    // Closing also destroys the popup, once control is back in the event loop. Code that may run
    // later must therefore hold a QPointer to it, as the form callbacks below do.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName("templates_popup");
    setWindowTitle(" Password Templates");
    resize(650, 500);
    setModal(false);

    auto* outer = new QVBoxLayout(this);
    auto* header = new QHBoxLayout();
    auto* title = new QLabel(" Password Templates", this);
    title->setFont(bold_font(18));
    header->addWidget(title);
    header->addStretch(1);
    btn_new_ = plain_button(this, "+ New Template", "success", [this] { create_template(); }, 120);
    btn_new_->setObjectName("btn_new_template");
    header->addWidget(btn_new_);
    outer->addLayout(header);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName("templates_scroll");
    scroll->setWidgetResizable(true);
    // Tab moves from button to button; the list itself takes no focus.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setStyleSheet(app::css("QScrollArea#templates_scroll { background: @GLASS_COLOR; border-radius: 12px; }"));
    auto* list = new QWidget(scroll);
    list->setObjectName("templates_list");
    list->setStyleSheet(app::css("QWidget#templates_list { background: @GLASS_COLOR; }"));
    auto* column = new QVBoxLayout(list);
    // Without a store the list is simply empty. The cards are a snapshot taken now; later changes
    // to the store appear only after reopen().
    if (store_) {
        for (const CoherentTemplate& preset : store_->get_all()) _create_template_card(list, preset);
    }
    // The stretch takes up the spare height, so a few cards stay at the top and are not spread
    // over the area.
    column->addStretch(1);
    // The layout has to be in place before the widget is handed to the scroll area, which then
    // owns it.
    scroll->setWidget(list);
    outer->addWidget(scroll, 1);

    auto* footer = new QHBoxLayout();
    footer->addStretch(1);
    btn_close_ = plain_button(this, "Close", "neutral", [this] { close(); }, 100);
    btn_close_->setObjectName("btn_close");
    footer->addWidget(btn_close_);
    outer->addLayout(footer);

    // Keep the focused card in sight while moving with the keyboard.
    connect(qApp, &QApplication::focusChanged, this, [scroll, list](QWidget*, QWidget* now) {
        // The signal covers the whole application, and the new widget is null when focus leaves
        // it. Only widgets inside the list may cause scrolling, so the header and footer buttons
        // are left out.
        if (now && list->isAncestorOf(now)) scroll->ensureWidgetVisible(now);
    });
    // Return presses the focused button; Escape closes.
    app::use_dialog_keys(this, {.escape = app::EscapeKey::close});
    // Starts on the first card's Use button, or on the New button when there are no cards, so the
    // keyboard works at once.
    safe_focus_later(cards_.empty() ? btn_new_ : cards_.front().use);
}

void CoherentTemplatesPopup::_create_template_card(QWidget* list, const CoherentTemplate& preset)
{
    Card card;
    card.id = template_text(preset, "id").value_or("");
    auto* frame = new QFrame(list);
    frame->setObjectName("template_card");
    frame->setStyleSheet(app::css("QFrame#template_card { background: @BG_SECONDARY; border-radius: 10px; }"));
    auto* col = new QVBoxLayout(frame);

    auto* top = new QHBoxLayout();
    card.title = new QLabel(app::qs(template_card_title(preset)), frame);
    card.title->setFont(bold_font(13));
    top->addWidget(card.title, 1);
    // The button handlers capture this copy of the id. The card is a local variable and the preset
    // belongs to the store, so neither can be relied on when a button is clicked later.
    const std::string id = card.id;
    card.use = plain_button(frame, "OK Use", "primary", [this, id] { apply_template(id); }, 80);
    top->addWidget(card.use);
    col->addLayout(top);

    const std::string description = template_text(preset, "description").value_or("");
    if (!description.empty()) {
        card.description = new QLabel(app::qs(description), frame);
        card.description->setWordWrap(true);
        card.description->setStyleSheet(app::css("color: @TEXT_TERTIARY;"));
        col->addWidget(card.description);
    }

    auto* bottom = new QHBoxLayout();
    card.details = new QLabel(app::qs(template_card_details(preset)), frame);
    card.details->setStyleSheet(app::css("color: @TEXT_SECONDARY;"));
    bottom->addWidget(card.details, 1);
    // Built-in templates get neither an edit nor a delete button, so their cards can only be
    // applied.
    if (!is_builtin_template(card.id)) {
        card.edit = plain_button(frame, "✏️", "neutral", [this, id] { edit_template(id); }, 30);
        card.edit->setToolTip("Edit");
        card.remove = plain_button(frame, "Delete", "danger", [this, id] { delete_template(id); }, 30);
        // Wide enough for its text.
        card.remove->setMinimumWidth(30);
        card.remove->setMaximumWidth(QWIDGETSIZE_MAX);
        card.remove->setFixedWidth(card.remove->sizeHint().width());
        bottom->addWidget(card.edit);
        bottom->addWidget(card.remove);
    }
    col->addLayout(bottom);
    // The cast is unchecked: the constructor must have given the list a QVBoxLayout before the
    // first card is made.
    static_cast<QVBoxLayout*>(list->layout())->addWidget(frame);
    // The stored card holds plain pointers to widgets that belong to the frame, so they are valid
    // only as long as this popup's list.
    cards_.push_back(card);
}

void CoherentTemplatesPopup::apply_template(const std::string& id)
{
    if (!store_) return;
    const std::optional<TemplateValues> values = store_->apply_template(id);
    // An id the store cannot apply leaves the popup open, with no callback and no message.
    if (!values) return;
    // The callback runs while the popup still exists, and an exception from it would skip both the
    // toast and the close.
    if (on_apply_) on_apply_(*values);
    toast(toast_parent_, "OK Template applied!", "success");
    close();
}

TemplateFormDialog* CoherentTemplatesPopup::create_template()
{
    // The form reports back after an open-ended time, during which the user may close this popup.
    // The guarded pointer then turns the report into nothing instead of a call on a destroyed
    // object.
    QPointer<CoherentTemplatesPopup> self(this);
    return TemplateFormDialog::open_create(
        this, store_,
        [self] {
            if (self) self->reopen();
        },
        toast_parent_);
}

TemplateFormDialog* CoherentTemplatesPopup::edit_template(const std::string& id)
{
    QPointer<CoherentTemplatesPopup> self(this);
    // Returns null when the store no longer has the id; the form's opener shows the message in
    // that case and the list stays as it is.
    return TemplateFormDialog::open_edit(
        this, store_, id,
        [self] {
            if (self) self->reopen();
        },
        toast_parent_);
}

void CoherentTemplatesPopup::delete_template(const std::string& id)
{
    if (!store_) return;
    if (!app::prompts().ask_yes_no(this, "Delete Template", "Are you sure you want to delete this template?")) return;
    const TemplateChange change = store_->delete_template(id);
    // A refused deletion changes nothing, so the list is not rebuilt.
    if (!change) {
        toast(toast_parent_, "[X] Cannot delete default template", "error");
        return;
    }
    // A deletion that could not be written to disk still took effect in memory. It gets the
    // warning in place of the success text, and the list is rebuilt either way.
    toast_change(toast_parent_, change.saved, "OK Template deleted!");
    reopen();
}

CoherentTemplatesPopup* CoherentTemplatesPopup::reopen()
{
    // Deletion is deferred to the event loop, so the members can still be read for the next line.
    // Any form still open is a child of this popup and is destroyed along with it.
    close();
    return open(opener_, store_, on_apply_, toast_parent_);
}

// ---- create and edit dialogs --------------------------------------------------------------

TemplateFormDialog* TemplateFormDialog::open_create(QWidget* parent, std::shared_ptr<CoherentTemplates> store,
                                                    std::function<void()> on_done, QWidget* toast_parent)
{
    if (!toast_parent && parent) toast_parent = parent->window();
    // The empty id and null preset are what select creation: the constructor takes its titles and
    // starting values from the missing preset.
    return present(new TemplateFormDialog(parent, std::move(store), {}, nullptr, std::move(on_done), toast_parent));
}

TemplateFormDialog* TemplateFormDialog::open_edit(QWidget* parent, std::shared_ptr<CoherentTemplates> store,
                                                  const std::string& id, std::function<void()> on_done,
                                                  QWidget* toast_parent)
{
    if (!toast_parent && parent) toast_parent = parent->window();
    // Points into the store and is read only while the form is being built. The fields hold their
    // own text afterwards, so later changes to the store do not disturb an open form.
    const CoherentTemplate* preset = store ? store->get_by_id(id) : nullptr;
    // A missing store ends here as well as an unknown id, and on_done is not called.
    if (!preset) {
        toast(toast_parent, "[X] Template not found", "error");
        return nullptr;
    }
    return present(new TemplateFormDialog(parent, std::move(store), id, preset, std::move(on_done), toast_parent));
}

TemplateFormDialog::TemplateFormDialog(QWidget* parent, std::shared_ptr<CoherentTemplates> store, std::string id,
                                       const CoherentTemplate* preset, std::function<void()> on_done,
                                       QWidget* toast_parent)
    : QDialog(parent), store_(std::move(store)), id_(std::move(id)), on_done_(std::move(on_done)),
      toast_parent_(toast_parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    resize(450, 480);
    const bool edit = preset != nullptr;
    setObjectName(edit ? "template_edit_dialog" : "template_create_dialog");
    // Gives the preset's text for a key, or the fallback when creating or when the preset lacks
    // that key. A new form thus starts with system WIN, profile A and 365 days.
    const auto value = [preset](const char* key, const char* fallback) {
        return app::qs(preset ? template_text(*preset, key).value_or(fallback) : std::string(fallback));
    };
    const QString name = value("name", "");
    setWindowTitle(edit ? "✏️ Edit Template" : "+ New Template");

    auto* outer = new QVBoxLayout(this);
    auto* heading = new QLabel(edit ? "✏️ Edit: " + name : "+ Create New Template", this);
    heading->setFont(bold_font(16));
    outer->addWidget(heading);

    auto* grid = new QGridLayout();
    // Each label is placed at the current row and its field at row++, so the pair shares a row and
    // the counter moves on only after the field. A new pair must keep that order.
    int row = 0;
    const auto add_label = [this, grid](const QString& text, int at) {
        grid->addWidget(new QLabel(text, this), at, 0, Qt::AlignLeft | Qt::AlignTop);
    };

    add_label("Name:", row);
    entry_name = new QLineEdit(this);
    entry_name->setObjectName("entry_name");
    entry_name->setFixedWidth(250);
    if (!edit) entry_name->setPlaceholderText("e.g., Dev Accounts");
    entry_name->setText(name);
    grid->addWidget(entry_name, row++, 1);

    add_label("Icon:", row);
    auto* icon_row = new QHBoxLayout();
    entry_icon = new QLineEdit(this);
    entry_icon->setObjectName("entry_icon");
    entry_icon->setFixedWidth(180);
    entry_icon->setText(value("icon", ""));
    btn_pick = plain_button(this, " Pick", "neutral", [this] { pick_icon(); }, 60);
    btn_pick->setObjectName("btn_pick");
    icon_row->addWidget(entry_icon);
    icon_row->addWidget(btn_pick);
    icon_row->addStretch(1);
    grid->addLayout(icon_row, row++, 1);

    add_label("Description:", row);
    txt_description = new QPlainTextEdit(this);
    txt_description->setObjectName("txt_description");
    txt_description->setFixedSize(250, 80);
    // Tab would otherwise insert a tab character here and hold keyboard users in the field.
    txt_description->setTabChangesFocus(true);
    txt_description->setPlainText(value("description", ""));
    grid->addWidget(txt_description, row++, 1);

    add_label("System:", row);
    combo_system = new QComboBox(this);
    combo_system->setObjectName("combo_system");
    // A code missing from the list may be typed. NoInsert keeps such text out of the menu, and
    // SYSTEM_LIST is only read here.
    combo_system->setEditable(true);
    combo_system->setInsertPolicy(QComboBox::NoInsert);
    combo_system->setFixedWidth(250);
    for (const std::string& code : core::SYSTEM_LIST) combo_system->addItem(app::qs(code));
    // In an editable menu this sets the text even when no item matches, so a template whose system
    // has left the list keeps its value.
    combo_system->setCurrentText(value("system", "WIN"));
    grid->addWidget(combo_system, row++, 1);

    add_label("Profile:", row);
    menu_profile = new QComboBox(this);
    menu_profile->setObjectName("menu_profile");
    menu_profile->setFixedWidth(250);
    for (std::string_view letter : TEMPLATE_PROFILE_CHOICES) menu_profile->addItem(app::qs(std::string(letter)));
    // This menu is not editable and would ignore an unknown text, which is why choose() adds it
    // first. Without that, saving would silently replace the preset's own value by the first item.
    choose(menu_profile, value("profile", "A"));
    grid->addWidget(menu_profile, row++, 1);

    add_label("Validity (days):", row);
    menu_validity = new QComboBox(this);
    menu_validity->setObjectName("menu_validity");
    menu_validity->setFixedWidth(250);
    for (std::string_view days : TEMPLATE_VALIDITY_CHOICES) menu_validity->addItem(app::qs(std::string(days)));
    choose(menu_validity, value("validity", "365"));
    grid->addWidget(menu_validity, row++, 1);
    grid->setColumnStretch(2, 1);
    app::label_grid_rows(grid);
    outer->addLayout(grid);
    outer->addStretch(1);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    btn_ok = plain_button(this, edit ? "OK Save" : "OK Create", "success", [this] { submit(); }, 120);
    btn_ok->setObjectName("btn_ok");
    btn_cancel = plain_button(this, "Cancel", "neutral", [this] { close(); }, 100);
    btn_cancel->setObjectName("btn_cancel");
    buttons->addWidget(btn_ok);
    buttons->addWidget(btn_cancel);
    outer->addLayout(buttons);

    // Return in the editable system menu confirms too.
    if (QLineEdit* line = combo_system->lineEdit())
        connect(line, &QLineEdit::returnPressed, this, [this] { submit(); });
    // Return presses the focused button and confirms in a field or menu;
    // what the description leaves of it (it takes Return as a line break)
    // confirms nothing. Escape closes.
    app::use_dialog_keys(this, {.escape = app::EscapeKey::close, .on_return = [this] {
                                    if (focusWidget() != txt_description) submit();
                                }});

    safe_focus_later(entry_name);
}

IconPicker* TemplateFormDialog::pick_icon()
{
    // The picker calls back when an icon is chosen, by which time the form may be closed; the
    // guarded pointer then drops the choice.
    QPointer<QLineEdit> field(entry_icon);
    return IconPicker::show(this, entry_icon->text(), [field](const QString& label) {
        if (field) field->setText(label);
    });
}

void TemplateFormDialog::submit()
{
    // One form can change the store only once, even if a second Return or click arrives before the
    // window is destroyed. Without a store nothing happens and the form stays open.
    if (finished_ || !store_) return;
    // Name, icon and description lose their surrounding blanks, so a name made only of spaces
    // counts as missing below. The three menu texts are taken as they stand.
    const std::string name = core::py_strip(entry_name->text().toStdString());
    const std::string icon = core::py_strip(entry_icon->text().toStdString());
    const std::string description = core::py_strip(txt_description->toPlainText().toStdString());
    const std::string system = combo_system->currentText().toStdString();
    const std::string profile = menu_profile->currentText().toStdString();
    const std::string validity = menu_validity->currentText().toStdString();
    if (name.empty()) {
        toast(toast_parent_, "[X] Name is required", "error");
        return;
    }
    // Set after the name check, so a rejected form can be corrected and sent again, and before the
    // store is touched, so a repeated call cannot add the template twice.
    finished_ = true;
    if (is_edit()) {
        // The template may have been deleted since the form opened. The update then fails with a
        // message, but the form still closes and the list is still refreshed.
        const TemplateChange change = store_->update_template(
            id_, TemplateFields{name, description, system, profile, validity, icon});
        if (change)
            toast_change(toast_parent_, change.saved, app::qs("OK Template '" + name + "' updated!"));
        else toast(toast_parent_, "[X] Template not found", "error");
    } else {
        // All these arguments are text, so the compiler would not notice two swapped ones. The
        // icon comes last here although it is the second field of the form.
        const TemplateAdded added = store_->add_template(name, description, system, profile, validity, icon);
        toast_change(toast_parent_, added.saved, app::qs("OK Template '" + name + "' created!"));
    }
    // Closing only schedules the deletion, so on_done_ can still be called on the next line. For a
    // form opened from the list, that call closes the list and opens a fresh one. Cancel and
    // Escape close without it, as nothing has changed.
    close();
    if (on_done_) on_done_();
}

}  // namespace qf::generators

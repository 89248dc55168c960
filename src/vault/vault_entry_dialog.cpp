/*
 * Builds the entry window, collects what is typed and hands it back as a form map in `result`. The
 * constructor lays out the rows from top to bottom with a shared row counter, then fills them from
 * the record if there is one. The one-time-code secret and the favourite flag have no input field:
 * they live in members that their buttons change. OK copies everything into `result` before the
 * secrets are wiped and the window is accepted, while cancelling or closing wipes them without
 * touching `result`. The code preview uses the secret too, so it is taken down before the secret
 * is overwritten.
 */
#include "vault/vault_entry_dialog.h"

#include "app/accessibility.h"
#include "app/actions.h"
#include "app/dialog_keys.h"
#include "app/log.h"
#include "app/palette.h"
#include "app/prompts.h"
#include "app/secret_widgets.h"
#include "app/text.h"
#include "app/ui_helpers.h"
#include "common/json_wipe.h"
#include "core/secret.h"
#include "vault/tags.h"
#include "vault/tags_widget.h"
#include "vault/totp_manager.h"
#include "vault/totp_setup_dialog.h"
#include "vault/vault_json.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace qf::vault {
namespace {

constexpr const char* kUnit = "vault.dialogs";

QLabel* form_label(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l->setStyleSheet("font: 13pt 'Arial';");
    return l;
}

}  // namespace

// The order of the steps counts: the secret and the flag are read first, the rows built next, and
// the fields filled last because fill_fields() writes to widgets that must already exist.
VaultEntryDialog::VaultEntryDialog(QWidget* parent, const QString& title, const std::optional<Json>& record)
    : QDialog(parent)
{
    setObjectName("vaultEntryDialog");
    setWindowTitle(title.isEmpty() ? app::trq("vault_dialog.entry_title", "Entrée du coffre") : title);
    resize(480, 660);
    setMinimumWidth(480);
    setMaximumWidth(480);
    setModal(false);
    // Changing window flags of a shown dialog hides it (and ends a running
    // exec()), so the window is only raised and focused when it opens.
    QTimer::singleShot(0, this, [this] {
        raise();
        activateWindow();
    });

    // Works on its own copy of the record, an empty map for a new entry, so that this copy can be
    // wiped when the constructor ends without changing the caller's.
    Json rec = record.value_or(Json::object());
    const JsonWiper wipe_rec{rec};
    totp_secret_ = json_text(rec, "totp_secret");
    // Needed before the rows are built, because the favourite button takes its first label from
    // this flag.
    favorite_ = json_flag(rec, "favorite");

    QGridLayout* grid = build_panel();
    int row = 0;
    const int tags_row = build_identity_rows(grid, row, rec, record.has_value());
    build_secret_rows(grid, row);
    build_totp_rows(grid, row);
    build_buttons(grid, row);

    app::label_grid_rows(grid);
    if (tags_widget) {
        // The tags row is named by its label on the field that takes a tag.
        if (auto* label = qobject_cast<QLabel*>(grid->itemAtPosition(tags_row, 0)->widget()))
            app::label_widget(label, tags_widget->input());
    }

    // Tags are not part of this call: build_identity_rows() has already given them to their
    // widget.
    if (record) fill_fields(rec);
    // Without an answer this only sets the status text and the button's label; it returns before
    // the preview, which the next line therefore builds for a record that has a secret.
    apply_totp_answer(std::nullopt);
    if (!totp_secret_.isEmpty()) _build_totp_preview();
    // Typing starts in the first field (not on the favourite button above
    // it, which Space would press).
    entry_service->setFocus(Qt::OtherFocusReason);
    // Return reaches the window only after the focused field has had it (the
    // tag field adds its tag): the window itself does nothing with it, so no
    // button is ever pressed by Return. Escape still cancels.
    app::use_dialog_keys(this, {.press_focused_button = false});
}

// Returns the grid that the build_*_rows() methods fill. As the panel's layout, its parentWidget()
// is the panel, which is how they find the parent for their widgets.
QGridLayout* VaultEntryDialog::build_panel()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(10, 10, 10, 10);
    auto* scroll = new QScrollArea(this);
    // The panel follows the width of the scroll area and only scrolls vertically, which suits a
    // window fixed at 480 wide.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    // The scroll area is no stop of its own.
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* panel = new QFrame(scroll);
    panel->setObjectName("entryPanel");
    panel->setStyleSheet(app::css("#entryPanel { background: @GLASS_COLOR; border-radius: 18px; }"));
    scroll->setWidget(panel);
    outer->addWidget(scroll);
    auto* grid = new QGridLayout(panel);
    grid->setColumnStretch(1, 1);
    return grid;
}

// `row` enters as the next free row and leaves the same way. Starting from 0, the favourite button
// takes row 0, the four text fields rows 1 to 4 and the tags row 5, so 5 is returned and `row`
// ends at 6.
int VaultEntryDialog::build_identity_rows(QGridLayout* grid, int& row, const Json& rec, bool editing)
{
    QWidget* panel = grid->parentWidget();
    btn_favorite = new QPushButton(_fav_label(), panel);
    // 130 by 28, wider when its label needs it.
    btn_favorite->setMinimumWidth(130);
    btn_favorite->setFixedHeight(28);
    btn_favorite->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    btn_favorite->setStyleSheet(
        app::css("QPushButton { background: @LINE; font: 12pt 'Arial'; }"
                 "QPushButton:hover { background: @BG_TERTIARY; }"));
    connect(btn_favorite, &QPushButton::clicked, this, &VaultEntryDialog::_toggle_favorite);
    grid->addWidget(btn_favorite, row++, 1, Qt::AlignRight);

    // The label and its field share one row, so only the second addWidget() moves the counter.
    // `field` is a reference to the member pointer, which is how the new widget reaches the class.
    auto add_field = [&](const QString& label, QLineEdit*& field, int width, const char* name) {
        grid->addWidget(form_label(label, panel), row, 0);
        field = new QLineEdit(panel);
        field->setObjectName(name);
        // Half the given width is the minimum, 135 for 270; the stretch on column 1 gives the
        // field the rest.
        field->setMinimumWidth(width / 2);
        grid->addWidget(field, row++, 1);
    };
    add_field("Service :", entry_service, 270, "entryService");
    add_field("Category :", entry_category, 270, "entryCategory");
    add_field("Site / URL :", entry_site, 270, "entrySite");
    add_field("Identifiant :", entry_username, 270, "entryUsername");

    const int tags_row = row;
    grid->addWidget(form_label("Tags :", panel), row, 0);
    // If the tag widget cannot be built, a plain comma-separated field takes its place and the
    // form stays usable. Exactly one of `tags_widget` and `entry_tag_plain` is then set, and
    // on_ok() chooses by testing them. The counter moves only in the last step, so the fallback
    // uses the same row.
    try {
        tags_widget = new TagsWidget(panel, editing ? normalize_tags(rec) : QStringList{});
        tags_widget->setObjectName("entryTags");
        grid->addWidget(tags_widget, row++, 1);
    } catch (const std::exception& e) {
        app::log_error(kUnit, QString("tags widget: ") + e.what());
        tags_widget = nullptr;
        // Filled here because fill_fields() does not know this field.
        entry_tag_plain = new QLineEdit(json_text(rec, "tag"), panel);
        grid->addWidget(entry_tag_plain, row++, 1);
    }

    return tags_row;
}

void VaultEntryDialog::build_secret_rows(QGridLayout* grid, int& row)
{
    QWidget* panel = grid->parentWidget();
    grid->addWidget(form_label("Mot de passe :", panel), row, 0);
    {
        auto* box = new QWidget(panel);
        auto* h = new QHBoxLayout(box);
        h->setContentsMargins(0, 0, 0, 0);
        entry_password = new QLineEdit(box);
        entry_password->setObjectName("entryPassword");
        entry_password->setMinimumWidth(120);
        // Masked from the start, so a stored password is not readable when the window opens.
        entry_password->setEchoMode(QLineEdit::Password);
        entry_password->setStyleSheet("lineedit-password-character: 42;");
        btn_show_password = new QPushButton("[S]", box);
        btn_show_password->setFixedSize(40, 30);
        app::set_accessible_name(btn_show_password, "a11y.password.show", "Afficher le mot de passe");
        connect(btn_show_password, &QPushButton::clicked, this, [this] {
            // The state before the click. It decides the echo mode, the label and the accessible
            // name together, so the three cannot drift apart: a masked field becomes readable and
            // the button changes from [S] to [H].
            const bool masked = entry_password->echoMode() == QLineEdit::Password;
            if (masked) entry_password->setEchoMode(QLineEdit::Normal);
            else app::mask_field(entry_password);
            btn_show_password->setText(masked ? "[H]" : "[S]");
            if (masked)
                app::set_accessible_name(btn_show_password, "a11y.password.hide", "Masquer le mot de passe");
            else
                app::set_accessible_name(btn_show_password, "a11y.password.show", "Afficher le mot de passe");
        });
        h->addWidget(entry_password, 1);
        h->addWidget(btn_show_password);
        grid->addWidget(box, row++, 1);
    }

    grid->addWidget(form_label("Notes :", panel), row, 0);
    txt_notes = new QPlainTextEdit(panel);
    txt_notes->setObjectName("entryNotes");
    txt_notes->setFixedHeight(70);
    txt_notes->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    txt_notes->setStyleSheet(app::css("background: @DARK_BG; color: @TEXT_MAIN;"));
    grid->addWidget(txt_notes, row++, 1);

    grid->addWidget(form_label("Expires :", panel), row, 0);
    {
        auto* box = new QWidget(panel);
        auto* h = new QHBoxLayout(box);
        h->setContentsMargins(0, 0, 0, 0);
        // Free text: on_ok() trims it and passes it on, and a blank field becomes an empty
        // "expiry_date".
        entry_expiry = new QLineEdit(box);
        entry_expiry->setObjectName("entryExpiry");
        entry_expiry->setFixedWidth(160);
        entry_expiry->setPlaceholderText("YYYY-MM-DD (optional)");
        auto* hint = new QLabel("  Leave blank = no expiry", box);
        hint->setWordWrap(true);
        hint->setStyleSheet(app::css("font: 10pt 'Arial'; color: @BORDER;"));
        h->addWidget(entry_expiry);
        h->addWidget(hint, 1);
        grid->addWidget(box, row++, 1);
    }
}

// The status label and the button get no text here; apply_totp_answer() sets both, so it has to
// run once after the rows are built.
void VaultEntryDialog::build_totp_rows(QGridLayout* grid, int& row)
{
    QWidget* panel = grid->parentWidget();
    auto* sep = new QFrame(panel);
    sep->setFixedHeight(1);
    sep->setStyleSheet(app::css("background: @BG_SECONDARY;"));
    grid->addWidget(sep, row++, 0, 1, 2);

    {
        auto* box = new QWidget(panel);
        auto* h = new QHBoxLayout(box);
        h->setContentsMargins(0, 0, 0, 0);
        auto* header = new QLabel("2FA / TOTP", box);
        header->setStyleSheet(app::css("font: bold 12pt 'Arial'; color: @SKY_400;"));
        lbl_totp_status = new QLabel(box);
        btn_totp = new QPushButton(box);
        btn_totp->setFixedSize(80, 26);
        btn_totp->setStyleSheet(
            app::css("QPushButton { background: @NAVY; font: 11pt 'Arial'; }"
                     "QPushButton:hover { background: @BUTTON_PRIMARY_HOVER; }"));
        connect(btn_totp, &QPushButton::clicked, this, &VaultEntryDialog::_configure_totp);
        h->addWidget(header);
        h->addWidget(lbl_totp_status, 1);
        h->addWidget(btn_totp);
        grid->addWidget(box, row++, 0, 1, 2);
    }
    // A fixed place for the preview. It keeps its grid row while previews are built and removed,
    // so the buttons below it stay where they are.
    totp_area_ = new QWidget(panel);
    totp_area_->setLayout(new QVBoxLayout);
    totp_area_->layout()->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(totp_area_, row++, 0, 1, 2);
}

void VaultEntryDialog::build_buttons(QGridLayout* grid, int& row)
{
    QWidget* panel = grid->parentWidget();
    {
        auto* box = new QWidget(panel);
        auto* h = new QHBoxLayout(box);
        btn_ok = new QPushButton(app::trq("vault_dialog.ok", "OK"), box);
        btn_ok->setStyleSheet(
            app::css("QPushButton { background: @NEON_BLUE; color: @GLASS_COLOR; padding: 4px 16px; }"));
        // Push buttons in a QDialog are auto-default from the start, which would let Return press
        // them.
        btn_ok->setAutoDefault(false);
        btn_cancel = new QPushButton(app::trq("common.cancel", "Annuler"), box);
        btn_cancel->setStyleSheet(app::css("QPushButton { background: @LINE; padding: 4px 16px; }"));
        btn_cancel->setAutoDefault(false);
        h->addWidget(btn_ok);
        h->addWidget(btn_cancel);
        grid->addWidget(box, row++, 0, 1, 2);
        connect(btn_ok, &QPushButton::clicked, this, &VaultEntryDialog::on_ok);
        connect(btn_cancel, &QPushButton::clicked, this, &VaultEntryDialog::_on_cancel);
    }
}

// Looks for "name" before "service" and "notes" before "note", so it accepts both a map from
// entry_form_from_record() and a stored record.
void VaultEntryDialog::fill_fields(const Json& rec)
{
    QString name = json_text(rec, "name");
    if (name.isEmpty()) name = json_text(rec, "service");
    entry_service->setText(name);
    entry_site->setText(json_text(rec, "site"));
    entry_username->setText(json_text(rec, "username"));
    entry_password->setText(json_text(rec, "password"));
    QString notes = json_text(rec, "notes");
    if (notes.isEmpty()) notes = json_text(rec, "note");
    txt_notes->setPlainText(notes);
    entry_category->setText(json_text(rec, "category"));
    entry_expiry->setText(json_text(rec, "expiry_date"));
}

// The child widgets still exist while this body runs, since QWidget's destructor deletes them
// later, so the password field can still be wiped. `result` is wiped as well: whoever needs it
// must have copied it by now.
VaultEntryDialog::~VaultEntryDialog()
{
    _destroy_totp_preview();
    forget_secrets();
    if (result) wipe_json_strings(*result);
}

// Runs after OK or cancel and again from the destructor, so it has to cope with a field and a
// secret that are already empty. Anything still needed must be copied out first.
void VaultEntryDialog::forget_secrets()
{
    app::wipe_field(entry_password);
    core::wipe(totp_secret_);
}

// Returns a copy, which the wipe in the destructor does not reach; wiping it is up to the caller.
// After a cancel it is empty, unless an earlier OK had filled `result`.
std::optional<Json> VaultEntryDialog::wait()
{
    QEventLoop loop;
    // Connected before the window is shown, so an early close is not missed.
    connect(this, &QDialog::finished, &loop, &QEventLoop::quit);
    show();
    raise();
    activateWindow();
    // If the window has already closed, its quit() came before the loop ran and had no effect;
    // exec() would then wait for a signal that has already passed.
    if (isVisible()) loop.exec();
    return result;
}

QString VaultEntryDialog::_fav_label() const { return favorite_ ? "* Favorite" : "  Add to Favorites"; }

// The flag is the only state; the label is always derived from it. It reaches the caller only
// through OK.
void VaultEntryDialog::_toggle_favorite()
{
    favorite_ = !favorite_;
    btn_favorite->setText(_fav_label());
}

// Tells three cases apart: no answer refreshes the labels only, an empty text removes the secret
// and its preview, and any other text replaces the secret and starts a new preview.
void VaultEntryDialog::apply_totp_answer(const std::optional<QString>& answer)
{
    if (answer) {
        // The preview shares the old secret: it goes first.
        if (totp_preview_) _destroy_totp_preview();
        // Overwritten before the assignment, which would otherwise drop the old text without
        // clearing it.
        core::wipe(totp_secret_);
        totp_secret_ = *answer;
    }
    const bool set = !totp_secret_.isEmpty();
    lbl_totp_status->setText(set ? "Configured" : "Not configured");
    lbl_totp_status->setStyleSheet(set ? app::css("color: @TOAST_SUCCESS;") : app::css("color: @SLATE_500;"));
    btn_totp->setText(set ? "Edit" : "Configure");
    if (!answer) return;
    if (set) _build_totp_preview();
    else _destroy_totp_preview();
}

// A cancelled setup leaves the secret and its preview as they were. An exception is logged here
// and goes no further, so the entry window stays open with what was typed.
void VaultEntryDialog::_configure_totp()
{
    try {
        const auto answer = show_totp_setup_dialog(this, totp_secret_);
        if (answer) apply_totp_answer(answer);
    } catch (const std::exception& e) {
        app::log_error(kUnit, QString("[TOTP] configure dialog error: ") + e.what());
    }
}

// Removes an existing preview first, so there is at most one. The preview is an extra: if it
// fails, that is logged at debug level and the secret can still be edited and saved.
void VaultEntryDialog::_build_totp_preview()
{
    try {
        _destroy_totp_preview();
        totp_preview_ = std::make_unique<TOTPWidget>(totp_area_, totp_secret_);
        totp_preview_->start();
        // The preview may be built while the window is already visible, after showEvent() has done
        // its pass, so buttons it brings along are disarmed here.
        disarm_default_buttons();
    } catch (const std::exception& e) {
        app::log_debug(kUnit, QString("[TOTP] preview error: ") + e.what());
    }
}

// Does nothing without a preview, so callers need no test of their own. One close can come through
// here several times: from closeEvent(), reject() and the destructor.
void VaultEntryDialog::_destroy_totp_preview()
{
    if (totp_preview_) {
        totp_preview_->destroy();
        totp_preview_.reset();
    }
}

// The whole body runs inside run_action(), so `return` leaves the lambda only. The work goes in
// stages: read the tags, check, build the map, then publish it and close.
void VaultEntryDialog::on_ok()
{
    app::run_action({.tag = "vault.dialog", .unit = kUnit, .text = app::FailureText::text}, [&] {
        const QString name = entry_service->text().trimmed();
        const QString site = entry_site->text().trimmed();
        QString tag;
        QStringList tags;
        try {
            if (tags_widget) {
                tags = tags_widget->get_tags();
                // The same tags in two shapes: "work" and "mail" give the text "work, mail" and a
                // list of two.
                tag = tags.join(", ");
            } else if (entry_tag_plain) {
                tag = entry_tag_plain->text().trimmed();
                // Here "tag" keeps the text as typed while the list drops empty pieces:
                // "work,,mail" gives two tags.
                for (const QString& piece : tag.split(',')) {
                    if (!piece.trimmed().isEmpty()) tags << piece.trimmed();
                }
            }
        } catch (...) {
            // Both shapes are cleared together so they cannot disagree. The entry is then returned
            // without tags rather than not at all.
            tag.clear();
            tags.clear();
        }
        // Either one is enough here, whereas check_and_clean_entry_form() insists on a name. After
        // the warning the window stays open with its fields and secrets intact.
        if (name.isEmpty() && site.isEmpty()) {
            app::prompts().show_warning(this, app::trq("common.warning", "Attention"),
                                        app::tr_lang("vault_dialog.name_or_site", "Au minimum, renseigne nom ou site.",
                                                     "Enter at least a name or a site."));
            return;
        }
        // Built apart from `result`, so an exception on the way leaves the earlier value in place.
        // Room for 12 covers the 11 keys written below; raise it if keys are added.
        Json out = Json::object();
        make_member_room(out, 12);
        out["name"] = name.toStdString();
        out["site"] = site.toStdString();
        out["username"] = entry_username->text().trimmed().toStdString();
        // trimmed() yields a separate QString, which forget_secrets() does not know about, so it
        // is wiped here as soon as it is converted.
        QString typed = entry_password->text().trimmed();
        out["password"] = core::secret_utf8(typed);
        core::wipe(typed);
        out["notes"] = txt_notes->toPlainText().trimmed().toStdString();
        out["category"] = entry_category->text().trimmed().toStdString();
        out["tag"] = tag.toStdString();
        Json list = Json::array();
        for (const QString& t : tags) list.push_back(t.toStdString());
        out["tags"] = std::move(list);
        out["expiry_date"] = entry_expiry->text().trimmed().toStdString();
        out["totp_secret"] = core::secret_utf8(totp_secret_);
        out["favorite"] = favorite_;
        // The order from here on is fixed: the preview goes before the secret it uses, an older
        // result is wiped before it is replaced, the secrets are cleared only after `out` holds
        // them, and accept() comes last because it emits finished(), on which wait() returns
        // `result`.
        _destroy_totp_preview();
        if (result) wipe_json_strings(*result);
        result = std::move(out);
        forget_secrets();
        accept();
    });
}

void VaultEntryDialog::_on_cancel() { reject(); }

// Escape, the Cancel button and closing the window all end here. The clean-up comes before the
// base call, which emits finished() and so lets wait() return.
void VaultEntryDialog::reject()
{
    _destroy_totp_preview();
    forget_secrets();
    QDialog::reject();
}

void VaultEntryDialog::closeEvent(QCloseEvent* event)
{
    _destroy_totp_preview();
    // For a visible dialog the base class calls reject(), which wipes the secrets; that is why
    // only the preview is handled here.
    QDialog::closeEvent(event);
}

void VaultEntryDialog::disarm_default_buttons()
{
    // The search is recursive, so it also reaches buttons inside the tag widget and the preview,
    // not just those made by this class.
    for (QPushButton* b : findChildren<QPushButton*>()) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
}

void VaultEntryDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Repeated at every show, so buttons added since the constructor ran are covered before the
    // user can press Return.
    disarm_default_buttons();
}

}  // namespace qf::vault

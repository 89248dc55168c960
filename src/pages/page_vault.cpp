// The vault page's frame: state, header, toolbars, search row, table and
// detail card, the profile switch, the read-only switch, the status light
// and the view switch.
#include "pages/page_vault.h"

#include "app/accessibility.h"
#include "app/actions.h"
#include "app/colour_glyph_delegate.h"
#include "app/flow_layout.h"
#include "app/log.h"
#include "app/page_host.h"
#include "app/palette.h"
#include "app/prompts.h"
#include "app/text.h"
#include "app/ui_helpers.h"
#include "app/ui_kit.h"
#include "core/clock.h"
#include "core/i18n.h"
#include "core/paths.h"
#include "core/settings_core.h"
#include "core/settings_keys.h"
#include "core/settings_manager.h"
#include "pages/page_vault_table_model.h"
#include "sealcask/sealcask.h"
#include "vault/totp_manager.h"
#include "vault/vault_document.h"
#include "vault/vault_json.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <utility>

namespace qf::pages {
namespace {

constexpr const char* kUnit = "pages.page_vault";

// The page's filled buttons: white text, radius 6, a grey look while disabled.
QPushButton* make_button(QWidget* parent, const QString& text, const char* bg, const char* hover, int width,
                         int height = 32, const QString& extra = {})
{
    app::ButtonLook look;
    look.fill = bg;
    look.hover = hover;
    look.padding = "0 6px";
    look.extra = extra;
    look.disabled_fill = app::palette::LINE;
    look.disabled_text = app::palette::GRAY_500;
    return app::styled_button(parent, text, look, width, height);
}

// What holds the detail card in the page: the scroll area around it.
QWidget* detail_holder(QWidget* card)
{
    for (QWidget* w = card; w; w = w->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(w)) return area;
    return card;
}

}  // namespace

app::Action PageVault::user_action(std::string_view tag)
{
    return {.tag = tag,
            .unit = kUnit,
            .report = app::report_error_box(
                app::tr_lang("common.error", "Erreur", "Error"),
                app::tr_lang("vault.error.operation_failed", "L'opération a échoué : ", "The operation failed: "))};
}

PageVault::PageVault(QWidget* content_area, app::PageHost* host) : app::Page(content_area, host)
{
    // 1. The frame itself.
    setObjectName("pageVault");
    setStyleSheet("#pageVault { background: transparent; }");

    // 2. State: the session starts locked with an empty document; its
    // action log records through the main window.
    session_.set_history_recorder([this](const QString& origin, const QString& password, const QString& details,
                                         const QString& tag) {
        host_->add_history_entry(app::utf8(origin), app::utf8(password), app::utf8(details), app::utf8(tag));
    });
    last_activity = core::Clock::now_seconds();
    Json settings = Json::object();
    try {
        settings = host_->settings_manager().as_dict();
        if (!settings.is_object()) settings = Json::object();
    } catch (...) {
        settings = Json::object();
    }

    // 3. Profile.
    QString wanted = vault::json_text(settings, core::setting::VAULT_DEFAULT_PROFILE);
    if (wanted.isEmpty())
        wanted = QString::fromStdString(core::setting_str(core::setting::VAULT_DEFAULT_PROFILE));
    session_.set_profile(wanted);

    // 4. Auto-lock delay.
    constexpr std::string_view minutes_key = core::setting::VAULT_AUTO_LOCK_MINUTES;
    set_auto_lock_delay(settings.contains(minutes_key) ? settings[minutes_key] : core::setting_or_default(minutes_key));

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(10, 10, 10, 10);
    root->setSpacing(8);
    build_header(root);
    build_toolbars(root);
    build_search_row(root);
    build_main_area(root);

    search_timer = new QTimer(this);
    search_timer->setSingleShot(true);
    search_timer->setInterval(150);
    connect(search_timer, &QTimer::timeout, this,
            [this] { app::run_action(this, user_action("vault.search"), [this] { refresh_table(); }); });
    // A search left waiting for the index of a long list runs once it is in.
    connect(
        &session_, &vault::VaultSession::search_index_ready, this,
        [this] {
            if (!std::exchange(search_waits_for_index, false)) return;
            app::run_action(this, user_action("vault.search"), [this] { refresh_table(); });
        },
        Qt::QueuedConnection);

    // Whatever opens, locks or changes the open vault (an unlock, an entry
    // added, edited or removed, an import, a restore from a file or from the
    // backups page, a master-password change), the table and the detail
    // pane follow it; while the vault is taken off the screen (panic) a
    // change is not drawn.
    connect(&session_, &vault::VaultSession::opened, this, [this] {
        vault_hidden = false;
        app::run_action(this, user_action("vault.follow_document"), [this] { follow_document(); });
    });
    connect(&session_, &vault::VaultSession::changed, this, [this] {
        if (vault_hidden) return;
        app::run_action(this, user_action("vault.follow_document"), [this] { follow_document(); });
    });
    connect(&session_, &vault::VaultSession::locked, this, [this] {
        vault_hidden = false;
        app::run_action(this, user_action("vault.follow_lock"), [this] { follow_lock(); });
    });

    name_parts();

    auto_lock_timer = new QTimer(this);
    auto_lock_timer->setObjectName("vaultAutoLockTimer");
    auto_lock_timer->setInterval(1000);
    connect(auto_lock_timer, &QTimer::timeout, this, [this] { _auto_lock_check(); });
    auto_lock_timer->start();

    // 11. Status light; 12. tooltips.
    update_led();
    app::add_tooltip(btn_unlock, app::trq("vault.tooltip.unlock", "Unlock vault with your master password"));
    app::add_tooltip(btn_add, app::trq("vault.tooltip.add", "Add a new entry to the vault"));
    app::add_tooltip(btn_edit, app::trq("vault.tooltip.edit", "Edit the selected entry"));
    app::add_tooltip(btn_delete, app::trq("vault.tooltip.delete", "Delete selected entry (irreversible)"));
    app::add_tooltip(btn_import, app::trq("vault.tooltip.import", "Import entries from a file"));
    app::add_tooltip(btn_audit, app::trq("vault.tooltip.audit", "Analyze security of all entries"));
    new app::SimpleTooltip(btn_toggle, "Affiche 5 secondes puis remasque automatiquement.");
    update_detail(nullptr);
}

PageVault::~PageVault()
{
    if (detail_totp) detail_totp->stop();
    master_password.reset();
}

void PageVault::build_header(QVBoxLayout* root)
{
    auto* header = new QFrame(this);
    header->setObjectName("vaultHeader");
    header->setStyleSheet(app::css("#vaultHeader { background: @GLASS_COLOR; border-radius: 18px; }"));
    auto* h = new QHBoxLayout(header);
    h->setContentsMargins(16, 10, 16, 10);
    auto* left = new QVBoxLayout();
    title_label = new QLabel(
        app::trq("vault.header_title", "Coffre-fort (Tolvane) – {profile}", {{"profile", profile.toStdString()}}),
        header);
    title_label->setObjectName("vaultTitle");
    title_label->setStyleSheet(app::css("font: bold 22pt 'Arial'; color: @TEXT_MAIN;"));
    auto* subtitle =
        new QLabel(app::trq("vault.header_subtitle", "AES-256-GCM Encryption • Argon2id KDF • Multi-Profile"), header);
    subtitle->setStyleSheet(app::css("font: 11pt 'Arial'; color: @TEXT_MUTED;"));
    left->addWidget(title_label);
    left->addWidget(subtitle);

    // 8. Status row.
    auto* status = new QHBoxLayout();
    led_label = new QLabel("*", header);
    led_label->setStyleSheet(app::css("font: bold 16pt 'Arial'; color: @ACCENT_ERROR;"));
    led_text = new QLabel(app::trq("vault.locked_label", "Verrouillé"), header);
    led_text->setStyleSheet(app::css("font: 11pt 'Arial'; color: @TEXT_MAIN;"));
    read_only_switch = new QCheckBox(app::trq("vault.readonly_label", "Lecture seule"), header);
    read_only_switch->setStyleSheet(app::check_box_sheet(app::palette::TEXT_MAIN));
    connect(read_only_switch, &QCheckBox::toggled, this, [this](bool on) {
        app::run_action(this, user_action("vault.operation"), [&] { on_toggle_read_only(on); });
    });
    status->addWidget(led_label);
    status->addWidget(led_text);
    status->addSpacing(12);
    status->addWidget(read_only_switch);
    status->addStretch(1);
    left->addLayout(status);
    h->addLayout(left, 1);

    auto* right = new QVBoxLayout();
    auto* plabel = new QLabel(app::trq("vault.profile_label", "Profil du coffre :"), header);
    plabel->setStyleSheet(app::css("font: 12pt 'Arial'; color: @TEXT_MAIN;"));
    right->addWidget(plabel);
    auto* seg = new QHBoxLayout();
    seg->setSpacing(0);
    QList<app::ChoiceButton*> choices;
    for (const QString& value : {QString("PRO"), QString("PERSO"), QString("LAB")}) {
        auto* b = new app::ChoiceButton(value, header);
        choices << b;
        b->setCheckable(true);
        b->setChecked(value == profile);
        b->setFixedHeight(30);
        b->setStyleSheet(
            app::css("QPushButton { background: @BG_SECONDARY; color: @TEXT_MAIN; padding: 0 12px; }"
                     "QPushButton:checked { background: @BUTTON_PRIMARY_HOVER; }"));
        connect(b, &QPushButton::clicked, this, [this, value] {
            app::run_action(this, user_action("vault.operation"), [&] { on_profile_change(value); });
        });
        profile_selector[value] = b;
        seg->addWidget(b);
    }
    // One profile at a time: a single choice, read as radio buttons.
    app::exclusive_choice(header, choices);
    for (app::ChoiceButton* b : choices) b->setAccessibleDescription(app::name_from_label(plabel->text()));
    right->addLayout(seg);
    h->addLayout(right);
    root->addWidget(header);
}

void PageVault::build_toolbars(QVBoxLayout* root)
{
    // Each toolbar row wraps when the window is too narrow for it.
    auto* row1 = new app::FlowLayout(nullptr, 8);
    btn_panic = make_button(this, "!! PANIC !!", app::palette::BUTTON_DANGER_HOVER, app::palette::RED_800, 95, 32,
                            app::css("font: bold 11pt 'Arial'; border: 2px solid @RED_300;"));
    btn_unlock = make_button(this, app::trq("vault.btn_unlock", "Déverrouiller"), app::palette::ACCENT_PRIMARY,
                             app::palette::BUTTON_PRIMARY_HOVER, 110);
    btn_lock = make_button(this, app::trq("vault.btn_lock", "Verrouiller"), app::palette::BORDER,
                           app::palette::BG_TERTIARY, 110);
    btn_lock->setEnabled(false);
    btn_add = make_button(this, app::trq("vault.btn_add", "Ajouter"), app::palette::ACCENT_SUCCESS,
                          app::palette::BUTTON_SUCCESS_HOVER, 110);
    btn_import_wizard = make_button(this, app::trq("vault.btn_import_wizard", "Import Wizard"),
                                    app::palette::VIOLET_600, app::palette::VIOLET_700, 110);
    btn_export_csv = make_button(this, app::trq("vault.btn_export_csv", "Export CSV"), app::palette::CYAN_700,
                                 app::palette::CYAN_800, 110);
    // In the toolbar's own font, bold.
    btn_hibp_scan = make_button(this, "Breach Scan", app::palette::BTN_DANGER_HOVER, app::palette::RED_800, 110, 32,
                                "font-weight: bold;");
    btn_pdf_report = make_button(this, "PDF Report", app::palette::VIOLET_800, app::palette::VIOLET_700, 110);
    for (QPushButton* b : {btn_panic, btn_unlock, btn_lock, btn_add, btn_import_wizard, btn_export_csv, btn_hibp_scan,
                           btn_pdf_report})
        row1->addWidget(b);
    auto* row2 = new app::FlowLayout(nullptr, 8);
    btn_restore = make_button(this, app::trq("vault.btn_restore", "Restaurer backup"), app::palette::ROSE_600,
                              app::palette::ROSE_700, 110);
    btn_import = make_button(this, app::trq("vault.btn_import_merge", "Import / Fusion"), app::palette::ACCENT_INFO,
                             app::palette::CYAN_600, 110);
    btn_export = make_button(this, app::trq("vault.btn_export", "Export coffre"), app::palette::SKY_600,
                             app::palette::SKY_700, 110);
    btn_change_mpw = make_button(this, app::trq("vault.btn_change_master", "Changer MDP maître"),
                                 app::palette::INDIGO_600, app::palette::INDIGO_700, 110);
    for (QPushButton* b : {btn_restore, btn_import, btn_export, btn_change_mpw}) row2->addWidget(b);
    toolbar_rows = {row1, row2};
    root->addLayout(row1);
    root->addLayout(row2);

    connect(btn_unlock, &QPushButton::clicked, this,
            [this] { app::run_action(this, user_action("vault.unlock"), [this] { ensure_unlocked(); }); });
    connect(btn_lock, &QPushButton::clicked, this,
            [this] { app::run_action(this, user_action("vault.lock"), [this] { lock_vault(); }); });
    connect(btn_add, &QPushButton::clicked, this,
            [this] { app::run_action(this, user_action("vault.operation"), [this] { add_entry(); }); });
    connect(btn_hibp_scan, &QPushButton::clicked, this, [this] { scan_vault_hibp(); });
    // Each vault operation's own file (page_vault_<topic>.cpp) is connected
    // to its button here.
    connect(btn_panic, &QPushButton::clicked, this,
            [this] { app::run_action(this, user_action("vault.panic_mode"), [this] { panic_mode(); }); });
    connect(btn_pdf_report, &QPushButton::clicked, this, [this] { _export_pdf_report(); });
    connect(btn_import_wizard, &QPushButton::clicked, this,
            [this] { app::run_action(this, user_action("vault.import_wizard"), [this] { open_import_wizard(); }); });
    connect(btn_import, &QPushButton::clicked, this,
            [this] { app::run_action(this, user_action("vault.import_fuse"), [this] { import_fuse_vault_gui(); }); });
    // Vault file operations (page_vault_backup.cpp, page_vault_export.cpp,
    // page_vault_master.cpp).
    connect(btn_restore, &QPushButton::clicked, this,
            [this] { app::run_action(this, user_action("vault.restore"), [this] { restore_vault_backup_gui(); }); });
    connect(btn_export, &QPushButton::clicked, this,
            [this] { app::run_action(this, user_action("export_vault_gui"), [this] { export_vault_gui(); }); });
    connect(btn_export_csv, &QPushButton::clicked, this,
            [this] { app::run_action(this, user_action("export_csv_gui"), [this] { export_csv_gui(); }); });
    connect(btn_change_mpw, &QPushButton::clicked, this, [this] {
        app::run_action(this, user_action("vault.change_master_password"), [this] { change_master_password(); });
    });
}

void PageVault::build_search_row(QVBoxLayout* root)
{
    auto* row = new QHBoxLayout();
    auto* label = new QLabel(app::trq("vault.search", "Recherche :"), this);
    label->setStyleSheet("font: 11pt 'Arial';");
    entry_search = new QLineEdit(this);
    entry_search->setObjectName("vaultSearch");
    // 260 px, narrower when the window is.
    entry_search->setMinimumWidth(120);
    entry_search->setMaximumWidth(260);
    category_filter = new QComboBox(this);
    category_filter->setObjectName("vaultCategoryFilter");
    // 130 px, wider for a long category name; 28 high.
    category_filter->setMinimumWidth(130);
    category_filter->setFixedHeight(28);
    category_filter->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    category_filter->addItem("All");
    // The button part and its arrow are the style's own (a style sheet that
    // draws the button part loses the arrow), as on the other pages' menus.
    category_filter->setStyleSheet(
        app::css("QComboBox { background: @BG_SECONDARY; color: @TEXT_MAIN; padding: 0 8px; }"
                 " QComboBox QAbstractItemView { background: @BG_SECONDARY; color: @TEXT_MAIN;"
                 " selection-background-color: @BG_TERTIARY; }"));
    connect(category_filter, &QComboBox::activated, this,
            [this] { app::run_action(this, user_action("vault.filter"), [this] { refresh_table(); }); });
    btn_favorites = make_button(this, "* Favorites", app::palette::BG_SECONDARY, app::palette::BG_TERTIARY, 90, 28);
    connect(btn_favorites, &QPushButton::clicked, this,
            [this] { app::run_action(this, user_action("vault.filter"), [this] { _toggle_favorites_filter(); }); });
    btn_toggle_view = make_button(this, app::trq("vault.btn_cards_view", "[CARDS] Cards View"),
                                  app::palette::FUCHSIA_500, app::palette::FUCHSIA_600, 120, 28);
    btn_toggle_view->setObjectName("vaultViewToggle");
    connect(btn_toggle_view, &QPushButton::clicked, this,
            [this] { app::run_action(this, user_action("vault.view"), [this] { toggle_view_mode(); }); });
    // Every key release restarts the 150 ms pause before the redraw.
    connect(entry_search, &QLineEdit::textEdited, this, [this] { search_timer->start(); });
    app::label_widget(label, entry_search);
    app::set_accessible_name(category_filter, "a11y.vault.category_filter", "Filtre de catégorie");
    row->addWidget(label);
    row->addWidget(entry_search, 1);
    row->addWidget(category_filter);
    row->addWidget(btn_favorites);
    row->addStretch(1);
    row->addWidget(btn_toggle_view);
    root->addLayout(row);
}

void PageVault::build_main_area(QVBoxLayout* root)
{
    auto* area = new QWidget(this);
    main_grid = new QGridLayout(area);
    main_grid->setContentsMargins(0, 0, 0, 0);
    // Table and detail card share the width 3 to 2 whatever their contents
    // ask for; neither is squeezed below a usable minimum.
    main_grid->setColumnStretch(0, 3);
    main_grid->setColumnStretch(1, 2);
    build_table(area);
    build_detail_card(area);
    root->addWidget(area, 1);
}

// The entry table in its frame, on the left of the main area.
void PageVault::build_table(QWidget* area)
{
    table_frame = new QFrame(area);
    table_frame->setObjectName("vaultTableFrame");
    table_frame->setStyleSheet(
        app::css("#vaultTableFrame { background: @GLASS_COLOR; border: 1px solid @LINE; border-radius: 18px; }"));
    auto* tf = new QVBoxLayout(table_frame);
    tf->setContentsMargins(8, 8, 8, 8);
    tree = new QTableView(table_frame);
    tree->setObjectName("vaultTable");
    app::set_accessible_name(tree, "a11y.vault.entries", "Entrées du coffre");
    table_model = new VaultTableModel(tree);
    app::run_action(this, "vault.operation", [this] {
        tree->setModel(table_model);
        tree->setSelectionBehavior(QAbstractItemView::SelectRows);
        tree->setSelectionMode(QAbstractItemView::SingleSelection);
        tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
        tree->verticalHeader()->hide();
        tree->verticalHeader()->setDefaultSectionSize(26);
        tree->setShowGrid(false);
        // The service icons are colour pictographs: drawn from kept images.
        tree->setItemDelegate(new app::ColourGlyphDelegate(tree));
        tree->setContextMenuPolicy(Qt::CustomContextMenu);
        for (int c = 0; c < 6; ++c) tree->setColumnWidth(c, COLUMN_WIDTHS[c]);
        tree->horizontalHeader()->setStretchLastSection(true);
        tree->horizontalHeader()->setResizeContentsPrecision(0);  // measure the visible rows only
        // The columns share the visible width in the proportions of their
        // widths, so all six stay on screen at any window size.
        tree->viewport()->installEventFilter(this);
        tree->setStyleSheet(
            app::css("QTableView { background: @DARK_BG; color: @TEXT_MAIN; border: none;"
                     " selection-background-color: @GLASS_COLOR; selection-color: @TEXT_MAIN; }"
                     "QHeaderView::section { font: bold 11pt 'Arial'; background: @GLASS_COLOR; color: @TEXT_MAIN; }"));
    }, {}, kUnit);
    connect(tree->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { app::run_action(this, user_action("vault.select"), [this] { on_select_entry(); }); });
    connect(tree, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        app::run_action(this, user_action("vault.menu"), [&] { _show_context_menu(p); });
    });
    tf->addWidget(tree);
    table_frame->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    table_frame->setMinimumWidth(320);
    main_grid->addWidget(table_frame, 0, 0);
}

// The detail card of the selected entry, on the right of the main area: its
// title, lines and password, the button bar, the one-time code, the note and
// the version line, in a scroll area.
void PageVault::build_detail_card(QWidget* area)
{
    detail_card = new QFrame(area);
    detail_card->setObjectName("vaultDetailCard");
    detail_card->setStyleSheet(
        app::css("#vaultDetailCard { background: @GLASS_COLOR; border: 1px solid @LINE; border-radius: 18px; }"));
    auto* dc = new QVBoxLayout(detail_card);
    // (10 px at the sides: on the smallest window the card is as narrow as
    // its longest word, beside a table as wide as its headings.)
    dc->setContentsMargins(10, 12, 10, 12);
    lbl_detail_title = new QLabel(app::trq("vault.right.none_selected", "Aucune entrée sélectionnée"), detail_card);
    lbl_detail_title->setStyleSheet(app::css("font: bold 16pt 'Arial'; color: @TEXT_MAIN;"));
    lbl_detail_title->setWordWrap(true);
    lbl_detail_meta = new QLabel(detail_card);
    lbl_detail_meta->setStyleSheet(app::css("font: 11pt 'Arial'; color: @TEXT_MUTED;"));
    lbl_detail_meta->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Its lines and the password line wrap on a narrow card instead of
    // widening it.
    lbl_detail_meta->setWordWrap(true);
    lbl_password = new QLabel(app::trq("vault.label.password", "Mot de passe : "), detail_card);
    lbl_password->setObjectName("detailPassword");
    lbl_password->setStyleSheet(app::css("font: bold 13pt 'Arial'; color: @TEXT_MAIN;"));
    lbl_password->setTextInteractionFlags(Qt::NoTextInteraction);
    lbl_password->setWordWrap(true);
    dc->addWidget(lbl_detail_title);
    dc->addWidget(lbl_detail_meta);
    dc->addWidget(lbl_password);
    build_detail_buttons(dc);

    totp_area = new QWidget(detail_card);
    auto* ta = new QVBoxLayout(totp_area);
    ta->setContentsMargins(0, 4, 0, 4);
    dc->addWidget(totp_area);
    txt_note = new QPlainTextEdit(detail_card);
    txt_note->setReadOnly(true);
    app::set_accessible_name(txt_note, "a11y.vault.note", "Note de l’entrée");
    // 140 px high, lower when the window is (the buttons above it keep
    // their rows).
    txt_note->setMinimumHeight(60);
    txt_note->setMaximumHeight(140);
    // The main window's clipboard notice does not cover it.
    txt_note->setProperty(app::KEEP_UNCOVERED, true);
    txt_note->setStyleSheet(app::css("background: @DARK_BG; border-radius: 12px; color: @TEXT_MAIN;"));
    dc->addWidget(txt_note);
    dc->addStretch(1);
    lbl_crypto_info = new QLabel(QString("Quillforge V%1 • AES-256-GCM • PBKDF2-%2k")
                                     .arg(sealcask::VAULT_FILE_VERSION)
                                     .arg(static_cast<int>(sealcask::PBKDF2_ITERATIONS_V14 / 1000)),
                                 detail_card);
    lbl_crypto_info->setStyleSheet(app::css("font: 10pt 'Arial'; color: @GRAY_500;"));
    // Right-aligned across the card; it never widens the card (on a narrow
    // card it takes two lines).
    lbl_crypto_info->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lbl_crypto_info->setWordWrap(true);
    lbl_crypto_info->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    dc->addWidget(lbl_crypto_info);
    // A window too short for the card's rows scrolls the card up and down
    // (never sideways) instead of drawing its buttons over the note box.
    auto* detail_scroll = new QScrollArea(area);
    detail_scroll->setObjectName("vaultDetailScroll");
    detail_scroll->setWidgetResizable(true);
    detail_scroll->setFrameShape(QFrame::NoFrame);
    detail_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    detail_scroll->setStyleSheet("QScrollArea#vaultDetailScroll { background: transparent; }");
    detail_scroll->viewport()->setAutoFillBackground(false);
    detail_scroll->setWidget(detail_card);
    detail_scroll->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    detail_scroll->setMinimumWidth(200);
    main_grid->addWidget(detail_scroll, 0, 1);
}

// The detail card's buttons, in a bar that wraps onto a second row when the
// card is narrow.
void PageVault::build_detail_buttons(QVBoxLayout* dc)
{
    auto* bar = new app::FlowLayout(nullptr, 4);
    detail_bar = bar;
    btn_toggle = make_button(detail_card, app::trq("vault.right.btn_show", "Afficher"), app::palette::LINE,
                             app::palette::BTN_NEUTRAL_HOVER, 90);
    btn_copy_pwd = make_button(detail_card, app::trq("vault.right.btn_copy", "Copier"), app::palette::NEON_BLUE,
                               app::palette::ACCENT_INFO, 90);
    btn_edit = make_button(detail_card, app::trq("vault.right.btn_edit", "Modifier"), app::palette::GRAY_600,
                           app::palette::GRAY_500, 80);
    btn_delete = make_button(detail_card, app::trq("vault.right.btn_delete", "Supprimer"), app::palette::BTN_DANGER,
                             app::palette::BTN_DANGER_HOVER, 90);
    btn_autorotate =
        make_button(detail_card, "🔄", app::palette::ACCENT_PRIMARY, app::palette::BUTTON_PRIMARY_HOVER, 40);
    app::set_accessible_name(btn_autorotate, "a11y.vault.rotation", "Rappel de rotation");
    btn_audit = make_button(detail_card, app::trq("vault.right.btn_audit", "Security Audit"), app::palette::ORANGE_500,
                            app::palette::ORANGE_600, 120);
    btn_favorite =
        make_button(detail_card, "  Favorite", app::palette::BG_SECONDARY, app::palette::BG_TERTIARY, 90, 32);
    btn_hibp =
        make_button(detail_card, "Check Breach", app::palette::BG_SECONDARY, app::palette::BTN_DANGER_HOVER, 100, 32);
    for (QPushButton* b :
         {btn_toggle, btn_copy_pwd, btn_edit, btn_delete, btn_autorotate, btn_audit, btn_favorite, btn_hibp})
        bar->addWidget(b);
    dc->addLayout(bar);
    connect(btn_toggle, &QPushButton::clicked, this,
            [this] { app::run_action(this, user_action("vault.operation"), [this] { reveal_password_5s(); }); });
    connect(btn_copy_pwd, &QPushButton::clicked, this,
            [this] { app::run_action(this, user_action("vault.operation"), [this] { copy_password(); }); });
    connect(btn_edit, &QPushButton::clicked, this,
            [this] { app::run_action(this, user_action("vault.operation"), [this] { edit_entry(); }); });
    connect(btn_delete, &QPushButton::clicked, this,
            [this] { app::run_action(this, user_action("vault.operation"), [this] { delete_entry(); }); });
    connect(btn_autorotate, &QPushButton::clicked, this,
            [this] { app::run_action(this, user_action("vault.rotation"), [this] { configure_rotation(); }); });
    connect(btn_audit, &QPushButton::clicked, this,
            [this] { app::run_action(this, user_action("vault.operation"), [this] { _audit_smart(); }); });
    connect(btn_favorite, &QPushButton::clicked, this, [this] {
        app::run_action(this, user_action("_toggle_selected_favorite"), [this] { _toggle_selected_favorite(); });
    });
    connect(btn_hibp, &QPushButton::clicked, this, [this] { _check_selected_hibp(); });
}

void PageVault::name_parts()
{
    const std::pair<QObject*, const char*> parts[] = {
        {title_label, "vaultTitle"},          {btn_unlock, "vaultUnlock"},
        {btn_lock, "vaultLock"},
        {btn_add, "vaultAdd"},                {btn_import_wizard, "vaultImportWizard"},
        {btn_export_csv, "vaultExportCsv"},   {btn_hibp_scan, "vaultBreachScan"},
        {btn_pdf_report, "vaultPdfReport"},   {btn_restore, "vaultRestore"},
        {btn_import, "vaultImportMerge"},     {btn_export, "vaultExport"},
        {led_label, "vaultLed"},              {led_text, "vaultLedText"},
        {entry_search, "vaultSearch"},        {category_filter, "vaultCategoryFilter"},
        {btn_favorites, "vaultFavoritesFilter"}, {btn_toggle_view, "vaultViewToggle"},
        {table_frame, "vaultTableFrame"},     {tree, "vaultTable"},
        {detail_card, "vaultDetailCard"},     {lbl_detail_title, "detailTitle"},
        {lbl_detail_meta, "detailMeta"},      {lbl_password, "detailPassword"},
        {btn_toggle, "detailReveal"},         {btn_copy_pwd, "detailCopy"},
        {btn_edit, "detailEdit"},             {btn_delete, "detailDelete"},
        {btn_autorotate, "detailRotation"},   {btn_audit, "detailAudit"},
        {btn_favorite, "detailFavorite"},     {btn_hibp, "detailBreachCheck"},
        {totp_area, "detailTotpArea"},        {txt_note, "detailNote"},
        {lbl_crypto_info, "vaultCryptoInfo"}, {search_timer, "vaultSearchTimer"},
        {detail_bar, "detailBar"},
    };
    for (const auto& [part, name] : parts)
        if (part && part->objectName().isEmpty()) part->setObjectName(name);
    for (QObject* row : toolbar_rows) row->setObjectName("vaultToolbarRow");
    // The read-only switch, the profile choice, PANIC and the master change
    // are found by the text they show.
}

void PageVault::fit_table_columns()
{
    const int available = tree->viewport()->width();
    if (available <= 0) return;
    constexpr int n = 6;
    QHeaderView* header = tree->horizontalHeader();
    // What each heading needs to show whole (the header's own font and
    // margins; no column is narrower than 40), and what the six need side by
    // side.
    std::array<int, n> heading{};
    int headings = 0;
    for (int c = 0; c < n; ++c) {
        heading[c] = std::max(40, header->sectionSizeHint(c));
        headings += heading[c];
    }
    // The table is never narrower than its headings side by side, with room
    // for its scroll bar: on the smallest window the detail card gives way.
    QScrollBar* bar = tree->verticalScrollBar();
    const int chrome = table_frame->width() - available +
                       (bar->isVisible() ? 0 : tree->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, bar));
    table_frame->setMinimumWidth(std::max(320, headings + chrome));

    int total = 0;
    for (int w : COLUMN_WIDTHS) total += w;
    const bool has_rows = table_model->rowCount() > 0;
    // Each column's fair share of the width, in the proportions of the
    // column widths, and what its heading and visible cells need.
    std::array<int, n> share{}, natural{}, width{};
    for (int c = 0; c < n; ++c) {
        share[c] = COLUMN_WIDTHS[c] * available / total;
        natural[c] = has_rows ? std::max(heading[c], static_cast<QAbstractItemView*>(tree)->sizeHintForColumn(c)) + 8
                              : std::max(share[c], heading[c]);
        width[c] = std::max(heading[c], std::min(share[c], natural[c]));
    }
    // Headings wider than their shares take the width from the columns
    // that have more than their own heading needs, the widest spare first.
    int over = -available;
    for (int c = 0; c < n; ++c) over += width[c];
    while (over > 0) {
        int spare_most = 0, from = -1;
        for (int c = 0; c < n; ++c)
            if (width[c] - heading[c] > spare_most) spare_most = width[c] - heading[c], from = c;
        if (from < 0) break;  // (narrower than the headings: the frame's minimum is not applied yet)
        const int take = std::min(over, std::max(1, spare_most / 2));
        width[from] -= take;
        over -= take;
    }
    // The service names are what the table is read by: their column takes
    // the width they need from the others' shares first, leaving each of
    // those the width of its heading.
    for (int c = n - 1; c > 0 && width[0] < natural[0]; --c) {
        const int give = std::min(std::max(0, width[c] - heading[c]), natural[0] - width[0]);
        width[c] -= give;
        width[0] += give;
    }
    // What narrow columns leave goes first to the service names, then to
    // the other columns whose texts are cut, in proportion.
    int left = available;
    for (int c = 0; c < n; ++c) left -= width[c];
    if (left > 0 && width[0] < natural[0]) {
        const int give = std::min(left, natural[0] - width[0]);
        width[0] += give;
        left -= give;
    }
    int deficit = 0;
    for (int c = 0; c < n; ++c) deficit += std::max(0, natural[c] - width[c]);
    if (left > 0 && deficit > 0) {
        const int pool = std::min(left, deficit);
        for (int c = 0; c < n; ++c) width[c] += std::max(0, natural[c] - width[c]) * pool / deficit;
    }
    for (int c = 0; c < n - 1; ++c) tree->setColumnWidth(c, width[c]);
    // The last column stretches over what remains.
    int used = 0;
    for (int c = 0; c < n - 1; ++c) used += width[c];
    tree->setColumnWidth(n - 1, std::max(heading[n - 1], available - used));
}

bool PageVault::eventFilter(QObject* watched, QEvent* event)
{
    if (tree && watched == tree->viewport() && event->type() == QEvent::Resize)
        app::run_action(this, "vault.operation", [this] { fit_table_columns(); }, {}, kUnit);
    return app::Page::eventFilter(watched, event);
}

void PageVault::on_profile_change(const QString& value)
{
    _touch_activity();
    session_.set_profile(value);
    app::run_action(this, "vault.operation", [this] {
        core::core_settings()[core::setting::VAULT_DEFAULT_PROFILE] = profile.toStdString();
        core::save_settings(core::core_settings());
    }, {}, kUnit);
    title_label->setText(
        app::trq("vault.header_title", "Coffre-fort (Tolvane) – {profile}", {{"profile", profile.toStdString()}}));
    for (auto& [name, button] : profile_selector) button->setChecked(name == profile);
    drop_vault_state();
    _log_vault_action("switch_profile", {}, "to=" + profile);
}

void PageVault::drop_vault_state() { session_.lock(); }

void PageVault::follow_lock()
{
    // The details windows of cards mode show a record of the vault: they
    // close with it (and wipe their copy).
    for (QDialog* popup : window()->findChildren<QDialog*>("entry_popup")) popup->close();
    btn_unlock->setEnabled(true);
    btn_lock->setEnabled(false);
    _iid_map.clear();
    table_model->clear();
    update_detail(nullptr);
    update_led();
    if (view_mode == "cards") leave_cards_view();
}

void PageVault::on_toggle_read_only(bool on)
{
    read_only = on;
    update_led();
    if (on) {
        app::prompts().show_info(this, app::trq("vault.readonly_warning", "Mode lecture seule"),
                                 app::trq("vault.readonly_info",
                                          "Le coffre est maintenant en mode LECTURE SEULE.\n\n"
                                          "Tu peux consulter les entrées, copier les mots de passe,\n"
                                          "mais aucune modification ne sera autorisée tant que ce mode est actif."));
    }
}

void PageVault::update_led()
{
    QString colour = app::palette::ACCENT_ERROR;
    QString text = app::trq("vault.locked_label", "Verrouillé");
    if (unlocked && read_only) {
        colour = app::palette::AMBER_400;
        text = app::trq("vault.readonly_label", "Lecture seule");
    } else if (unlocked) {
        colour = app::palette::TOAST_SUCCESS;
        text = app::trq("vault.status.unlocked", "Déverrouillé");
    }
    led_label->setStyleSheet(QString("font: bold 16pt 'Arial'; color: %1;").arg(colour));
    led_text->setText(text);
}

void PageVault::toggle_view_mode()
{
    if (!unlocked) {
        app::toast(this, app::trq("vault.unlock_first", "Unlock vault first"), "warning");
        return;
    }
    if (view_mode == "table") {
        if (cards_view) {
            cards_view->hide();
            cards_view->deleteLater();
            cards_view = nullptr;
        }
        tree->hide();
        detail_card->hide();
        detail_holder(detail_card)->hide();
        main_grid->removeWidget(table_frame);
        main_grid->addWidget(table_frame, 0, 0, 1, 2);
        view_mode = "cards";
        btn_toggle_view->setText(app::trq("vault.btn_table_view", " Table View"));
        build_cards_view();
    } else {
        leave_cards_view();
        refresh_table();
    }
}

void PageVault::leave_cards_view()
{
    if (cards_view) {
        cards_view->hide();
        cards_view->deleteLater();
        cards_view = nullptr;
    }
    main_grid->removeWidget(table_frame);
    main_grid->addWidget(table_frame, 0, 0);
    tree->show();
    detail_card->show();
    detail_holder(detail_card)->show();
    view_mode = "table";
    btn_toggle_view->setText(app::trq("vault.btn_cards_view", "[CARDS] Cards View"));
}

}  // namespace qf::pages

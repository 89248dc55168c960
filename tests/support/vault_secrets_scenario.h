// A vault of known secrets opened, used and locked through the vault page,
// then this process's memory searched for them (support/memory_scan.h).
// Shared by the test that holds a lock to leaving no copy and by the
// benchmark that gives the count in the release build.
//
// The use covers every place a password or a one-time-code secret is read
// out of a record: the table, the detail pane with its live code, a reveal
// and a shown password, a copy, the entry dialog (a new entry whose password
// is typed key by key, shown and hidden again; an edit opened on a record,
// its password shown, then cancelled), the cards view and a card's details
// window with its password shown. The secrets reach the process only
// through the vault file (written from masked texts) and the keys typed.
#pragma once

#include "common/json_text.h"
#include "components/vault_card.h"
#include "components/vault_cards_view.h"
#include "core/atomic_file.h"
#include "core/paths.h"
#include "pages/page_vault.h"
#include "sealcask/sealcask.h"
#include "support/fake_page_host.h"
#include "support/memory_scan.h"
#include "support/scripted_prompts.h"
#include "vault/vault_entry_dialog.h"

#include <openssl/crypto.h>

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <string>
#include <vector>

namespace qf::testing::secrets {

// Short ones fit in a string's own buffer; two need escaping in the file's
// JSON; one has characters outside ASCII.
inline constexpr MaskedText kMaster = "Mq!7-master-Vx93kz-Pw";
inline constexpr MaskedText kPasswords[] = {
    "Hk7#pQ2mZ1",          "vR9!tLw4Xq",           "Bn3$kYe8Uo",          "Fp6^sDj2Wc",
    "Gz1&mTq7Lr4e",        "Jw8*hNv3Kx9",          "Qd5(rPb6Ys0",         "Tc2)yHf9Ma",
    "Lx4_wEg1Rb7Zn0Kq",    "Nv7+uCk3Sd8Pa2Jm",     "Xs9=iBt5Gh1Ow6Ef",    "Yr3-oVz8Dk2Il5Cu",
    "Ma6~pXe4Fj7Qn1Tb9Lw", "Ub1!aZq6Hc3Mr8Gv5Sy", "Wf8@kLs2Ox5Pt9Ie4Dh", "Zc5#jRm7Bu1Ea3Yn6Qk",
    "Eq2\"dTw9Kl4Xo7Hs",    "Rg4\\vNc1Zp8Ub5Jy",    "Pt7%sMh3Wa6Cv2Lf8Xe0Bq4Nk", "Ok9&gYd5Rx2Fj7Tm1Hu6Sz3Ea",
    "Çé9kLm§Pq2-ñWz4ü",    "Ia1^cQu6Lv3Gb8Rs",
};
inline constexpr std::size_t kEntries = std::size(kPasswords);
// Typed into the entry dialog, key by key.
inline constexpr MaskedText kTyped = "Typed7Dlg9vQm2Lk8Wz";
// One-time-code secrets (Base32) of the first three entries.
inline constexpr MaskedText kTotp[] = {"JBSWY3DPEHPK3PXPKQ7A", "GEZDGNBVGY3TQOJQGEZA", "MFRGGZDFMZTWQ2LKNNWG"};

inline void append_json_string(std::string& out, const MaskedText& text)
{
    out.push_back('"');
    for (std::size_t i = 0; i < text.size; ++i) {
        const char c = static_cast<char>(text.at(i));
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
}

// The vault document's text, written straight into one buffer that never
// moves (no copy of a secret is left on the way).
inline std::string document_text()
{
    std::string out;
    out.reserve(64 * 1024);
    out += "{\"version\": 1, \"entries\": [";
    for (std::size_t i = 0; i < kEntries; ++i) {
        char head[512];
        std::snprintf(head, sizeof head,
                      "%s{\"id\": \"id-%02zu\", \"service\": \"Service %02zu\", \"category\": \"%s\", "
                      "\"username\": \"user%02zu@example.org\", \"site\": \"https://s%02zu.example.org\", "
                      "\"password\": ",
                      i == 0 ? "" : ", ", i, i, i % 2 == 0 ? "Web" : "Email", i, i);
        out += head;
        append_json_string(out, kPasswords[i]);
        out += ", \"note\": \"note ";
        out += std::to_string(i);
        out += "\", \"tag\": \"work\", \"tags\": [\"work\"], \"totp_secret\": ";
        if (i < std::size(kTotp)) append_json_string(out, kTotp[i]);
        else out += "\"\"";
        out += ", \"expiry_date\": \"\", \"favorite\": false, ";
        // The last two have no score yet: the unlock scores them.
        if (i + 2 < kEntries) out += "\"security_score\": 70, ";
        out += "\"created\": \"2024-01-02T10:00:00\", \"updated\": \"2024-01-03T10:00:00\"}";
    }
    out += "]}";
    return out;
}

// Writes the vault file of the active profile (sealed from a text the seal
// wipes).
inline void write_vault_file()
{
    std::string master;
    master.reserve(64);
    append_clear(master, kMaster);
    const std::string sealed = sealcask::encrypt_vault_text(document_text(), master, "PRO");
    OPENSSL_cleanse(master.data(), master.size());
    core::write_file_atomic(core::get_vault_path(), sealed);
}

// The master password as the prompt gives it.
inline QString typed_master()
{
    QString typed;
    typed.reserve(64);
    for (std::size_t i = 0; i < kMaster.size; ++i) typed.append(QChar(kMaster.at(i)));
    return typed;
}

// Every secret in its UTF-8 and UTF-16 forms (even and odd needles).
struct Needles {
    std::vector<Needle> list;
    std::vector<std::string> names;
    void add(const MaskedText& text, const std::string& name)
    {
        list.push_back(utf8_needle(text));
        list.push_back(utf16_needle(text));
        names.push_back(name);
    }
};

inline Needles all_needles()
{
    Needles n;
    for (std::size_t i = 0; i < kEntries; ++i) n.add(kPasswords[i], "entry password " + std::to_string(i));
    n.add(kTyped, "password typed in the entry dialog");
    for (std::size_t i = 0; i < std::size(kTotp); ++i) n.add(kTotp[i], "one-time-code secret " + std::to_string(i));
    n.add(kMaster, "master password");
    return n;
}

// "N copies of M secrets (K of the 22 entry passwords)", then each secret
// found.
inline std::string summary(const MemoryScan& scan, const Needles& needles)
{
    std::size_t secrets = 0, passwords = 0;
    std::string found;
    for (std::size_t k = 0; k < needles.names.size(); ++k) {
        const std::size_t utf8 = scan.counts[2 * k], utf16 = scan.counts[2 * k + 1];
        if (utf8 + utf16 == 0) continue;
        ++secrets;
        if (k < kEntries) ++passwords;
        found += "\n  " + needles.names[k] + ": " + std::to_string(utf8) + " UTF-8, " + std::to_string(utf16) + " UTF-16";
    }
    return std::to_string(scan.total()) + " copies of " + std::to_string(secrets) + " secrets (" +
           std::to_string(passwords) + " of the " + std::to_string(kEntries) + " entry passwords; " +
           std::to_string(scan.bytes_scanned >> 20) + " MiB scanned)" + found;
}

// Deleted windows gone, timers run.
inline void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// One key pressed and released in `widget`, as the keyboard gives it.
inline void type_key(QWidget* widget, char c)
{
    const QString text(QChar::fromLatin1(c));
    const int key = c >= 'a' && c <= 'z' ? Qt::Key_A + (c - 'a') : (c >= 'A' && c <= 'Z' ? Qt::Key_A + (c - 'A') : c);
    const Qt::KeyboardModifiers mods = c >= 'A' && c <= 'Z' ? Qt::ShiftModifier : Qt::NoModifier;
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(widget, &release);
}

// The shown entry dialog of the page, or null.
inline vault::VaultEntryDialog* shown_entry_dialog(pages::PageVault& page)
{
    for (auto* d : page.findChildren<vault::VaultEntryDialog*>("vaultEntryDialog"))
        if (d->isVisible()) return d;
    return nullptr;
}

// Unlocks the page's vault with the master password, uses it as described
// above, and locks it; the host's copies (the clipboard here) are wiped as
// the main window's lock clears the clipboard. Empty when every step went
// as expected, else what did not.
inline std::string unlock_use_and_lock(pages::PageVault& page, ScriptedPrompts& prompts, FakePageHost& host)
{
    prompts.string_answers = {typed_master()};
    if (!page.ensure_unlocked()) return "the vault did not open";
    if (page.vault_data["entries"].size() != kEntries) return "the vault did not hold its entries";
    settle();

    // The table, the detail pane with its one-time code, a reveal, a copy
    // and a shown password.
    page.select_entry_at(0);
    settle();
    if (page.selected_entry != 0) return "no row selected";
    page.reveal_password_5s();
    page.copy_password();
    if (host.copies.size() != 1) return "the password was not copied";
    page.select_entry_at(1);
    page.toggle_show_password();
    settle();

    // A new entry whose password is typed key by key, shown, hidden, then OK.
    bool typed = false;
    QTimer::singleShot(0, [&page, &typed] {
        vault::VaultEntryDialog* d = shown_entry_dialog(page);
        if (!d) return;
        d->entry_service->setText("Typed entry");
        d->entry_password->setFocus();
        for (std::size_t i = 0; i < kTyped.size; ++i) type_key(d->entry_password, static_cast<char>(kTyped.at(i)));
        typed = d->entry_password->text().size() == static_cast<qsizetype>(kTyped.size);
        d->btn_show_password->click();
        d->btn_show_password->click();
        d->btn_ok->click();
    });
    page.add_entry();
    if (!typed) return "the entry dialog did not take the typed password";
    if (page.vault_data["entries"].size() != kEntries + 1) return "the typed entry was not added";

    // An edit opened on a record, its password shown, then cancelled.
    page.select_entry_at(2);
    bool edited = false;
    QTimer::singleShot(0, [&page, &edited] {
        vault::VaultEntryDialog* d = shown_entry_dialog(page);
        if (!d) return;
        edited = !d->entry_password->text().isEmpty();
        d->btn_show_password->click();
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(d, &escape);
    });
    page.edit_entry();
    if (!edited) return "the edit dialog did not show the record's password";
    settle();

    // The cards view and a card's details window, its password shown.
    page.toggle_view_mode();
    auto* cards = qobject_cast<components::VaultCardsView*>(page.current_cards_view());
    if (!cards) return "no cards view";
    cards->build_all();
    components::VaultCard* card = cards->card(1);
    if (!card) return "no card";
    card->press(components::VaultCard::Action::Show);
    QDialog* popup = page.window()->findChild<QDialog*>("entry_popup");
    if (!popup) return "no details window";
    auto* show = popup->findChild<QPushButton*>("popup_show");
    if (!show) return "no show button in the details window";
    show->click();
    settle();

    page.lock_vault();
    // The main window's lock clears the clipboard: here the host's copies.
    for (auto& copy : host.copies) OPENSSL_cleanse(copy.text.data(), copy.text.size());
    host.copies.clear();
    settle();
    if (page.unlocked) return "the vault did not lock";
    return {};
}

}  // namespace qf::testing::secrets

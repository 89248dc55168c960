// A password held in memory: the master password of the open vault, the
// passwords a restore or a master-password change handles, the biometric
// copy of the run.
//
// Contract:
// - Move-only: the bytes live in one heap block that moves with the object
//   (no small-buffer copy is left behind); a copy is only ever made on
//   purpose, with clone().
// - The bytes are wiped (OPENSSL_cleanse) when the object is destroyed,
//   cleared or assigned over.
// - view() hands the sealing library and the core a view of the UTF-8 bytes;
//   the view is valid while the object lives and is not changed.
// - take(QString&) converts typed text and wipes the QString it came from.
// - Comparison runs in constant time over SHA-256 digests (the length does
//   not show either).
// Never write view() to a log, the history, the settings or an error text.
//
// Texts that hold a password outside a Secret (a record's field read out to
// be compared, copied or shown) are overwritten before their memory is
// given back, by the functions after the class.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace qf::core {

class Secret {
public:
    Secret() = default;
    // Copies the bytes of `utf8`.
    explicit Secret(std::string_view utf8);
    ~Secret();
    Secret(Secret&& other) noexcept;
    Secret& operator=(Secret&& other) noexcept;
    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;

    // The text's UTF-8 bytes; `text` is then overwritten and emptied.
    static Secret take(QString& text);
    static Secret take(QString&& text) { return take(text); }

    Secret clone() const;
    std::string_view view() const { return {data_.get(), size_}; }
    bool empty() const { return size_ == 0; }
    std::size_t size() const { return size_; }
    // The text for a widget that must show or hold it (a reveal, an edit
    // field): the caller owns that copy's exposure.
    QString to_qstring() const;
    // Wipes and empties.
    void clear();

    bool operator==(const Secret& other) const;
    bool operator==(std::string_view other) const;

private:
    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;
};

// Overwrites the whole block of a text (its characters and the room around
// them) when this is its only holder, then empties it. A block another
// QString still shares is only let go: its last holder wipes it.
void wipe(QString& text) noexcept;
void wipe(QByteArray& bytes) noexcept;
// Overwrites the block `text` uses although others share it, when at most
// `max_holders` QStrings hold it: for the text of a widget about to be
// replaced, whose holders (the widget's own, its display's, the caller's
// copy) all go with it; a block more holders share is left to them. Static
// texts (literals) are left.
void wipe_shared(const QString& text, int max_holders) noexcept;
// The UTF-8 bytes of a text as a std::string (for a record's field), with no
// other copy left behind.
std::string secret_utf8(const QString& text);

// Wipes a text when the scope ends.
class TextWiper {
public:
    explicit TextWiper(QString& text) : text_(text) {}
    ~TextWiper() { wipe(text_); }
    TextWiper(const TextWiper&) = delete;
    TextWiper& operator=(const TextWiper&) = delete;

private:
    QString& text_;
};

}  // namespace qf::core

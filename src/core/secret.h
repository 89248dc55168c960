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
#pragma once

#include <QString>

#include <cstddef>
#include <memory>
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

}  // namespace qf::core

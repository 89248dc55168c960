#include "core/secret.h"

#include "core/crypto_basics.h"

#include <openssl/crypto.h>

#include <QByteArray>

#include <cstring>

namespace qf::core {

Secret::Secret(std::string_view utf8)
{
    if (utf8.empty()) return;
    data_ = std::make_unique<char[]>(utf8.size());
    std::memcpy(data_.get(), utf8.data(), utf8.size());
    size_ = utf8.size();
}

Secret::~Secret() { clear(); }

Secret::Secret(Secret&& other) noexcept : data_(std::move(other.data_)), size_(other.size_) { other.size_ = 0; }

Secret& Secret::operator=(Secret&& other) noexcept
{
    if (this != &other) {
        clear();
        data_ = std::move(other.data_);
        size_ = other.size_;
        other.size_ = 0;
    }
    return *this;
}

Secret Secret::take(QString& text)
{
    QByteArray bytes = text.toUtf8();
    Secret secret(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    wipe(bytes);
    wipe(text);
    return secret;
}

Secret Secret::clone() const { return Secret(view()); }

QString Secret::to_qstring() const
{
    return QString::fromUtf8(data_.get(), static_cast<qsizetype>(size_));
}

void Secret::clear()
{
    if (data_ && size_ > 0) OPENSSL_cleanse(data_.get(), size_);
    data_.reset();
    size_ = 0;
}

bool Secret::operator==(const Secret& other) const { return equal_constant_time(view(), other.view()); }

bool Secret::operator==(std::string_view other) const { return equal_constant_time(view(), other); }

namespace {

// The whole allocated block behind an array's data, the room before its
// first element included (texts that lost characters at their front keep
// them there).
template <typename Pointer>
void cleanse_block(Pointer& d) noexcept
{
    if (d.d_ptr() == nullptr) return;  // static or raw data: not ours
    auto* first = d.data() - d.freeSpaceAtBegin();
    OPENSSL_cleanse(first, static_cast<std::size_t>(d.constAllocatedCapacity()) * sizeof(*first));
}

}  // namespace

void wipe(QString& text) noexcept
{
    auto& d = text.data_ptr();
    if (!d.isShared()) cleanse_block(d);
    text = QString();
}

void wipe(QByteArray& bytes) noexcept
{
    auto& d = bytes.data_ptr();
    if (!d.isShared()) cleanse_block(d);
    bytes = QByteArray();
}

void wipe_shared(const QString& text, int max_holders) noexcept
{
    // The block is overwritten in place, under every holder's eyes: they all
    // are about to let it go.
    auto& d = const_cast<QString&>(text).data_ptr();
    if (d.d_ptr() == nullptr || d.d_ptr()->ref_.loadRelaxed() > max_holders) return;
    cleanse_block(d);
}

std::string secret_utf8(const QString& text)
{
    QByteArray bytes = text.toUtf8();
    std::string out(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    wipe(bytes);
    return out;
}

}  // namespace qf::core

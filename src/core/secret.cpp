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
    if (!bytes.isEmpty()) OPENSSL_cleanse(bytes.data(), static_cast<std::size_t>(bytes.size()));
    text.fill(QChar(0));
    text.clear();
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

}  // namespace qf::core

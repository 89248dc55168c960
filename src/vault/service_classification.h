// Automatic category and icon of a service name, from a fixed table of
// keyword rules. Only shown, never stored.
#pragma once

#include <QString>

#include <utility>

namespace qf::vault {

// (automatic category, icon) of a service name.
std::pair<QString, QString> classify_service_and_icon(const QString& service);

// Number of names held by the memo (tests).
int classification_memo_size();

}  // namespace qf::vault

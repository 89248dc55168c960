// Automatic category and icon of a service name, from a fixed table of
// keyword rules. Only shown, never stored. Also the short security summary
// of a vault document that the vault dialogs can show.
#pragma once

#include "common/json_text.h"

#include <QString>
#include <QStringList>

#include <utility>

namespace qf::vault {

// (automatic category, icon) of a service name.
std::pair<QString, QString> classify_service_and_icon(const QString& service);

// Number of names held by the memo (tests).
int classification_memo_size();

// Summary of a vault document: counts of records, weak, reused and
// year-old passwords, a score from the core's vault scorer (or, when the
// scorer fails, 100 less the share of weak passwords) and French lines.
struct VaultSecurityReport {
    int total = 0;
    int weak = 0;
    int reused = 0;
    int old = 0;  // passwords not changed for more than a year
    int score = 0;
    QStringList details;
};
// Errors of the metrics (a password that is not a text) reach the caller.
VaultSecurityReport compute_vault_security_report(const Json& vault_data);

}  // namespace qf::vault

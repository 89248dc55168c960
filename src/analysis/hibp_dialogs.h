// The two breach-check dialogs of the vault page. Each opens at once, runs
// its network work on one worker thread of its own (working on its own copy
// of the passwords) and hands every screen update and toast back to the
// event loop. Both take the input grab and change nothing in the vault.
#pragma once

#include "common/json_text.h"

class QWidget;

namespace qf::app {
class PageHost;
}

namespace qf::analysis {

// Checks one entry (a vault record map) in the "Breach Check — {service}"
// window. `parent` is the vault page; toasts appear over it.
void show_hibp_check_dialog(QWidget* parent, const Json& entry, app::PageHost* host = nullptr);

// Scans every entry with a password of `vault_data` (the unlocked vault
// document) in the "Vault Breach Scan — Have I Been Pwned" window.
void show_vault_breach_scan(QWidget* parent, const Json& vault_data, app::PageHost* host = nullptr);

// Breach-check workers still running (tests wait for zero).
int active_breach_workers();

}  // namespace qf::analysis

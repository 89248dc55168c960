// The one door of the other pages (dashboard, settings, history, backups),
// the generators' hand-over and the shortcuts to the open vault: the session
// of the page that holds it (the vault page), and that page's user actions
// through app::VaultPageServices. Nothing else of the vault page is seen.
#pragma once

namespace qf::app {
class Page;
class PageHost;
class VaultPageServices;
}  // namespace qf::app

namespace qf::vault {
class VaultSession;
}

namespace qf::pages {

// What a page holding the open vault offers the others (the vault page; a
// test's stand-in).
class VaultAccess {
public:
    virtual ~VaultAccess() = default;
    virtual vault::VaultSession& session() = 0;
};

// The session `page` holds; none when it holds none.
vault::VaultSession* session_of(app::Page* page);

// The open vault: the session of the host's vault page ("vlt"). None
// while that page is not built (a page running alone has none); `build`
// builds it first.
vault::VaultSession* vault_session(app::PageHost& host, bool build = false);

// The vault page's actions (unlock, add, lock, panic, backup, ...), found
// the same way.
app::VaultPageServices* vault_actions(app::PageHost& host, bool build = false);

}  // namespace qf::pages

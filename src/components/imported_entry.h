// One record brought in by the import wizard, ready to become a vault entry.
//
// It carries no id, tags or dates: the vault page's import hand-off adds
// them. Texts are UTF-8. The wizard guarantees that `service`, `password`
// and `category` are never empty; `password` is kept exactly as exported
// (blanks around it included).
#pragma once

#include <string>

namespace qf::components {

struct ImportedEntry {
    std::string service;
    std::string site;
    std::string username;
    std::string password;
    std::string note;
    std::string category;
    std::string totp_secret;
    bool favorite = false;

    bool operator==(const ImportedEntry&) const = default;
};

}  // namespace qf::components

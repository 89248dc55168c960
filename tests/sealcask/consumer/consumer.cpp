// Seals a small document with the installed library and opens it again.
#include <sealcask/sealcask.h>

#include <cstdio>

int main()
{
    const nlohmann::ordered_json doc = {{"entries", nlohmann::ordered_json::array({{{"service", "git"}}})}};
    const std::string file = sealcask::encrypt_vault_dict(doc, "pw", "PRO", false);
    try {
        sealcask::decrypt_vault_bytes(file, "wrong");
        return 1;
    } catch (const qf::InvalidTag&) {
        // the library's error kind, caught by type here
    }
    const auto back = sealcask::decrypt_vault_bytes(file, "pw");
    if (back != doc) return 1;
    std::printf("%s\n", sealcask::_b64e("sealcask").c_str());
    return 0;
}

// Timing of imports and merges with large files (Qt offscreen):
// - a 10,000-row Chrome CSV read, detected, mapped, normalised, checked for
//   duplicates against a 10,000-entry vault and previewed, both through the
//   rules alone and through the import wizard's steps 1 to 3;
// - a 10,000-entry vault JSON merged into a 10,000-entry vault (half the
//   incoming records match local ones), read from its file or not;
// - the hand-off of 10,000 wizard records to the vault (for the record).
// Prints medians in milliseconds.
#include "components/import_readers.h"
#include "components/import_wizard.h"
#include "core/atomic_file.h"
#include "core/paths.h"
#include "support/scripted_prompts.h"
#include "vault/import_intake.h"
#include "vault/vault_merge.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

template <typename F>
double time_ms(F&& f)
{
    QElapsedTimer t;
    t.start();
    f();
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

// Entries whose keys meet the incoming ones for every other index.
qf::Json vault_entries(int n, int offset)
{
    qf::Json entries = qf::Json::array();
    for (int i = 0; i < n; ++i) {
        const int k = i + offset;
        qf::Json e = qf::Json::object();
        e["id"] = "id-" + std::to_string(k);
        e["service"] = "site" + std::to_string(k) + ".example.com";
        e["category"] = "Web";
        e["username"] = "user" + std::to_string(k) + "@example.org";
        e["site"] = "https://site" + std::to_string(k) + ".example.com/login";
        e["password"] = "Pw-" + std::to_string(k * 7919) + "-xyZ!";
        e["note"] = "note " + std::to_string(k);
        e["tag"] = "work";
        e["tags"] = qf::Json::array({"work"});
        e["totp_secret"] = "";
        e["favorite"] = false;
        e["security_score"] = 72;
        e["created"] = "2024-01-01T10:00:00";
        e["updated"] = k % 3 == 0 ? "2025-06-01T10:00:00+02:00" : "2024-06-01T10:00:00";
        entries.push_back(std::move(e));
    }
    return entries;
}

std::string chrome_csv(int n)
{
    std::string out = "name,url,username,password\n";
    for (int i = 0; i < n; ++i) {
        // Every fourth row repeats a vault entry; some passwords are quoted.
        const int k = i % 4 == 0 ? i : i + 20000;
        out += "site" + std::to_string(k) + ".example.com,https://site" + std::to_string(k) +
               ".example.com/login,user" + std::to_string(k) + "@example.org,";
        const std::string pw = "Pw-" + std::to_string(k * 7919) + "-xyZ!";
        out += i % 7 == 0 ? "\"" + pw + ",\"\"q\"\"\"" : pw;
        out += '\n';
    }
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    qf::core::set_data_dir_for_tests(dir.path().toStdString());
    qf::core::set_user_home_for_tests((dir.path() + "/home").toStdString());
    qf::testing::ScriptedPrompts prompts;

    const int n = 10000;
    const qf::Json vault = vault_entries(n, 0);
    const std::filesystem::path csv_path = std::filesystem::path(dir.path().toStdString()) / "chrome.csv";
    qf::core::write_file_atomic(csv_path, chrome_csv(n));

    // The rules alone: read, detect, map, normalise and split, then the
    // five preview lines.
    std::vector<double> rules;
    std::size_t ready = 0;
    for (int i = 0; i < 7; ++i) {
        rules.push_back(time_ms([&] {
            using namespace qf::components;
            const ImportData data = load_import_file(csv_path, SourceFormat::Csv);
            const auto source = detect_source(data.columns).detected();
            const ImportPreview preview =
                parse_entries(&data, guess_mapping(data.columns), source ? *source : "custom_csv", vault);
            std::string lines;
            for (std::size_t j = 0; j < preview.preview_entries.size() && j < 5; ++j)
                lines += "• " + preview.preview_entries[j].service + " - " + preview.preview_entries[j].username + "\n";
            ready = preview.preview_entries.size();
        }));
    }

    // The wizard: source button (file read and detection), mapping step,
    // preview step drawn.
    std::vector<double> wizard_ms;
    for (int i = 0; i < 7; ++i) {
        qf::components::ImportWizard wizard(nullptr, [&] { return vault; });
        wizard.show();
        QApplication::processEvents();
        prompts.file_answers.push_back(QString::fromStdString(csv_path.string()));
        wizard_ms.push_back(time_ms([&] {
            wizard.choose_source("custom_csv");
            QApplication::processEvents();
            wizard.next_step();
            QApplication::processEvents();
        }));
        if (wizard.current_step != 3 || wizard.preview_entries.size() != ready) std::printf("wizard run went astray\n");
    }

    // Merge of a vault JSON file: half of its records match local keys.
    qf::Json local_doc = qf::Json{{"version", 1}, {"entries", vault}};
    const qf::Json incoming = qf::Json{{"version", 1}, {"entries", vault_entries(n, n / 2)}};
    const std::filesystem::path json_path = std::filesystem::path(dir.path().toStdString()) / "other_vault.json";
    qf::core::write_file_atomic(json_path, qf::json_dumps(incoming));
    std::vector<double> merge_ms, read_merge_ms;
    qf::vault::MergeCounts counts;
    for (int i = 0; i < 7; ++i) {
        merge_ms.push_back(time_ms([&] { counts = qf::vault::merge_vault_entries(local_doc, incoming).counts; }));
        read_merge_ms.push_back(time_ms([&] {
            const auto source = qf::vault::read_merge_source(json_path, "unused");
            local_doc["entries"] = qf::vault::merge_vault_entries(local_doc, source.document).entries;
        }));
        local_doc["entries"] = vault;
    }

    // Hand-off of the wizard's records to the vault.
    std::vector<qf::components::ImportedEntry> records;
    for (int i = 0; i < n; ++i)
        records.push_back({"svc" + std::to_string(i % 5000), "", "u" + std::to_string(i), "p" + std::to_string(i), "",
                           "Imported", "", false});
    std::vector<double> intake_ms;
    for (int i = 0; i < 5; ++i) {
        qf::Json doc = local_doc;
        intake_ms.push_back(time_ms([&] { (void)qf::vault::add_imported_entries(doc, records); }));
    }

    std::printf("entries: %d in the vault, %d rows in the CSV (%zu ready to import)\n", n, n, ready);
    std::printf("CSV read+detect+map+normalise+duplicates+preview (rules) median: %.1f ms (target < 700)\n",
                median(rules));
    std::printf("same through the wizard, steps 1 to 3 drawn, median: %.1f ms (target < 700)\n", median(wizard_ms));
    std::printf("merge of %d entries into %d median: %.1f ms (target < 300); added %d, updated %d, unchanged %d\n", n,
                n, median(merge_ms), counts.added, counts.updated, counts.unchanged);
    std::printf("same with the JSON file read median: %.1f ms\n", median(read_merge_ms));
    std::printf("hand-off of %d records median: %.1f ms\n", n, median(intake_ms));
    qf::core::set_data_dir_for_tests({});
    qf::core::set_user_home_for_tests({});
    return 0;
}

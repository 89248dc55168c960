// Timing of imports and merges with large files (Qt offscreen):
// - a 10,000-row Chrome CSV read, detected, mapped, normalised, checked for
//   duplicates against a 10,000-entry vault and previewed, both through the
//   rules alone and through the import wizard's steps 1 to 3;
// - a 10,000-entry vault JSON merged into a 10,000-entry vault (half the
//   incoming records match local ones), read from its file or not;
// - the hand-off of 10,000 wizard records to the vault (for the record);
// - hostile import files (a wide CSV header over many short lines, many
//   distinct header names, a million rows, deeply nested KeePass groups, one
//   XML element with very many attributes, a wide header taken through the
//   mapping step, Bitwarden JSON of many tiny values) and ordinary exports
//   of each format as large as the limits allow, each read and mapped
//   in a child process of its own so that its time and peak memory (the
//   child's maximum resident size) are its own; then each shape again at
//   about 10 MB. Each is run five times (three when a run takes over two
//   seconds, once when it takes over twenty or does not finish) and the
//   medians of time and peak memory are printed.
// Prints medians in milliseconds. The program builds against the readers and
// the wizard of earlier versions too (those that read on the interface
// thread and had no limits), so that a shape can be measured before and
// after a change with the same files.
//
//   bench_imports                    everything
//   bench_imports --shapes [NAME...] the shapes only (those named)
#include "bench_support.h"
#include "components/import_readers.h"
#include "components/import_wizard.h"
#include "core/atomic_file.h"
#include "core/paths.h"
#include "core/paths_for_tests.h"
#include "support/scripted_prompts.h"
#include "vault/import_intake.h"
#include "vault/vault_merge.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using qf::bench::median;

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

// ---- hostile shapes ----------------------------------------------------------------------

// A header of `n` names followed by `n` lines of one short value.
std::string wide_header_csv(std::size_t n)
{
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += (i ? ",c" : "c") + std::to_string(i);
    out += '\n';
    for (std::size_t i = 0; i < n; ++i) out += "v" + std::to_string(i % 10) + "\n";
    return out;
}

// A header of `n` distinct names and one line.
std::string header_names_csv(std::size_t n)
{
    std::string out = "password";
    for (std::size_t i = 1; i < n; ++i) out += ",h" + std::to_string(i);
    return out + "\nx\n";
}

// A table of 100 columns (as many as the import reads) and `n` full rows.
constexpr std::size_t kWideTableColumns = 100;

std::string wide_table_csv(std::size_t n)
{
    std::string out = "name,password";
    for (std::size_t i = 2; i < kWideTableColumns; ++i) out += ",c" + std::to_string(i);
    out += '\n';
    std::string row = "site,secret";
    for (std::size_t i = 2; i < kWideTableColumns; ++i) row += ",v";
    row += '\n';
    for (std::size_t i = 0; i < n; ++i) out += row;
    return out;
}

// A Chrome export of `n` short rows.
std::string many_rows_csv(std::size_t n)
{
    std::string out = "name,url,username,password\n";
    for (std::size_t i = 0; i < n; ++i) {
        const std::string k = std::to_string(i);
        out += "s" + k + ",https://s" + k + ".example,u" + k + ",Pw!" + k + "x\n";
    }
    return out;
}

// `n` groups each inside the previous one, each with one entry.
std::string nested_groups_xml(std::size_t n)
{
    std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<KeePassFile><Root>";
    for (std::size_t i = 0; i < n; ++i) {
        out += "<Group><Name>group" + std::to_string(i) + "</Name><Entry><String><Key>Title</Key><Value>t" +
               std::to_string(i) + "</Value></String><String><Key>Password</Key><Value>p" + std::to_string(i) +
               "</Value></String></Entry>";
    }
    for (std::size_t i = 0; i < n; ++i) out += "</Group>";
    return out + "</Root></KeePassFile>\n";
}

// One element with `n` attributes inside an ordinary export.
std::string xml_attributes(std::size_t n)
{
    std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<KeePassFile><Root><Group";
    for (std::size_t i = 0; i < n; ++i) out += " a" + std::to_string(i) + "=\"1\"";
    return out + "><Name>G</Name><Entry><String><Key>Title</Key><Value>T</Value></String>"
                 "<String><Key>Password</Key><Value>P</Value></String></Entry></Group></Root></KeePassFile>\n";
}

// ---- ordinary exports as large as the limits allow ----------------------------------------

// A LastPass export of `n` rows of about a hundred bytes each.
std::string logins_csv(std::size_t n)
{
    std::string out = "url,username,password,totp,extra,name,grouping,fav\n";
    for (std::size_t i = 0; i < n; ++i) {
        const std::string k = std::to_string(i);
        out += "https://login.site" + k + ".example.com/,user" + k + "@example.org,Pw-" + std::to_string(i * 7919) +
               "-xyZ!,,\"a note, quoted\",Site " + k + ",Work/Team" + std::to_string(i % 40) + "," +
               (i % 9 == 0 ? "1" : "0") + "\n";
    }
    return out;
}

// A KeePass XML export of `n` entries over 40 groups, each inside the
// previous one five deep.
std::string entries_xml(std::size_t n)
{
    std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<KeePassFile><Meta><Generator>KeePass</Generator></Meta><Root>";
    const std::size_t groups = 40;
    for (std::size_t g = 0; g < groups; ++g) {
        const std::size_t depth = g % 5;
        out += "<Group><UUID>AAAAAAAAAAAAAAAAAAAAAA==</UUID><Name>Group " + std::to_string(g) + "</Name>";
        for (std::size_t i = g; i < n; i += groups) {
            const std::string k = std::to_string(i);
            out += "<Entry><String><Key>Title</Key><Value>Site " + k + "</Value></String><String><Key>UserName</Key>"
                   "<Value>user" + k + "</Value></String><String><Key>Password</Key><Value ProtectInMemory=\"True\">Pw-" +
                   std::to_string(i * 7919) + "-xyZ!</Value></String><String><Key>URL</Key><Value>https://site" + k +
                   ".example.com</Value></String></Entry>";
        }
        if (depth == 4 || g + 1 == groups)
            for (std::size_t d = 0; d <= depth; ++d) out += "</Group>";
    }
    return out + "</Root></KeePassFile>\n";
}

// A Bitwarden export of `n` logins in 20 folders.
std::string logins_json(std::size_t n)
{
    std::string out = "{\"encrypted\": false, \"folders\": [";
    for (int f = 0; f < 20; ++f) out += (f ? "," : "") + std::string("{\"id\": \"f") + std::to_string(f) + "\", \"name\": \"Folder " + std::to_string(f) + "\"}";
    out += "], \"items\": [";
    for (std::size_t i = 0; i < n; ++i) {
        const std::string k = std::to_string(i);
        out += (i ? "," : "") + std::string("{\"id\": \"i") + k + "\", \"type\": 1, \"name\": \"Site " + k +
               "\", \"folderId\": \"f" + std::to_string(i % 20) + "\", \"notes\": null, \"login\": {\"username\": \"user" + k +
               "\", \"password\": \"Pw-" + std::to_string(i * 7919) + "-xyZ!\", \"totp\": null, \"uris\": [{\"uri\": \"https://site" +
               k + ".example.com\"}]}}";
    }
    return out + "]}";
}

// A Bitwarden export whose items list holds `n` tiny values.
std::string tiny_values_json(std::size_t n)
{
    std::string out = "{\"encrypted\": false, \"folders\": [], \"items\": [";
    for (std::size_t i = 0; i < n; ++i) out += i ? ",[]" : "[]";
    return out + "]}";
}

struct Shape {
    const char* name;
    qf::components::SourceFormat format;
    bool through_wizard;  // read and mapped through the wizard's steps
    std::string (*make)(std::size_t);
    std::size_t issue_size;  // the size the issue measured
    std::size_t ten_mb;      // a size of about 10 MB
};

const Shape kShapes[] = {
    {"wide-header-csv", qf::components::SourceFormat::Csv, false, wide_header_csv, 10000, 900000},
    {"header-names-csv", qf::components::SourceFormat::Csv, false, header_names_csv, 200000, 1300000},
    {"million-rows-csv", qf::components::SourceFormat::Csv, false, many_rows_csv, 1000000, 220000},
    {"nested-groups-xml", qf::components::SourceFormat::Xml, false, nested_groups_xml, 5000, 60000},
    {"xml-attributes", qf::components::SourceFormat::Xml, false, xml_attributes, 150000, 900000},
    {"mapping-wide-header", qf::components::SourceFormat::Csv, true, header_names_csv, 10000, 1300000},
    {"mapping-max-columns", qf::components::SourceFormat::Csv, true, wide_table_csv, 1, 50000},
    {"tiny-values-json", qf::components::SourceFormat::Json, false, tiny_values_json, 1000000, 3300000},
    {"logins-csv", qf::components::SourceFormat::Csv, false, logins_csv, 1000, 100000},
    {"entries-xml", qf::components::SourceFormat::Xml, false, entries_xml, 1000, 30000},
    {"logins-json", qf::components::SourceFormat::Json, false, logins_json, 1000, 40000},
};

const Shape* find_shape(const char* name)
{
    for (const auto& s : kShapes)
        if (std::strcmp(s.name, name) == 0) return &s;
    return nullptr;
}

// Whether the wizard is still reading its file (a wizard that reads on the
// interface thread never is once the source button is back).
template <typename Wizard>
bool still_loading(const Wizard& wizard)
{
    if constexpr (requires { wizard.loading(); }) return wizard.loading();
    else return false;
}

std::string source_for(qf::components::SourceFormat f)
{
    switch (f) {
    case qf::components::SourceFormat::Json: return "bitwarden";
    case qf::components::SourceFormat::Xml: return "keepass_xml";
    case qf::components::SourceFormat::Csv: break;
    }
    return "custom_csv";
}

// In the child: read the file of one shape and map it (the rules alone, or
// the wizard's source and mapping steps, the mapping step then left for the
// preview). Prints "ms outcome".
int child_run(const Shape& shape, const std::string& path)
{
    using namespace qf::components;
    std::string outcome = "read";
    double ms = 0;
    if (!shape.through_wizard) {
        ms = time_ms([&] {
            try {
                const ImportData data = load_import_file(path, shape.format);
                const ColumnMapping mapping = guess_mapping(data.columns);
                const ImportPreview preview = parse_entries(&data, mapping, source_for(shape.format), qf::Json::array());
                outcome = std::to_string(data.size()) + " records, " + std::to_string(preview.preview_entries.size()) +
                          " ready";
            } catch (const std::exception& e) {
                outcome = std::string("refused: ") + e.what();
            }
        });
    } else {
        int argc = 1;
        char arg0[] = "bench_imports";
        char* argv[] = {arg0, nullptr};
        QApplication app(argc, argv);
        qf::testing::ScriptedPrompts prompts;
        ImportWizard wizard(nullptr, [] { return qf::Json::array(); });
        wizard.show();
        QApplication::processEvents();
        prompts.file_answers.push_back(QString::fromStdString(path));
        ms = time_ms([&] {
            QElapsedTimer step;
            step.start();
            wizard.choose_source(source_for(shape.format));
            while (still_loading(wizard)) QApplication::processEvents(QEventLoop::AllEvents, 5);
            QApplication::processEvents();
            if (wizard.current_step == 2) {
                const double shown = static_cast<double>(step.nsecsElapsed()) / 1e6;
                const std::size_t rows = wizard.mapping_menus.size();
                step.restart();
                wizard.next_step();
                QApplication::processEvents();
                char text[160];
                std::snprintf(text, sizeof text, "%zu mapping rows: file read and step shown %.0f ms, left %.0f ms",
                              rows, shown, static_cast<double>(step.nsecsElapsed()) / 1e6);
                outcome = text;
            }
            if (!prompts.shown.empty() && prompts.shown.back().kind == "error")
                outcome = "refused: " + prompts.shown.back().text.toStdString();
        });
    }
    if (outcome.size() > 110) outcome = outcome.substr(0, 107) + "...";
    std::printf("%.1f %s\n", ms, outcome.c_str());
    return 0;
}

struct ChildResult {
    bool ok = false;
    double ms = 0;
    long max_rss_kb = 0;
    std::string outcome;
};

// Runs one shape in a child process (at most 8 GiB of address space, so a
// runaway reader ends with bad_alloc instead of filling the machine).
ChildResult run_child(const char* shape, const std::string& path)
{
    int fds[2];
    if (::pipe(fds) != 0) return {};
    QElapsedTimer wall;
    wall.start();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], 1);
        ::close(fds[0]);
        ::close(fds[1]);
        const char* args[] = {"bench_imports", "--child", shape, path.c_str(), nullptr};
        ::execv("/proc/self/exe", const_cast<char* const*>(args));
        std::_Exit(127);
    }
    ::close(fds[1]);
    std::string out;
    char buf[512];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    ChildResult r;
    r.max_rss_kb = usage.ru_maxrss;
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!r.ok) {
        r.ms = static_cast<double>(wall.nsecsElapsed()) / 1e6;  // until it ended, start-up included
        r.outcome = WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM ? std::string("still running after 60 s")
                    : WIFSIGNALED(status) ? "killed by signal " + std::to_string(WTERMSIG(status))
                                          : "exit " + std::to_string(WEXITSTATUS(status));
        if (const auto nl = out.rfind('\n', out.size() - 1); !out.empty() && nl != std::string::npos)
            r.outcome += " (" + out.substr(0, 80) + ")";
        return r;
    }
    const auto space = out.find(' ');
    r.ms = std::atof(out.c_str());
    r.outcome = space == std::string::npos ? out : out.substr(space + 1);
    while (!r.outcome.empty() && r.outcome.back() == '\n') r.outcome.pop_back();
    return r;
}

// Runs a shape's file in fresh children: five times, three when a run takes
// over 2 s, once when it takes over 20 s or ends otherwise than normally.
struct ShapeResult {
    int runs = 0;
    double ms = 0;       // median
    double peak_mb = 0;  // median
    std::string outcome;
};

ShapeResult measure_shape(const char* shape, const std::string& path)
{
    std::vector<double> ms, mb;
    ShapeResult out;
    for (int run = 0; run < 5; ++run) {
        const ChildResult r = run_child(shape, path);
        ms.push_back(r.ms);
        mb.push_back(r.max_rss_kb / 1024.0);
        out.outcome = r.outcome;
        const double worst = *std::max_element(ms.begin(), ms.end());
        if (!r.ok || worst > 20000 || (ms.size() == 3 && worst > 2000)) break;
    }
    out.runs = static_cast<int>(ms.size());
    out.ms = median(ms);
    out.peak_mb = median(mb);
    return out;
}

// The shapes named (all when none is).
void run_shapes(const std::string& folder, const std::vector<std::string>& only)
{
    std::printf("\nhostile shapes, fresh child processes (medians of the time to read and map and of the child's\n"
                "peak resident size; a child is capped at 8 GiB of address space and 60 s):\n");
    std::printf("%-20s %9s %10s %5s %10s %10s  %s\n", "shape", "size", "file KB", "runs", "ms", "peak MB", "outcome");
    for (const auto& shape : kShapes) {
        if (!only.empty() && std::find(only.begin(), only.end(), shape.name) == only.end()) continue;
        for (const std::size_t size : {shape.issue_size, shape.ten_mb}) {
            const std::string path = folder + "/" + shape.name + "-" + std::to_string(size);
            const std::string bytes = shape.make(size);
            qf::core::write_file_atomic(path, bytes);
            const ShapeResult r = measure_shape(shape.name, path);
            std::printf("%-20s %9zu %10.0f %5d %10.1f %10.1f  %s\n", shape.name, size, bytes.size() / 1024.0, r.runs,
                        r.ms, r.peak_mb, r.outcome.c_str());
            std::fflush(stdout);
            std::remove(path.c_str());
        }
    }
    std::printf("load at the end: %s\n", qf::bench::load_text().c_str());
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--child") == 0) {
        struct rlimit cap {8ull << 30, 8ull << 30};
        ::setrlimit(RLIMIT_AS, &cap);
        ::alarm(60);  // a shape still reading after a minute is reported as such
        qputenv("QT_QPA_PLATFORM", "offscreen");
        const Shape* shape = find_shape(argv[2]);
        return shape ? child_run(*shape, argv[3]) : 2;
    }
    const bool shapes_only = argc >= 2 && std::strcmp(argv[1], "--shapes") == 0;
    std::printf("load: %s; allocator: %s\n", qf::bench::load_text().c_str(), qf::bench::allocator_text().c_str());
    if (shapes_only) {
        QTemporaryDir dir;
        run_shapes(dir.path().toStdString(), std::vector<std::string>(argv + 2, argv + argc));
        return 0;
    }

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
            while (still_loading(wizard)) QApplication::processEvents(QEventLoop::AllEvents, 5);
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

    run_shapes(dir.path().toStdString(), {});
    return 0;
}

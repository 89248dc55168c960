// The generator pages' hand-over to the vault: the payload each page builds,
// the reuse and duplicate questions, and the toast for every answer,
// including the unlock prompt the hand-over opens on a locked vault.
#include "app/app_test_support.h"
#include "app/ui_kit.h"
#include "core/clock.h"
#include "pages/page_coherent.h"
#include "pages/page_passphrase.h"
#include "pages/page_random.h"
#include "support/fake_page_host.h"
#include "support/real_boxes.h"
#include "support/scripted_prompts.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <functional>

namespace qf::pages {
namespace {

// A host whose hand-over runs what the test says (the unlock prompt's
// outcome) before answering.
class HandOverHost : public testing::FakePageHost {
public:
    // Left empty by default, in which case the host behaves as its base does. When set, it
    // receives the payload of each delivery.
    std::function<void(const app::GeneratorPayload&)> while_delivering;
    std::string deliver_generator_payload_to_vault(const app::GeneratorPayload& payload, bool open_vault,
                                                   bool silent) override
    {
        // The base call comes first, so its answer is already fixed when the callback changes the
        // vault. The page gets that answer only after the callback has run, and so sees the
        // changed vault.
        const std::string answer = FakePageHost::deliver_generator_payload_to_vault(payload, open_vault, silent);
        if (while_delivering) while_delivering(payload);
        return answer;
    }
};

// Pages under test and the tests reach the vault through the same host, so what vault() sets up is
// what a page finds when it checks for duplicates or looks at the outcome of a delivery.
class GeneratorHandOver : public ::testing::Test {
protected:
    void SetUp() override
    {
        host.window = &main_window;
        // The lambda reads vault_available when it is called, not when it is installed, so a test
        // can still turn the vault off after SetUp. Any key other than "vlt" gives no page.
        host.make_page = [this](const std::string& key) -> app::Page* {
            if (key != "vlt" || !vault_available) return nullptr;
            return new test::FakeVaultPage(&area, &host, key);
        };
    }
    // A fixed time would otherwise outlast the test that set it and reach the tests that run after
    // it.
    void TearDown() override { core::Clock::reset(); }

    // Replaces the whole document on each call, so entries from an earlier call are gone; without
    // a second argument the vault is empty. The result is used unchecked, so vault_available must
    // still be true here.
    test::FakeVaultPage* vault(bool unlocked, const qf::Json& entries = qf::Json::array())
    {
        auto* v = static_cast<test::FakeVaultPage*>(host.ensure_page_loaded("vlt"));
        v->unlocked = unlocked;
        v->document = {{"entries", entries}};
        return v;
    }
    // Gives each toast as "kind:message", for example "error:Vault not available". Comparing whole
    // lists also catches a toast too many or one in the wrong order.
    QStringList toasts()
    {
        QStringList out;
        for (auto* t : main_window.findChildren<app::Toast*>()) out << t->kind() + ":" + t->message();
        return out;
    }
    void clear_toasts()
    {
        // Plain delete removes a toast from its parent at once, so the next toasts() cannot see
        // it; deleteLater would leave it there until the event loop ran. findChildren returns its
        // own list, so deleting does not disturb the loop.
        for (auto* t : main_window.findChildren<app::Toast*>()) delete t;
    }
    PageRandom* random_with(const QString& password)
    {
        auto* page = new PageRandom(&area, &host);
        // Writing the result field directly gives the test a known password without going through
        // generation.
        page->result_entry->setText(password);
        return page;
    }
    PageCoherent* coherent_with(const QString& site, const QString& password)
    {
        auto* page = new PageCoherent(&area, &host);
        page->entry_site->setText(site);
        page->entry_out->setText(password);
        return page;
    }

    QWidget main_window;
    QWidget area;
    HandOverHost host;
    testing::ScriptedPrompts prompts;
    bool vault_available = true;
};

TEST_F(GeneratorHandOver, PayloadKeysOfEachPage)
{
    // The spaces around the password must be gone from the payload.
    random_with("  Rnd-pw-1  ")->send_to_vault();
    ASSERT_EQ(host.deliveries.size(), 1u);
    const qf::Json& rnd = host.deliveries[0];
    // The site ends in eight hex digits that the test does not know beforehand, so it checks the
    // pattern rather than a fixed string.
    EXPECT_TRUE(QRegularExpression("^Random Generator_[0-9a-f]{8}$")
                    .match(QString::fromStdString(rnd["site"].get<std::string>()))
                    .hasMatch());
    EXPECT_EQ(rnd["password"], "Rnd-pw-1");
    EXPECT_EQ(rnd["category"], "Generated");
    EXPECT_EQ(rnd["tag"], "Random Generator");
    EXPECT_EQ(rnd["notes"], "Created via random generator.");
    EXPECT_FALSE(rnd.contains("user") || rnd.contains("metadata"));

    // The passphrase page sends its last passphrase, not the edited field.
    auto* pph = new PagePassphrase(&area, &host);
    // Copied before the field is overwritten, so the later comparison is with the passphrase the
    // page drew when it was built.
    const std::string drawn = pph->current_passphrase;
    pph->entry_result->setText("typed over");
    pph->send_to_vault();
    ASSERT_EQ(host.deliveries.size(), 2u);
    const qf::Json& pp = host.deliveries[1];
    EXPECT_TRUE(QString::fromStdString(pp["site"].get<std::string>()).startsWith("Passphrase Generator_"));
    EXPECT_EQ(pp["password"], drawn);
    EXPECT_EQ(pp["tag"], "Passphrase Generator");
    EXPECT_EQ(pp["notes"], "Created via passphrase generator.");

    // The 250 ms make the fraction in the metadata dates visible: they end in .250000, while the
    // notes stop at the minute. Thirty days from 12 March is 11 April: 19 days to the end of
    // March, then 11 more.
    core::Clock::set_fixed(QDateTime(QDate(2026, 3, 12), QTime(10, 0, 0, 250)));
    // Site, password and system are all padded with spaces here, and the payload must hold them
    // trimmed.
    auto* coh = coherent_with(" gmail ", " Gma_WIN42!x ");
    coh->combo_system->setCurrentText(" WIN ");
    coh->menu_format->setCurrentText("B");
    coh->menu_validity->setCurrentText("30");
    coh->entry_tag->setText("Perso-Gmail");
    coh->save_to_vault();
    ASSERT_EQ(host.deliveries.size(), 3u);
    const qf::Json& c = host.deliveries[2];
    EXPECT_EQ(c["site"], "gmail");
    EXPECT_EQ(c["password"], "Gma_WIN42!x");
    // Unlike the random page, which sends "Generated", this page leaves the category empty. It
    // also sends the user key, with an empty value.
    EXPECT_EQ(c["category"], "");
    EXPECT_EQ(c["user"], "");
    EXPECT_EQ(c["tag"], "Perso-Gmail");
    EXPECT_EQ(c["notes"], "Created via coherent generator (profile B).\n\nCreated on: 2026-03-12 10:00\n"
                          "Validity: 30 days\nExpires on: 2026-04-11");
    EXPECT_EQ(c["metadata"]["validity_days"], 30);
    EXPECT_EQ(c["metadata"]["system"], "WIN");
    EXPECT_EQ(c["metadata"]["profile"], "B");
    EXPECT_EQ(c["metadata"]["created_date"], "2026-03-12T10:00:00.250000");
    EXPECT_EQ(c["metadata"]["expiry_date"], "2026-04-11T10:00:00.250000");
}

TEST_F(GeneratorHandOver, ReuseQuestionNamesThreeServicesThenDots)
{
    // Four entries match "Same-1" and the fifth differs in case. The third has no service and is
    // shown as "?"; the fourth match, "d", is not named and only adds the dots: "a, b, ?...".
    const qf::Json four = qf::Json::array({{{"service", "a"}, {"password", "Same-1"}},
                                           {{"service", "b"}, {"password", "Same-1"}},
                                           {{"password", "Same-1"}},
                                           {{"service", "d"}, {"password", "Same-1"}},
                                           {{"service", "e"}, {"password", "same-1"}}});
    vault(true, four);
    auto* page = random_with("Same-1");
    page->send_to_vault();  // answered no: nothing sent, no toast
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].title, "Mot de passe déjà utilisé");
    EXPECT_EQ(prompts.shown[0].text, "Ce mot de passe est déjà utilisé par : a, b, ?...\n\nEnvoyer quand même ?");
    EXPECT_TRUE(host.deliveries.empty());
    EXPECT_TRUE(toasts().isEmpty());

    // With two matches both names fit, so the text must have no dots.
    vault(true, qf::Json::array({{{"service", "a"}, {"password", "Two-2"}}, {{"service", "b"}, {"password", "Two-2"}}}));
    prompts.yes_no_answers = {true};
    random_with("Two-2")->send_to_vault();
    EXPECT_EQ(prompts.shown.back().text, "Ce mot de passe est déjà utilisé par : a, b\n\nEnvoyer quand même ?");
    EXPECT_EQ(host.deliveries.size(), 1u);

    // Case counts; a locked vault asks nothing.
    prompts.shown.clear();
    // The vault still holds "Two-2" twice, but "two-2" matches neither, so it goes out as the
    // second delivery.
    random_with("two-2")->send_to_vault();
    vault(false);
    random_with("Two-2")->send_to_vault();
    EXPECT_TRUE(prompts.shown.empty());
    EXPECT_EQ(host.deliveries.size(), 3u);
}

TEST_F(GeneratorHandOver, ToastForEachAnswer)
{
    struct Case {
        std::string answer;
        bool vault_open_after;  // the vault's state once the hand-over returned
        // Whether the callback puts the delivered password into the vault.
        bool entry_added;
        // Expected toast of each page, in the "kind:message" form of toasts().
        QString random, passphrase, coherent;
    };
    // The last three rows share the answer "queued" and differ only in the vault afterwards, so
    // the answer alone cannot pick the toast: the page has to look at the vault once the hand-over
    // returns.
    const Case cases[] = {
        {"saved", true, true, "success:Password added to vault!", "success:Sauvegardé dans le coffre",
         "success:Password saved to vault: site.org"},
        {"unavailable", false, false, "error:Vault not available", "error:Coffre indisponible",
         "error:Unable to access vault."},
        // The unlock prompt opened by the hand-over, answered: saved.
        {"queued", true, true, "success:Password added to vault!", "success:Sauvegardé dans le coffre",
         "success:Password saved to vault: site.org"},
        // ... cancelled: the vault stayed locked, nothing saved.
        {"queued", false, false, "warning:The vault stayed locked: nothing was saved.",
         "warning:Le coffre est resté verrouillé : rien n’a été enregistré.",
         "warning:The vault stayed locked: nothing was saved."},
        // Open, but the entry is not there (the vault page refused it).
        {"queued", true, false, "info:Unlock the vault to finish saving this password.",
         "info:Déverrouille le coffre pour terminer l’enregistrement de cette passphrase.",
         "info:Unlock the vault to finish saving this password."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer + (c.vault_open_after ? " open" : " locked"));
        // Each round starts locked and empty, so entries left by the previous round cannot raise a
        // reuse or duplicate question.
        vault(false);
        host.delivery_answer = c.answer;
        // Runs once for each of the three pages. It resets the vault every time, so a page finds
        // at most the entry from its own delivery, never one left by the page before.
        host.while_delivering = [&](const app::GeneratorPayload& payload) {
            auto* v = vault(c.vault_open_after);
            // The entry takes site and password from the payload itself, because the random and
            // passphrase pages make up part of their site name and the test cannot write it in
            // advance.
            if (c.entry_added)
                v->document["entries"].push_back(
                    {{"service", payload["site"]}, {"password", payload["password"]}});
        };
        // main_window lives through all rounds, so toasts of the last round would still be listed.
        clear_toasts();
        random_with("Pw-random-1")->send_to_vault();
        auto* pph = new PagePassphrase(&area, &host);
        pph->send_to_vault();
        coherent_with("site.org", "Pw-coherent-1")->save_to_vault();
        EXPECT_EQ(toasts(), (QStringList{c.random, c.passphrase, c.coherent}));
    }
}

TEST_F(GeneratorHandOver, NothingToSendAndCoherentChecks)
{
    // A field holding only spaces counts as no password.
    random_with("   ")->send_to_vault();
    auto* pph = new PagePassphrase(&area, &host);
    // The page draws a passphrase when it is built, so it has to be cleared to reach the empty
    // case. Sending and copying then give the same warning.
    pph->current_passphrase.clear();
    pph->send_to_vault();
    pph->copy_to_clipboard();
    EXPECT_EQ(toasts(), (QStringList{"warning:Generate a password first", "warning:Génère d’abord une passphrase",
                                     "warning:Génère d’abord une passphrase"}));
    clear_toasts();

    // Coherent: password first, then site (even with a password shown).
    coherent_with("site.org", " ")->save_to_vault();
    coherent_with("  ", "Pw-1")->save_to_vault();
    EXPECT_EQ(prompts.texts("warning"), (QStringList{"No password to save.", "The 'Site' field is required."}));
    // Both fields are filled in now, so the page gets past its two checks and stops at the missing
    // vault, which it reports with a toast instead of a warning box.
    vault_available = false;
    coherent_with("site.org", "Pw-1")->save_to_vault();
    EXPECT_EQ(toasts(), QStringList{"error:Vault page not found."});
    EXPECT_TRUE(host.deliveries.empty());
}

TEST_F(GeneratorHandOver, CoherentDuplicateQuestion)
{
    // The stored "Site.org" must match the typed "site.org", so case does not count for the site.
    // The metadata has a system but no profile, which is why the question shows "Profile: N/A".
    vault(true, qf::Json::array({{{"service", "Site.org"},
                                  {"password", "Pw-dup-1"},
                                  {"created", "2026-01-02T03:04:05"},
                                  {"metadata", {{"system", "WIN"}}}}}));
    coherent_with("site.org", "Pw-dup-1")->save_to_vault();
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].title, "Warning");
    EXPECT_EQ(prompts.shown[0].text, "An entry for 'site.org' already exists in the vault!\n\nExisting:\n"
                                     "  • System: WIN\n  • Profile: N/A\n  • Created: 2026-01-02T03:04:05\n\n"
                                     "Do you want to add it anyway?");
    EXPECT_EQ(toasts(), QStringList{"info:Entry not added (duplicate cancelled)"});
    EXPECT_TRUE(host.deliveries.empty());

    // Another password for the same site is no duplicate; yes sends.
    coherent_with("site.org", "Pw-other-2")->save_to_vault();
    EXPECT_EQ(prompts.shown.size(), 1u);
    prompts.yes_no_answers = {true};
    coherent_with("site.org", "Pw-dup-1")->save_to_vault();
    // One delivery is for the other password, the second for the duplicate answered yes; the
    // refused attempt added none.
    EXPECT_EQ(host.deliveries.size(), 2u);
}

// The real boxes: the reuse question of the random and passphrase pages and
// the coherent page's duplicate question carry the warning icon; Escape
// answers No.
TEST_F(GeneratorHandOver, QuestionsBeforeSendingCarryTheWarningIcon)
{
    // Built before the vault is filled, because one of the held entries needs the passphrase this
    // page has drawn.
    auto* pph = new PagePassphrase(&area, &host);
    const qf::Json held = qf::Json::array({{{"service", "site.org"}, {"password", "Pw-held-1"}},
                                           {{"service", "other"}, {"password", pph->current_passphrase}}});
    vault(true, held);
    testing::RealBoxes boxes(prompts);
    random_with("Pw-held-1")->send_to_vault();
    pph->send_to_vault();
    // The entry that made the random page ask about reuse also matches by site here. The coherent
    // page asks its duplicate question only, which keeps the total at three boxes.
    coherent_with("site.org", "Pw-held-1")->save_to_vault();

    // Stops the test if a box is missing, since the loop below indexes three of them.
    ASSERT_EQ(boxes.shown.size(), 3u);
    const QString titles[] = {"Mot de passe déjà utilisé", "Mot de passe déjà utilisé", "Warning"};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(titles[i].toStdString());
        EXPECT_EQ(boxes.shown[i].title, titles[i]);
        EXPECT_EQ(boxes.shown[i].icon, QMessageBox::Warning);
    }
    EXPECT_TRUE(host.deliveries.empty());
    // Refusing a reuse question leaves no toast; only the coherent page reports the refusal.
    EXPECT_EQ(toasts(), QStringList{"info:Entry not added (duplicate cancelled)"});
}

}  // namespace
}  // namespace qf::pages

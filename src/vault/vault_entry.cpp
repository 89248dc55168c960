/*
 * Turns stored records, entry forms and generator payloads into one another, and answers the
 * table's search and filter questions. A typed form first goes through
 * check_and_clean_entry_form(); its CheckedEntryFields then feed record_from_form() for a new
 * entry or apply_entry_edit() for a stored one, both of which take the remaining fields from the
 * form itself. Neither looks at `ok`, so the caller must stop on a failed check. No state is kept
 * between calls.
 */
#include "vault/vault_entry.h"

#include "common/json_wipe.h"
#include "core/password_score.h"
#include "core/secret.h"
#include "core/validation.h"
#include "vault/tags.h"
#include "vault/vault_json.h"

#include <QStringList>

namespace qf::vault {
namespace {

// Record fields may hold a password or a one-time-code secret: their
// working copies are wiped once used.
std::string utf8(const QString& text) { return core::secret_utf8(text); }

// The field's text as UTF-8, with no other copy left.
std::string field_utf8(const Json& record, std::string_view key)
{
    QString text = json_text(record, key);
    std::string out = utf8(text);
    core::wipe(text);
    return out;
}

// The field's text without its surrounding blanks.
QString trimmed_field(const Json& record, std::string_view key)
{
    QString text = json_text(record, key);
    QString trimmed = text.trimmed();
    core::wipe(text);
    return trimmed;
}

// The sanitizer works on std::string, hence the round trip through UTF-8.
QString clean(const QString& text) { return QString::fromStdString(core::InputValidator::sanitize_string(utf8(text))); }

int score_of(const QString& password) { return core::score_of_text(password); }

}  // namespace

// Records are built with room for all their members (see
// make_member_room()).
constexpr std::size_t RECORD_MEMBERS = 16;

// Stored names become form names here: "service" turns into "name" and "note" into "notes".
// record_from_form() and apply_entry_edit() make the opposite change, so a renamed key has to be
// changed in all three.
Json entry_form_from_record(const Json& record)
{
    Json form = Json::object();
    make_member_room(form, RECORD_MEMBERS);
    QString name = json_text(record, "service");
    if (name.isEmpty()) name = json_text(record, "name");
    form["name"] = utf8(name);
    for (const char* key : {"category", "tag", "site", "username", "password"}) form[key] = field_utf8(record, key);
    QString notes = json_text(record, "note");
    if (notes.isEmpty()) notes = json_text(record, "notes");
    form["notes"] = utf8(notes);
    form["totp_secret"] = field_utf8(record, "totp_secret");
    form["expiry_date"] = utf8(json_text(record, "expiry_date"));
    const auto tags = record.find("tags");
    // Missing or null tags become an empty list, while another value is copied as it stands. The
    // functions that read the form back test for an array themselves.
    form["tags"] = tags != record.end() && !tags->is_null() ? *tags : Json::array();
    form["favorite"] = json_flag(record, "favorite");
    return form;
}

// Stops at the first failure, in the order empty service, invalid service, invalid note, and
// leaves the three texts empty with `ok` false. The user name has no check of its own; it is only
// cleaned. The validators see the text before cleaning, so their messages are about what was
// typed.
CheckedEntryFields check_and_clean_entry_form(const Json& form, bool trim_username)
{
    CheckedEntryFields out;
    // Trimmed before the test, so a name made only of blanks counts as missing.
    const QString service = json_text(form, "name").trimmed();
    if (service.isEmpty()) {
        out.warning = "Le champ Service est obligatoire.";
        return out;
    }
    const QString note = json_text(form, "notes");
    QString username = json_text(form, "username");
    if (trim_username) username = username.trimmed();
    if (const auto check = core::InputValidator::validate_service_name(utf8(service)); !check.valid) {
        out.warning = "Service invalide : " + QString::fromStdString(check.message);
        return out;
    }
    if (const auto check = core::InputValidator::validate_notes(utf8(note)); !check.valid) {
        out.warning = "Note invalide : " + QString::fromStdString(check.message);
        return out;
    }
    out.ok = true;
    out.service = clean(service);
    out.username = clean(username);
    out.note = clean(note);
    return out;
}

// Service, user name and note come from `fields`, already cleaned; the other values are read from
// `form` and at most trimmed.
Json record_from_form(const Json& form, const CheckedEntryFields& fields, const QString& id, const QString& now)
{
    QString password = trimmed_field(form, "password");
    // Tied to the scope because the password is read twice, for the record and, near the end, for
    // its score.
    const core::TextWiper wipe_password{password};
    Json entry = Json::object();
    make_member_room(entry, RECORD_MEMBERS);
    entry["id"] = utf8(id);
    entry["service"] = utf8(fields.service);
    entry["category"] = utf8(json_text(form, "category"));
    entry["username"] = utf8(fields.username);
    entry["site"] = utf8(json_text(form, "site").trimmed());
    entry["password"] = utf8(password);
    entry["note"] = utf8(fields.note);
    entry["tag"] = utf8(json_text(form, "tag").trimmed());
    const auto tags = form.find("tags");
    // Unlike the form, a new record takes nothing but an array: a text or a number under "tags"
    // gives an empty list.
    entry["tags"] = tags != form.end() && tags->is_array() ? *tags : Json::array();
    entry["totp_secret"] = field_utf8(form, "totp_secret");
    entry["expiry_date"] = utf8(json_text(form, "expiry_date").trimmed());
    entry["favorite"] = json_flag(form, "favorite");
    entry["security_score"] = score_of(password);
    entry["created"] = utf8(now);
    entry["updated"] = utf8(now);
    return entry;
}

// Changes the record in place, so keys not named here, such as "id", "created" and "metadata",
// keep their values.
void apply_entry_edit(Json& record, const Json& form, const CheckedEntryFields& fields, const QString& now)
{
    make_member_room(record, RECORD_MEMBERS);
    // Read before "category" is overwritten below. Only this fallback is cleaned; a newly typed
    // category is just trimmed.
    const QString old_category = clean(json_text(record, "category"));
    record["service"] = utf8(fields.service);
    const QString category = json_text(form, "category").trimmed();
    record["category"] = utf8(category.isEmpty() ? old_category : category);
    QStringList tags;
    if (const auto list = form.find("tags"); list != form.end() && list->is_array())
        for (const auto& t : *list)
            if (t.is_string()) tags << QString::fromStdString(t.get<std::string>());
    // The text fallback is cut at commas and empty pieces are dropped: "work, ,mail" gives "work"
    // and "mail".
    if (tags.isEmpty()) {
        QString text = json_text(form, "tag");
        if (text.isEmpty()) text = json_text(record, "tag");
        for (const QString& piece : text.split(','))
            if (!piece.trimmed().isEmpty()) tags << piece.trimmed();
    }
    set_tags(record, tags);
    record["username"] = utf8(fields.username);
    record["site"] = utf8(json_text(form, "site").trimmed());
    QString password = trimmed_field(form, "password");
    const core::TextWiper wipe_password{password};
    // The old bytes are overwritten first, since assigning a new text may release the old buffer
    // with the password still in it. A missing key is created as null by operator[], get_ptr()
    // then returns null and there is nothing to wipe.
    if (auto* old_password = record["password"].get_ptr<std::string*>()) wipe_bytes(*old_password);
    record["password"] = utf8(password);
    record["note"] = utf8(fields.note);
    if (auto* old_secret = record["totp_secret"].get_ptr<std::string*>()) wipe_bytes(*old_secret);
    record["totp_secret"] = field_utf8(form, "totp_secret");
    record["expiry_date"] = utf8(json_text(form, "expiry_date").trimmed());
    record["favorite"] = json_flag(form, "favorite");
    record["updated"] = utf8(now);
    // Scored from the trimmed text, the same one that was stored above.
    record["security_score"] = score_of(password);
}

// The payload's "site" becomes the record's "service", "user" its "username" and "notes" its
// "note". No "site", "tags", "favorite", "totp_secret" or "expiry_date" is written.
std::optional<Json> record_from_generator_payload(const Json& payload, const QString& id, const QString& now)
{
    const QString service = json_text(payload, "site").trimmed();
    QString password = trimmed_field(payload, "password");
    // Set up before the early return, so the password copy is covered on both ways out.
    const core::TextWiper wipe_password{password};
    if (service.isEmpty() || password.isEmpty()) return std::nullopt;
    Json entry = Json::object();
    make_member_room(entry, RECORD_MEMBERS);
    entry["id"] = utf8(id);
    entry["service"] = utf8(service);
    entry["category"] = utf8(json_text(payload, "category"));
    entry["username"] = utf8(json_text(payload, "user"));
    entry["password"] = utf8(password);
    entry["note"] = utf8(json_text(payload, "notes"));
    entry["tag"] = utf8(json_text(payload, "tag"));
    entry["security_score"] = score_of(password);
    entry["created"] = utf8(now);
    entry["updated"] = utf8(now);
    // Metadata is optional: if it is not a map, the key is left out of the record.
    if (const auto meta = payload.find("metadata"); meta != payload.end() && meta->is_object())
        entry["metadata"] = *meta;
    return entry;
}

bool entry_lacks_score(const Json& record)
{
    const auto it = record.find("security_score");
    // The order matters: the iterator is read only once it is known not to be the end, and the
    // text only once the type is known. The number 0 and a text such as "72" both count as scores.
    return it == record.end() || it->is_null() || (it->is_string() && it->get_ref<const std::string&>().empty());
}

QString entry_search_text(const Json& entry)
{
    // Empty parts are still joined: service "Mail", no category and user name "Bob" begin the text
    // with "mail  bob", two spaces between. Password, notes and site are left out, so a search
    // does not match on them.
    const QStringList parts = {json_text(entry, "service").trimmed(), json_text(entry, "category").trimmed(),
                               json_text(entry, "username").trimmed(), entry_tag_text(entry).trimmed(),
                               json_text(entry, "updated").trimmed()};
    return parts.join(' ').toLower();
}

// The query is used as given, so one with capitals finds nothing in the lower-cased text.
bool entry_matches_search(const Json& entry, const QString& lowered_query)
{
    if (!entry.is_object()) return false;
    return lowered_query.isEmpty() || entry_search_text(entry).contains(lowered_query);
}

QString table_category_key(const QString& category) { return category.trimmed().toLower(); }

bool table_filter_accepts(const QString& category_key, bool favorite, const QString& category_choice,
                          bool favorites_only)
{
    // The key must come from table_category_key(): a stored " Work " gives "work", which equals
    // the choice "Work" once lowered. The choice is not trimmed, and "All" is recognised only in
    // that exact spelling.
    if (category_choice != "All" && category_key != category_choice.toLower()) return false;
    return !favorites_only || favorite;
}

bool entry_passes_table_filter(const Json& entry, const QString& category_choice, bool favorites_only)
{
    if (!entry.is_object()) return false;
    return table_filter_accepts(table_category_key(json_text(entry, "category")), json_flag(entry, "favorite"),
                                category_choice, favorites_only);
}

}  // namespace qf::vault

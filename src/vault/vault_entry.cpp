#include "vault/vault_entry.h"

#include "core/password_score.h"
#include "core/validation.h"
#include "vault/tags.h"
#include "vault/vault_json.h"

#include <QStringList>

namespace qf::vault {
namespace {

std::string utf8(const QString& text) { return text.toStdString(); }

QString clean(const QString& text) { return QString::fromStdString(core::InputValidator::sanitize_string(utf8(text))); }

int score_of(const QString& password) { return core::score_single_password(utf8(password)).score; }

}  // namespace

Json entry_form_from_record(const Json& record)
{
    Json form = Json::object();
    QString name = json_text(record, "service");
    if (name.isEmpty()) name = json_text(record, "name");
    form["name"] = utf8(name);
    for (const char* key : {"category", "tag", "site", "username", "password"}) form[key] = utf8(json_text(record, key));
    QString notes = json_text(record, "note");
    if (notes.isEmpty()) notes = json_text(record, "notes");
    form["notes"] = utf8(notes);
    form["totp_secret"] = utf8(json_text(record, "totp_secret"));
    form["expiry_date"] = utf8(json_text(record, "expiry_date"));
    const auto tags = record.find("tags");
    form["tags"] = tags != record.end() && !tags->is_null() ? *tags : Json::array();
    form["favorite"] = json_flag(record, "favorite");
    return form;
}

CheckedEntryFields check_and_clean_entry_form(const Json& form, bool trim_username)
{
    CheckedEntryFields out;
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

Json record_from_form(const Json& form, const CheckedEntryFields& fields, const QString& id, const QString& now)
{
    const QString password = json_text(form, "password").trimmed();
    Json entry = Json::object();
    entry["id"] = utf8(id);
    entry["service"] = utf8(fields.service);
    entry["category"] = utf8(json_text(form, "category"));
    entry["username"] = utf8(fields.username);
    entry["site"] = utf8(json_text(form, "site").trimmed());
    entry["password"] = utf8(password);
    entry["note"] = utf8(fields.note);
    entry["tag"] = utf8(json_text(form, "tag").trimmed());
    const auto tags = form.find("tags");
    entry["tags"] = tags != form.end() && tags->is_array() ? *tags : Json::array();
    entry["totp_secret"] = utf8(json_text(form, "totp_secret"));
    entry["expiry_date"] = utf8(json_text(form, "expiry_date").trimmed());
    entry["favorite"] = json_flag(form, "favorite");
    entry["security_score"] = score_of(password);
    entry["created"] = utf8(now);
    entry["updated"] = utf8(now);
    return entry;
}

void apply_entry_edit(Json& record, const Json& form, const CheckedEntryFields& fields, const QString& now)
{
    const QString old_category = clean(json_text(record, "category"));
    record["service"] = utf8(fields.service);
    const QString category = json_text(form, "category").trimmed();
    record["category"] = utf8(category.isEmpty() ? old_category : category);
    QStringList tags;
    if (const auto list = form.find("tags"); list != form.end() && list->is_array())
        for (const auto& t : *list)
            if (t.is_string()) tags << QString::fromStdString(t.get<std::string>());
    if (tags.isEmpty()) {
        QString text = json_text(form, "tag");
        if (text.isEmpty()) text = json_text(record, "tag");
        for (const QString& piece : text.split(','))
            if (!piece.trimmed().isEmpty()) tags << piece.trimmed();
    }
    set_tags(record, tags);
    record["username"] = utf8(fields.username);
    record["site"] = utf8(json_text(form, "site").trimmed());
    const QString password = json_text(form, "password").trimmed();
    record["password"] = utf8(password);
    record["note"] = utf8(fields.note);
    record["totp_secret"] = utf8(json_text(form, "totp_secret"));
    record["expiry_date"] = utf8(json_text(form, "expiry_date").trimmed());
    record["favorite"] = json_flag(form, "favorite");
    record["updated"] = utf8(now);
    record["security_score"] = score_of(password);
}

std::optional<Json> record_from_generator_payload(const Json& payload, const QString& id, const QString& now)
{
    const QString service = json_text(payload, "site").trimmed();
    const QString password = json_text(payload, "password").trimmed();
    if (service.isEmpty() || password.isEmpty()) return std::nullopt;
    Json entry = Json::object();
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
    if (const auto meta = payload.find("metadata"); meta != payload.end() && meta->is_object())
        entry["metadata"] = *meta;
    return entry;
}

bool entry_lacks_score(const Json& record)
{
    const auto it = record.find("security_score");
    return it == record.end() || it->is_null() || (it->is_string() && it->get_ref<const std::string&>().empty());
}

QString entry_search_text(const Json& entry)
{
    const QStringList parts = {json_text(entry, "service").trimmed(), json_text(entry, "category").trimmed(),
                               json_text(entry, "username").trimmed(), entry_tag_text(entry).trimmed(),
                               json_text(entry, "updated").trimmed()};
    return parts.join(' ').toLower();
}

bool entry_matches_search(const Json& entry, const QString& lowered_query)
{
    if (!entry.is_object()) return false;
    return lowered_query.isEmpty() || entry_search_text(entry).contains(lowered_query);
}

bool entry_passes_table_filter(const Json& entry, const QString& category_choice, bool favorites_only)
{
    if (!entry.is_object()) return false;
    if (category_choice != "All" && json_text(entry, "category").trimmed().toLower() != category_choice.toLower())
        return false;
    return !favorites_only || json_flag(entry, "favorite");
}

}  // namespace qf::vault

/*
 * Turns a message key into text and puts that text on screen. A key goes through message_text,
 * which looks it up in MESSAGES and fills in its fields; show_text then picks a toast or a message
 * box by kind, and ask puts yes/no questions. The templates in the header build on these
 * functions. current_text and report_failure take no exception argument but read the failure being
 * handled, so they belong inside a catch block. The only shared state is the constant catalogue.
 */
#include "app/feedback.h"

#include "app/actions.h"
#include "app/log.h"
#include "app/prompts.h"
#include "app/ui_kit.h"
#include "common/errors.h"

namespace qf::app {

namespace {

constexpr const char* kLogUnit = "user_feedback";

}  // namespace

const std::vector<std::pair<std::string, std::string>>& UserFeedback::MESSAGES()
{
    // Built once, on the first call, and kept until the program ends, so the returned reference
    // stays valid. A vector rather than a map keeps the catalogue order.
    static const std::vector<std::pair<std::string, std::string>> messages = {
        {"no_selection", "Please select an item first"},
        {"multiple_selection", "Please select only one item"},
        {"save_success", "Changes saved successfully"},
        {"save_error", "Failed to save changes: {error}"},
        {"load_success", "Data loaded successfully"},
        {"load_error", "Failed to load data: {error}"},
        {"delete_success", "Item deleted successfully"},
        {"delete_error", "Failed to delete item: {error}"},
        {"delete_confirm", "Are you sure you want to delete this item?"},
        {"vault_unlock_success", "Vault unlocked successfully"},
        {"vault_unlock_error", "Failed to unlock vault: {error}"},
        {"vault_lock_success", "Vault locked"},
        {"vault_empty", "Vault is empty. Add your first entry!"},
        {"entry_add_success", "Entry added successfully"},
        {"entry_update_success", "Entry updated successfully"},
        {"entry_delete_success", "Entry deleted successfully"},
        {"entry_copy_success", "Copied to clipboard"},
        {"password_weak", "Warning: This password is weak. Consider using the generator."},
        {"password_reused", "Warning: This password is already used in another entry."},
        {"password_generated", "Secure password generated"},
        {"import_success", "{count} entries imported successfully"},
        {"import_error", "Import failed: {error}"},
        {"export_success", "Data exported successfully"},
        {"export_error", "Export failed: {error}"},
        {"backup_success", "Backup created successfully"},
        {"backup_restore_success", "Backup restored successfully"},
        {"backup_error", "Backup operation failed: {error}"},
        {"settings_save_success", "Settings saved"},
        {"settings_save_error", "Failed to save settings: {error}"},
        {"password_change_success", "Master password changed successfully"},
        {"password_change_error", "Failed to change password: {error}"},
        {"network_error", "Network error: Please check your connection"},
        {"server_error", "Server error: Please try again later"},
        {"file_not_found", "File not found: {path}"},
        {"file_permission_error", "Permission denied: {path}"},
        {"file_corrupt", "File appears to be corrupted: {path}"},
        {"operation_cancelled", "Operation cancelled"},
        {"operation_in_progress", "Operation in progress..."},
        {"please_wait", "Please wait..."},
    };
    return messages;
}

QString UserFeedback::message_text(const std::string& key, const Fields& fields)
{
    // Starting from the key gives the fallback: a key that matches no entry comes out as its own
    // text, so message_text("Hello") returns "Hello".
    std::string text = key;
    for (const auto& [k, v] : MESSAGES()) {
        if (k == key) {
            text = v;
            break;
        }
    }
    // Without fields the text is not formatted and a placeholder stays visible: "save_error" alone
    // gives "Failed to save changes: {error}". With count = 3, "import_success" gives "3 entries
    // imported successfully".
    if (!fields.empty()) {
        // A text whose fields do not fill is shown as it stands.
        best_effort("feedback.format", [&] { text = core::py_format(text, fields); });
    }
    return QString::fromStdString(text);
}

void UserFeedback::show_text(QWidget* parent, const QString& text, const std::string& kind)
{
    // The kind constants are plain C strings, but kind is a std::string, so == compares characters
    // and not addresses.
    if (kind == SUCCESS || kind == INFO)
        Toast::show(parent, text, QString::fromStdString(kind));
    else if (kind == ERROR)
        prompts().show_error(parent, "Error", text);
    else if (kind == WARNING)
        prompts().show_warning(parent, "Warning", text);
}

void UserFeedback::show(QWidget* parent, const std::string& key, const std::string& kind, const Fields& fields)
{
    show_text(parent, message_text(key, fields), kind);
}

bool UserFeedback::confirm(QWidget* parent, const std::string& key, const Fields& fields)
{
    return ask(parent, message_text(key, fields));
}

bool UserFeedback::ask(QWidget* parent, const QString& message)
{
    return prompts().ask_yes_no(parent, "Confirmation", message);
}

void UserFeedback::show_with_details(QWidget* parent, const QString& title, const QString& message,
                                     const QString& details)
{
    prompts().show_error(parent, title, message + "\n\nDetails:\n" + details);
}

bool UserFeedback::validate_selection(QWidget* parent, std::size_t selected_count, bool allow_multiple)
{
    // The user has already been told when this returns false, so a caller just stops. With two
    // items selected the answer is true only if allow_multiple is set.
    if (selected_count == 0) {
        show(parent, "no_selection", WARNING);
        return false;
    }
    if (selected_count > 1 && !allow_multiple) {
        show(parent, "multiple_selection", WARNING);
        return false;
    }
    return true;
}

void UserFeedback::show_action_result(QWidget* parent, bool success, const QString& success_text,
                                      const std::string& error_key, const std::optional<std::string>& error)
{
    // The two outcomes take different inputs: success_text is shown exactly as given, while
    // error_key is looked up in the catalogue. An error passed along with success is ignored.
    if (success) {
        show_text(parent, success_text, SUCCESS);
        return;
    }
    // "Unknown error" stands in only for a missing error; an empty string counts as given and
    // leaves nothing after the colon.
    show(parent, error_key, ERROR, {{"error", error ? *error : std::string("Unknown error")}});
}

std::string UserFeedback::current_text()
{
    // Lets the header's templates fetch the failure's text without calling current_error_text()
    // themselves.
    return current_error_text();
}

void UserFeedback::report_failure(QWidget* parent, const std::string& action_name, const QString& error_text)
{
    // Read once, before the box opens, and used for the box, the log and standard error alike.
    const std::string text = current_error_text();
    prompts().show_error(parent, "Error",
                         error_text.isEmpty() ? "Operation failed: " + QString::fromStdString(text) : error_text);
    // The log keeps the real cause even when error_text replaced it on screen: action "save"
    // failing with "disk full" logs "[ERROR save] disk full".
    log_error(kLogUnit, "[ERROR " + action_name + "] " + text);
    std::fprintf(stderr, "Traceback: %s: %s\n", current_error_kind().c_str(), text.c_str());
}

}  // namespace qf::app

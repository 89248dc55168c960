// The dashboard's rotation card: the rotations due now and due soon, each
// with a Config button that opens the rotation dialog for its entry.
//
// The card reads the rotation store afresh at every refresh (an unreadable
// store file lists nothing) and names rows from the open vault's document,
// which it asks for each time (a locked vault's empty document names every
// row "Unknown"). A save in the dialog writes the store, toasts the outcome
// and refreshes the rows.
#pragma once

#include "common/json_text.h"
#include "vault/password_rotation.h"
#include "vault/rotation_dialog.h"
#include "widgets/rotation_rules.h"
#include "widgets/widget_kit.h"

#include <QFrame>
#include <QPointer>

#include <filesystem>
#include <functional>
#include <vector>

class QVBoxLayout;

namespace qf::widgets {

struct RotationSources {
    // The open vault's document; nullptr when there is no vault to read.
    std::function<const Json*()> document;
    // Folder of the rotation store.
    std::filesystem::path store_dir = vault::default_rotation_dir();
    // Toasts (shown on the main window); the real toast when empty.
    ToastFn toast;
};

class RotationWidget : public QFrame {
    Q_OBJECT
public:
    RotationWidget(QWidget* parent, RotationSources sources);

    // Re-reads the store and redraws the rows.
    void refresh();
    // The Config button's action.
    void _on_rotate_click(const QString& entry_id);

    const std::vector<RotationRow>& rows() const { return rows_; }
    // The rotation dialog opened last, while it is open.
    vault::RotationDialog* open_dialog() const { return dialog_; }

private:
    void _create_rotation_card(const RotationRow& row);
    const Json* document() const;

    RotationSources sources_;
    QVBoxLayout* content_ = nullptr;
    std::vector<RotationRow> rows_;
    QPointer<vault::RotationDialog> dialog_;
};

}  // namespace qf::widgets

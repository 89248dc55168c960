// The six-step first-launch wizard: language, welcome, mode, master
// password, quick settings and a recap. It hands the user's choices (or
// nothing when closed) to its completion callback exactly once.
//
// Keys: no button is a default button; Return on steps 1 to 4 does what Next
// does and nothing on the other steps; Escape does nothing. Only the
// window's close control cancels the set-up.
#pragma once

#include "app/step_wizard.h"
#include "common/json_text.h"

#include <QPointer>

#include <functional>
#include <optional>

class QComboBox;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;
class QHBoxLayout;

namespace qf::app {
class PageHost;
}

namespace qf::wizards {

using WizardCallback = std::function<void(const std::optional<qf::Json>& choices)>;

class FirstLaunchWizard : public app::StepWizard {
    Q_OBJECT
public:
    FirstLaunchWizard(QWidget* parent, WizardCallback on_complete);
    ~FirstLaunchWizard() override;

    // The choices so far (holds the master password in clear once step 3 is
    // passed; never logged).
    qf::Json user_choices;

    void choose_language(const std::string& language);
    void choose_mode(const std::string& mode);
    // The recap's start button: hands the choices over and closes.
    void finish();

    // Widgets of the current step (for tests and the step checks).
    QPointer<QPushButton> back_button;
    QPointer<QPushButton> next_button;
    QPointer<QLineEdit> password_entry;
    QPointer<QLineEdit> confirm_entry;
    QPointer<QComboBox> auto_lock_menu;
    QPointer<QCheckBox> clipboard_switch;
    QPointer<QWidget> content;
    QPointer<QWidget> progress_row;

    bool english() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    // The steps: 0 language, 1 welcome, 2 mode, 3 master password, 4 quick
    // settings, 5 recap. Next checks step 3 and keeps step 4's choices.
    void build_step(int step) override;
    void draw_progress() override;
    void step_cleared() override;
    void step_shown(int step) override;
    bool leave_step(int step, bool forward) override;
    void build_step0();
    void build_step1();
    void build_step2();
    void build_step3();
    void build_step4();
    void build_step5();
    void update_buttons();
    bool check_step3();
    void capture_step4();
    void report(const std::optional<qf::Json>& choices);

    WizardCallback on_complete_;
    bool reported_ = false;
    bool english_ = false;
    QVBoxLayout* content_layout_ = nullptr;
    QHBoxLayout* progress_layout_ = nullptr;
};

// Builds the wizard over `window` and waits (handling events) until it is gone.
void show_first_launch_wizard(app::PageHost* window, WizardCallback on_complete);

}  // namespace qf::wizards

namespace qf::wizards {
// Test seam: replaces what show_first_launch_wizard does (nullptr/empty
// restores the real modal wizard).
void set_wizard_runner_for_tests(std::function<void(app::PageHost*, WizardCallback)> runner);
}  // namespace qf::wizards

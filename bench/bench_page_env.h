// The surroundings of a widget benchmark that drives the vault page: data
// folder and home in a temporary folder of their own, the settings read
// from there, profile PRO, toasts dropped. Made after the QApplication
// (offscreen_platform() before it); the folders are let go with it.
#pragma once

#include "app/ui_kit.h"
#include "core/paths.h"
#include "core/paths_for_tests.h"
#include "core/settings_core.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace qf::bench {

inline void offscreen_platform() { qputenv("QT_QPA_PLATFORM", "offscreen"); }

struct PageBenchEnv {
    QTemporaryDir dir;

    PageBenchEnv()
    {
        core::set_data_dir_for_tests(dir.path().toStdString());
        core::set_user_home_for_tests((dir.path() + "/home").toStdString());
        core::reload_core_settings();
        core::set_vault_profile("PRO");
        app::set_toast_sink_for_tests([](const QString&, const QString&) {});
    }
    ~PageBenchEnv()
    {
        core::set_data_dir_for_tests({});
        core::set_user_home_for_tests({});
    }
    PageBenchEnv(const PageBenchEnv&) = delete;
    PageBenchEnv& operator=(const PageBenchEnv&) = delete;
};

}  // namespace qf::bench

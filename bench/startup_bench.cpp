// Start-up benchmark: from process start to the main window shown, and to
// the dashboard (the start page) painted over the locked vault.
//
// Copies the program (and the sealing library) into a fresh data folder that
// holds only the first-launch marker and a settings file with debug mode on,
// starts it on the offscreen platform (or the display in use when
// QF_BENCH_PLATFORM is set) and reads its start-up timer line and the
// dashboard's first-paint line from standard error. Prints the median of the
// program's own timer and of the times seen from outside (spawn to each
// line). No vault file exists, so the dashboard shows the locked vault.
//
// Usage: startup_bench [path/to/quillforge] [runs]
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double median(std::vector<double> v)
{
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString program =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QCoreApplication::applicationDirPath() + "/quillforge";
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 15;
    if (!QFileInfo::exists(program)) {
        std::fprintf(stderr, "program not found: %s\n", qPrintable(program));
        return 2;
    }
    const QRegularExpression timer_line("\\[PERF\\] Startup: main window shown after (\\d+) ms");
    const QRegularExpression painted_line("\\[PERF\\] Startup: dashboard painted");
    std::vector<double> inside, outside, painted;
    for (int run = 0; run < runs; ++run) {
        QTemporaryDir dir;
        QTemporaryDir home;
        const QString exe = dir.filePath("quillforge");
        QFile::copy(program, exe);
        QFile::setPermissions(exe, QFileDevice::ExeOwner | QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QFile::copy(QFileInfo(program).dir().filePath("libsealcask.so.1"), dir.filePath("libsealcask.so.1"));
        QFile marker(dir.filePath("wizard_complete.json"));
        marker.open(QIODevice::WriteOnly);
        marker.write("{}");
        marker.close();
        QFile settings(dir.filePath("settings.json"));
        settings.open(QIODevice::WriteOnly);
        settings.write("{\n  \"debug_mode_enabled\": true\n}");
        settings.close();

        QProcess p;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        env.insert("QT_QPA_PLATFORM", qEnvironmentVariable("QF_BENCH_PLATFORM", "offscreen"));
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(dir.path());
        QElapsedTimer clock;
        clock.start();
        p.setReadChannel(QProcess::StandardError);
        p.start(exe, {});
        QByteArray err;
        bool found = false;
        bool found_paint = false;
        while (!(found && found_paint) && clock.elapsed() < 20000 && p.state() != QProcess::NotRunning) {
            p.waitForReadyRead(20);
            err += p.readAllStandardError();
            const QString text = QString::fromUtf8(err);
            const auto m = timer_line.match(text);
            if (!found && m.hasMatch()) {
                outside.push_back(static_cast<double>(clock.elapsed()));
                inside.push_back(m.captured(1).toDouble());
                found = true;
            }
            if (!found_paint && painted_line.match(text).hasMatch()) {
                painted.push_back(static_cast<double>(clock.elapsed()));
                found_paint = true;
            }
        }
        p.kill();
        p.waitForFinished(5000);
        if (!found || !found_paint) {
            std::fprintf(stderr, "run %d: no start-up timer or dashboard paint line\n%s\n", run, err.constData());
            return 1;
        }
    }
    std::printf("runs: %d\n", runs);
    std::printf("start-up timer (main to window shown), median: %.0f ms\n", median(inside));
    std::printf("spawn to window shown (seen from outside), median: %.0f ms\n", median(outside));
    std::printf("spawn to dashboard painted, locked vault (seen from outside), median: %.0f ms (target < 400 ms: %s)\n",
                median(painted), median(painted) < 400 ? "met" : "NOT met");
    return 0;
}

// Start-up of KRAVin3 to its first view shown (offscreen), against a bare MDI
// window with one child as the anchor. Goal: under 300 ms.
#include "main_frame.h"
#include "shell_application.h"
#include "silent_prompt.h"

#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

QApplication& app()
{
    // argc and argv are static because QApplication keeps references to them for as long as it
    // lives.
    static int argc = 1;
    static char arg0[] = "shell_bench";
    static char* argv[] = {arg0, nullptr};
    // Offscreen is chosen only when no platform is already set, and it is set before the
    // QApplication that reads it is built.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Built on the first call and never deleted, so one application serves the whole run.
    static QApplication* instance = new QApplication(argc, argv);
    return *instance;
}

// Times a bare main window with an MDI area and one child, shown and given one pass of events;
// start-up is compared with this anchor.
double anchorMs()
{
    const auto t0 = Clock::now();
    QMainWindow window;
    auto* area = new QMdiArea(&window);
    window.setCentralWidget(area);
    window.resize(1025, 580);
    window.show();
    QMdiSubWindow* sub = area->addSubWindow(new QWidget);
    sub->resize(1001, 482);
    sub->show();
    QCoreApplication::processEvents();
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

void BM_StartupToFirstView(benchmark::State& state)
{
    app();
    QTemporaryDir dir;
    kravin::bench::SilentPrompt prompt;
    double total = 0, anchor = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        kravin::shell::ShellOptions options;
        options.folders = kravin::shell::ShellFolders::besideProgram(KRAVIN_SAMPLE_TABLES "/..");
        // The profile sits in a temporary folder, apart from the user's own settings.
        options.profile = std::make_shared<QSettings>(dir.filePath(QStringLiteral("profile.ini")), QSettings::IniFormat);
        options.prompt = &prompt;
        kravin::shell::ShellApplication shell(std::move(options));
        // No project path is given; a failed start-up ends the loop.
        if (!kravin::shell::runStartup(shell, std::nullopt)) {
            state.SkipWithError("start-up failed");
            break;
        }
        QCoreApplication::processEvents();  // the first paint of the frame and its view
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        // With manual time, only the span from start-up to first paint is reported; shutdown and
        // the anchor below fall outside it.
        state.SetIterationTime(ms / 1000.0);
        total += ms;

        state.PauseTiming();
        kravin::shell::runShutdown(shell);
        anchor += anchorMs();
        state.ResumeTiming();
    }
    const double n = static_cast<double>(state.iterations());
    if (n > 0) {
        state.counters["startup_ms"] = total / n;
        state.counters["anchor_ms"] = anchor / n;
        // Start-up over anchor: for example, 180 ms against 60 ms gives 3.0. The n > 0 check keeps
        // the averages from dividing by zero.
        state.counters["ratio"] = anchor > 0 ? total / anchor : 0;
        state.counters["goal_ms"] = 300;
    }
}
BENCHMARK(BM_StartupToFirstView)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

// Start-up of KRAVin3 with a full project (64 stations of 16 cards, 490 MB in 2,241
// files) to its first view shown (offscreen), beside unzip of the same archive and a
// bare MDI window with one child. Goal: under 400 ms.
#include "archive.h"
#include "full_project.h"
#include "main_frame.h"
#include "project.h"
#include "shell_application.h"
#include "silent_prompt.h"
#include "temp_dir.h"

#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSettings>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

namespace {

using Clock = std::chrono::steady_clock;
using namespace kravin;

// One QApplication for the run, offscreen unless a platform is already set; argc and argv stay
// static because it keeps references to them.
QApplication& app()
{
    static int argc = 1;
    static char arg0[] = "shell_bench";
    static char* argv[] = {arg0, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* instance = new QApplication(argc, argv);
    return *instance;
}

// Writes the full project, packs it into Full.KRA and then deletes the project folder, so only the
// archive is left for start-up to open.
struct Archive {
    test::TempDir dir;
    std::string path;
    Archive()
    {
        model::StampProjectVersion();
        bench::writeFullProject(dir / "work");
        path = dir / "Full.KRA";
        // A failed pack is only reported on stderr; construction still completes.
        if (!model::ZipFolder(path, dir / "work")) std::fprintf(stderr, "pack failed\n");
        std::filesystem::remove_all(dir / "work");
    }
};

// Built on first use and shared by the benchmark and unzipMs.
Archive& archive()
{
    static Archive a;
    return a;
}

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

// Times one unzip of the archive into a fresh folder; the folder is removed before and after, so
// no files pile up between iterations.
double unzipMs()
{
    const std::string out = archive().dir / "unzipped";
    std::filesystem::remove_all(out);
    const auto t0 = Clock::now();
    bench::run("unzip -q " + bench::shellQuoted(archive().path) + " -d " + bench::shellQuoted(out));
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    std::filesystem::remove_all(out);
    return ms;
}

void BM_StartupWithFullProject(benchmark::State& state)
{
    app();
    Archive& a = archive();
    kravin::bench::SilentPrompt prompt;
    double total = 0, anchor = 0, unzip = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        shell::ShellOptions options;
        options.folders = shell::ShellFolders::besideProgram(KRAVIN_SAMPLE_TABLES "/..");
        // The profile file sits in the archive's temporary folder, apart from the user's own
        // settings.
        options.profile = std::make_shared<QSettings>(QString::fromStdString(a.dir / "profile.ini"), QSettings::IniFormat);
        options.prompt = &prompt;
        shell::ShellApplication shell(std::move(options));
        // Start-up is given the archive's path to open.
        if (!shell::runStartup(shell, a.path)) {
            state.SkipWithError("start-up failed");
            break;
        }
        QCoreApplication::processEvents();  // the first paint of the frame and its view
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        state.SetIterationTime(ms / 1000.0);
        total += ms;

        // Shutdown, the bare-window anchor and the unzip comparison are measured while timing is
        // paused, so with manual time only the start-up figure is reported.
        state.PauseTiming();
        shell::runShutdown(shell);
        anchor += anchorMs();
        unzip += unzipMs();
        state.ResumeTiming();
    }
    const double n = static_cast<double>(state.iterations());
    if (n > 0) {
        state.counters["startup_ms"] = total / n;
        state.counters["goal_ms"] = 400;
        state.counters["unzip_ms"] = unzip / n;
        state.counters["window_ms"] = anchor / n;
        // Averages over the iterations; for example, a total of 1750 ms over 5 runs prints 350 ms.
        std::printf("start-up with a full project to its first view: %.0f ms (goal < 400 ms); "
                    "unzip of its archive %.0f ms, bare window %.0f ms\n",
                    total / n, unzip / n, anchor / n);
    }
}
BENCHMARK(BM_StartupWithFullProject)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

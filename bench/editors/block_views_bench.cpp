// Opening the Function Block Setting dialog on a block of 99 items and 16
// terminals, and a full repaint of the function block list, each beside a
// plain baseline of the same size. Goals: 30 ms and 8 ms (goal_ms).
#include "block_list_view.h"
#include "block_setting_dialog.h"

#include "KRAVinA.h"
#include "silent_prompt.h"
#include "temp_dir.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTableWidget>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

namespace {

using namespace kravin;
using namespace kravin::editors::blocks;

// Makes one QApplication on first use and keeps it for the whole run; every benchmark calls this
// first, since widgets need the application object.
QApplication& app()
{
    static QApplication* instance = [] {
        // An offscreen platform is chosen unless one is set already, so the benchmarks run without
        // a display.
        if (!std::getenv("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        // argc and argv are static because QApplication keeps references to them while it lives.
        static int argc = 1;
        static char name[] = "block_views_bench";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    return *instance;
}

// Host for both editors that is offline, has no clipboard and declines every choice, so only
// building and painting are timed.
struct Host final : BlockListHost, BlockSettingHost {
    bool online() const override { return false; }
    void setModified() override {}
    std::optional<std::string> chooseFunction(const editors::FunctionChoices&) override { return std::nullopt; }
    bool runBlockSetting() override { return false; }
    std::optional<BlockClipboardRecord> clipboard() const override { return std::nullopt; }
    void setClipboard(const BlockClipboardRecord&) override {}
};

// The sample tables with a block "BIG" of 99 items and 16 terminals allowed in
// every group of a QV200 card, and a unit that uses all 100 groups.
struct Fixture {
    // tables receives a copy of the sample tables plus the generated files; work is the project
    // folder.
    test::TempDir tables, work;
    model::CardKindMasters masters;
    model::SystemConfigTables config;
    std::unique_ptr<model::UnitContext> unit;
    bench::SilentPrompt prompt;
    Host host;

    // The table files are written before the masters are loaded from them, and config is set
    // before the unit is built from it.
    Fixture()
    {
        std::filesystem::copy(KRAVIN_SAMPLE_TABLES, tables.path(), std::filesystem::copy_options::recursive);
        {
            // BIG's table is a title line, then ITEM00 to ITEM98 as INT4, then ITEM99 as NON, then
            // TERM00 to TERM15. For example, i = 5 writes "ITEM05,INT4,Item 05,I05,s,5,0_9999".
            std::ofstream big(tables / "QV200/100/BIG.KRAT");
            big << "Large block\n";
            for (int i = 0; i < 100; ++i) {
                char line[96];
                if (i == 99)
                    std::snprintf(line, sizeof line, "ITEM%02d,NON\n", i);
                else
                    std::snprintf(line, sizeof line, "ITEM%02d,INT4,Item %02d,I%02d,s,%d,0_9999\n", i, i, i, i);
                big << line;
            }
            // Ids are padded to two digits: t = 3 writes "TERM03,A,Terminal,T3,20".
            for (int t = 0; t < 16; ++t) big << "TERM" << (t < 10 ? "0" : "") << t << ",A,Terminal,T" << t << ",20\n";
        }
        {
            std::ofstream valid(tables / "QV200___100.KRAT");
            // Lists BIG under every group: g = 7 writes "GROUP=07" and then "55BIG".
            for (int g = 0; g < 100; ++g) valid << "GROUP=" << (g < 10 ? "0" : "") << g << "\n55BIG\n";
        }
        const std::string folder = tables.str() + "/";
        model::LoadCardKindMasters(masters, folder);
        config.stationKind[1] = masters.station.find("RNH6");
        config.cardKind[1][0] = masters.card.find("QV200");
        unit = std::make_unique<model::UnitContext>(masters, config, folder, work.str());
        // After the project "B" is made, its 500-byte head for station 1, card 0 is read. It is
        // then overwritten with 100 five-byte records, one for each group, and written back.
        KRAVinA_Proj_Create("B", "", "", work.str().c_str());
        char head[500] = {};
        KRAVinA_Data_Get(1, 0, head, work.str().c_str());
        for (int g = 0; g < 100; ++g) std::memcpy(head + 5 * g, "55BIG", 5);
        KRAVinA_Data_Write(1, 0, head, work.str().c_str());
        // The current station and card are set before SelectCurrentUnit and LoadUnitBlocks use
        // them.
        unit->g_curStation = 1;
        unit->g_curCard = 1;
        unit->SelectCurrentUnit();
        unit->LoadUnitBlocks(1);
        unit->g_curGroup = 31;
    }
};

// Built once and shared by both benchmarks that use it, so setup is not timed.
Fixture& fixture()
{
    static Fixture f;
    return f;
}

// Each iteration reloads the item list, builds the dialog and grabs it, so layout and painting are
// timed. A row count other than 99 marks the run as an error.
void BM_BlockSettingOpen(benchmark::State& state)
{
    app();
    Fixture& f = fixture();
    for (auto _ : state) {
        f.unit->LoadBlockItemList();
        BlockSettingDialog dialog(*f.unit, f.prompt, res::Language::English, f.host);
        if (dialog.editor().rows().size() != 99) state.SkipWithError("not 99 rows");
        // grab paints the dialog offscreen; DoNotOptimize keeps the result from being discarded.
        const QPixmap shown = dialog.grab();
        benchmark::DoNotOptimize(shown.cacheKey());
    }
    // goal_ms is reported beside the measured time for comparison; nothing checks it.
    state.counters["goal_ms"] = 30;
}
BENCHMARK(BM_BlockSettingOpen)->Unit(benchmark::kMillisecond);

// Baseline: a plain table widget of the same rows and columns filled and shown.
void BM_PlainTableFill(benchmark::State& state)
{
    app();
    for (auto _ : state) {
        QDialog dialog;
        dialog.resize(760, 520);
        // 100 rows by 6 columns, 600 items, one fewer row than the unit's groups would need.
        auto* table = new QTableWidget(100, 6, &dialog);
        table->resize(740, 440);
        for (int r = 0; r < 100; ++r)
            for (int c = 0; c < 6; ++c) table->setItem(r, c, new QTableWidgetItem(QStringLiteral("Item %1").arg(r)));
        const QPixmap shown = dialog.grab();
        benchmark::DoNotOptimize(shown.cacheKey());
    }
}
BENCHMARK(BM_PlainTableFill)->Unit(benchmark::kMillisecond);

// The editor and view are built once outside the loop, so only the repaint of the viewport is
// timed.
void BM_BlockListRepaint(benchmark::State& state)
{
    app();
    Fixture& f = fixture();
    UnitBlockUndoHost undoHost(*f.unit);
    model::CBlockUndo undo(undoHost);
    BlockListEditor editor(*f.unit, undo, f.prompt, f.host);
    BlockListView view(editor, *f.unit, res::Language::English);
    view.resize(900, 500);
    // The image takes the viewport's size after the resize, which is smaller than 900 by 500 by
    // the view's frame and bars.
    QImage image(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        view.viewport()->render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["goal_ms"] = 8;
}
BENCHMARK(BM_BlockListRepaint)->Unit(benchmark::kMillisecond);

// Baseline: the 100 cells filled without frames or texts.
void BM_PlainCellFill(benchmark::State& state)
{
    app();
    QImage image(900, 500, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // A painter is opened for each iteration and ended before the image bits are read.
        QPainter p(&image);
        p.fillRect(image.rect(), Qt::white);
        for (int c = 0; c < 100; ++c) {
            // The same 100 cell rectangles the list lays out, filled grey with nothing else drawn.
            const ListRect r = listCellRect(c);
            p.fillRect(r.x, r.y, r.width, r.height, QColor(192, 192, 192));
        }
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_PlainCellFill)->Unit(benchmark::kMillisecond);

}  // namespace

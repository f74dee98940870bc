// File > Print and Print Preview from the analog terminal connection view and
// the analog step of Bulk Print, through the real main frame, printed into
// PDF files and read back with pdftotext. Printing leaves the current unit
// and the work folder as they were.
#include "KRAVinA.h"
#include "anatan_page.h"
#include "child_frame.h"
#include "dentan_view.h"
#include "dentan_page.h"
#include "command_ids.h"
#include "model_select.h"
#include "pdf_chooser.h"
#include "pdf_pages.h"
#include "print_service.h"
#include "system_cells.h"
#include "temp_dir.h"
#include "text_codec.h"
#include "wiring_road.h"
#include "unit_files.h"
#include "wiring_tiles.h"
#include "print_pages.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QSettings>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <map>

namespace kravin::shell {
namespace {

using test::WiringRoad;

// Also answers the Number of Print Pages question, keeping what it was asked.
class PagedPdfChooser final : public test::PdfChooser {
public:
    using test::PdfChooser::PdfChooser;
    bool confirmPages(const print::TileGrid& tiles, bool preview, res::Language, QWidget*) override
    {
        asked.push_back({tiles, preview});
        return acceptPages;
    }

    bool acceptPages = true;
    std::vector<std::pair<print::TileGrid, bool>> asked;
};

bool shows(const std::string& page, const std::string& part) { return page.find(part) != std::string::npos; }

using Files = std::map<std::string, std::vector<char>>;
Files snapshot(const std::filesystem::path& root)
{
    Files files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root))
        if (e.is_regular_file())
            files[std::filesystem::relative(e.path(), root).string()] = test::readFileAs<std::vector<char>>(e.path());
    return files;
}

struct UnitState {
    int station, card;
    std::string model;
    std::array<model::BlockCode, model::kGroups> blocks;
    bool operator==(const UnitState&) const = default;
};

class WiringPrintTest : public WiringRoad {
protected:
    std::shared_ptr<PagedPdfChooser> pdf;
    print::TileGrid lastTiles;
    int scale = 100;
    bool fit = true;

    void SetUp() override
    {
        pdf = std::make_shared<PagedPdfChooser>(dir.str());
        printerChooser = pdf;
        services.askPrintScale = [this](int) { return std::optional<PrintSettings>(PrintSettings{0, scale, fit}); };
        start();
        makeProject();
    }

    // Station 0 (RNH6) with a QV200 card in slot 1: blocks 30 and 32 ADS, 31
    // LAG; a line 30.OT1 -> 31.IN1 with two bends; block 32 never placed.
    void makeProject()
    {
        session().g_projectName = "Plant";
        // Their boxes on the communication diagram.
        placeStation(0, "RNH6", 4, 12);
        placeCard(0, 1, "QV200", 40, 12);
        writeUnitFile(0, 0, {{0, "00SYS"}, {1, "01CTL"}, {80, "94SSW"}, {30, "51ADS"}, {31, "60LAG"}, {32, "51ADS"}},
                      {{31, 10, "3004"}}, {{30, {20, 10}}, {31, {20, 40}}});
        writeLine(0, 1, 31, 10, {{15, 30}, {15, 22}});
    }

    void openAnalogView()
    {
        app->unitSelection().select(0, 1);
        app->unitSelection().loadUnitBlocks();
        ASSERT_TRUE(frame().trigger(cmd::ViewAnaTan));
        ASSERT_NE(app->anaTanPage(), nullptr);
        frame().mdiArea()->setActiveSubWindow(frame().frame(ViewKind::AnaTan));
        ASSERT_EQ(frame().activeKind(), ViewKind::AnaTan);
    }

    UnitState unitState()
    {
        const model::UnitContext& u = app->unitContext();
        return {u.g_curStation, u.g_curCard, std::string(u.model()), u.g_unitBlocks};
    }
};

TEST_F(WiringPrintTest, PrintFromTheAnalogViewFittedAndTiled)
{
    openAnalogView();
    const Files before = snapshot(work());
    const UnitState unitBefore = unitState();

    // Fitted: one page, no page count asked.
    ASSERT_TRUE(frame().trigger(cmd::FilePrint));
    ASSERT_EQ(pdf->files.size(), 1u);
    EXPECT_TRUE(pdf->asked.empty());
    auto pages = test::pdfPageTexts(pdf->files[0]);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_TRUE(shows(pages[0], "*KRAVin3 Analog Connection*"));
    EXPECT_TRUE(shows(pages[0], "Project Name :Plant"));
    EXPECT_TRUE(shows(pages[0], "STATION:00 CARD:0 QV200"));
    for (const char* text : {"G30", "G31", "G32", "ADS(51)", "LAG(60)", "IN1", "OT1"})
        EXPECT_TRUE(shows(pages[0], text)) << text;

    // At 100 %: the tiles are counted on the chosen printer and confirmed.
    fit = false;
    ASSERT_TRUE(frame().trigger(cmd::FilePrint));
    ASSERT_EQ(pdf->asked.size(), 1u);
    const print::TileGrid tiles = pdf->asked[0].first;
    EXPECT_FALSE(pdf->asked[0].second);
    EXPECT_GT(tiles.total, 1);
    ASSERT_EQ(pdf->files.size(), 2u);
    pages = test::pdfPageTexts(pdf->files[1]);
    ASSERT_EQ(static_cast<int>(pages.size()), tiles.total);
    for (int i = 0; i < tiles.total; ++i) EXPECT_TRUE(shows(pages[static_cast<std::size_t>(i)], "(" + std::to_string(i + 1) + ")"));
    EXPECT_TRUE(shows(pages[0], "G30"));  // the top left tile

    // Cancel in the Number of Print Pages dialog prints nothing.
    pdf->acceptPages = false;
    ASSERT_TRUE(frame().trigger(cmd::FilePrint));
    ASSERT_EQ(pdf->files.size(), 3u);
    EXPECT_FALSE(std::filesystem::exists(pdf->files[2]));

    // The toolbar's preview takes the zoom box's scale and shows "Preview" pages.
    pdf->acceptPages = true;
    ASSERT_TRUE(frame().trigger(cmd::ToolPreview));
    ASSERT_EQ(pdf->asked.size(), 3u);
    EXPECT_TRUE(pdf->asked[2].second);
    ASSERT_EQ(pdf->files.size(), 4u);
    EXPECT_EQ(static_cast<int>(test::pdfPageTexts(pdf->files[3]).size()), pdf->asked[2].first.total);

    // The unit and the work folder are as they were.
    EXPECT_TRUE(unitState() == unitBefore);
    EXPECT_TRUE(snapshot(work()) == before);
}

TEST_F(WiringPrintTest, BulkPrintAddsTheAnalogPagesOfEveryCard)
{
    app->unitSelection().select(0, 1);
    app->unitSelection().loadUnitBlocks();
    const Files before = snapshot(work());
    const UnitState unitBefore = unitState();
    QString status;
    bool analogOffered = false;
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [&, timer] {
        auto* d = qobject_cast<print::BulkPrintDialog*>(QApplication::activeModalWidget());
        if (!d) return;
        timer->stop();
        timer->deleteLater();
        analogOffered = d->check(print::CheckAnalog)->isEnabled() && d->check(print::CheckAnalog)->isChecked() &&
                        d->check(print::CheckComm)->isEnabled() && d->check(print::CheckComm)->isChecked();
        for (int id : {print::CheckCover, print::CheckSystem, print::CheckBlockList, print::CheckBlockSetting,
                       print::CheckSequence, print::CheckLadder})
            d->check(id)->setChecked(false);
        QObject::connect(d, &print::BulkPrintDialog::finished, d, [d, &status] {
            status = d->statusText();
            QTimer::singleShot(0, d->closeButton(), &QPushButton::click);
        });
        d->startButton()->click();
    });
    timer->start();
    ASSERT_TRUE(frame().trigger(cmd::FileBulkPrint));
    EXPECT_TRUE(analogOffered);
    EXPECT_EQ(status.toStdString(), "Printing is completed.");
    ASSERT_EQ(pdf->files.size(), 1u);
    const auto pages = test::pdfPageTexts(pdf->files[0]);
    // The communication diagram of the project, then the one card's analog diagram, each fitted.
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_TRUE(shows(pages[0], "*KRAVin3 Communication Terminal*"));
    EXPECT_TRUE(shows(pages[0], "Station:00 Card:0 QV200"));
    EXPECT_TRUE(shows(pages[0], "Digital Out"));
    EXPECT_TRUE(shows(pages[0], "(1)"));
    EXPECT_TRUE(shows(pages[1], "*KRAVin3 Analog Connection*"));
    EXPECT_TRUE(shows(pages[1], "Print all jobs"));
    EXPECT_TRUE(shows(pages[1], "(2)"));
    EXPECT_TRUE(shows(pages[1], "G31"));
    // Block 32 was never placed: printed at its default place, not written.
    EXPECT_TRUE(shows(pages[1], "G32"));
    EXPECT_TRUE(unitState() == unitBefore);
    EXPECT_TRUE(snapshot(work()) == before);
    // Reading a diagram for printing leaves the unit image without default places.
    auto snap = app->printService().analogSnapshot(false);
    ASSERT_TRUE(snap);
    EXPECT_TRUE(snap->diagram.blocks[32].drawn);
    EXPECT_NE(snap->diagram.blocks[32].x, 0);
    int x = -1, y = -1;
    KRAVinA_Data_XY_Get(32, &x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
}

TEST_F(WiringPrintTest, PrintFromTheCommunicationView)
{
    app->unitSelection().select(0, 1);
    app->unitSelection().loadUnitBlocks();
    ASSERT_TRUE(frame().trigger(cmd::ViewDenTan));
    frame().mdiArea()->setActiveSubWindow(frame().frame(ViewKind::DenTan));
    ASSERT_EQ(frame().activeKind(), ViewKind::DenTan);
    const Files before = snapshot(work());
    const UnitState unitBefore = unitState();
    ASSERT_TRUE(frame().trigger(cmd::FilePrint));
    ASSERT_EQ(pdf->files.size(), 1u);
    auto pages = test::pdfPageTexts(pdf->files[0]);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_TRUE(shows(pages[0], "*KRAVin3 Communication Terminal*"));
    EXPECT_TRUE(shows(pages[0], "Project Name :Plant"));
    EXPECT_TRUE(shows(pages[0], "Station:00 Card:0 QV200"));
    EXPECT_FALSE(shows(pages[0], "(1)"));
    fit = false;
    scale = 100;
    ASSERT_TRUE(frame().trigger(cmd::FilePrint));
    ASSERT_EQ(pdf->asked.size(), 1u);
    ASSERT_EQ(pdf->files.size(), 2u);
    pages = test::pdfPageTexts(pdf->files[1]);
    EXPECT_EQ(static_cast<int>(pages.size()), pdf->asked[0].first.total);
    EXPECT_TRUE(shows(pages[0], "(1)"));
    EXPECT_TRUE(unitState() == unitBefore);
    EXPECT_TRUE(snapshot(work()) == before);
}

TEST_F(WiringPrintTest, CardsOfOneSlotInThreeStationsPrintAsThreeBoxesAtTheirSlots)
{
    for (int s : {1, 2, 5}) {
        test::chooseModel("QV200", "1.00");
        test::doubleClickSystemCell(*app->systemView(), s, 1);
        ASSERT_EQ(app->unitContext().unitKindName(s, 1).substr(0, 6), "QV200 ") << s;
    }
    ASSERT_TRUE(frame().trigger(cmd::ViewDenTan));
    frame().mdiArea()->setActiveSubWindow(frame().frame(ViewKind::DenTan));
    ASSERT_EQ(frame().activeKind(), ViewKind::DenTan);
    ASSERT_TRUE(frame().trigger(cmd::FilePrint));
    ASSERT_EQ(pdf->files.size(), 1u);
    const auto pages = test::pdfPageWords(pdf->files[0]);
    ASSERT_EQ(pages.size(), 1u);
    std::map<std::string, std::vector<test::PdfWord>> captions;
    for (const test::PdfWord& w : pages[0]) captions[w.text].push_back(w);
    for (const char* s : {"Station:01", "Station:02", "Station:05"}) ASSERT_EQ(captions[s].size(), 1u) << s;
    const test::PdfWord& a = captions["Station:01"][0];
    const test::PdfWord& b = captions["Station:02"][0];
    const test::PdfWord& e = captions["Station:05"][0];
    // One row; one station's column apart, wider than a caption, and station 5 four columns on.
    EXPECT_NEAR(a.yMin, b.yMin, 0.1);
    EXPECT_NEAR(a.yMin, e.yMin, 0.1);
    const double column = b.xMin - a.xMin;
    EXPECT_GT(column, a.xMax - a.xMin);
    EXPECT_NEAR(e.xMin - a.xMin, 4 * column, 0.02 * column);
}

// A jump label "JB" from Station:03 Card:1 terminal 12 (CAO) to Station:00 Card:3
// terminal 20 (CAI), the lowest item of the diagram, printed at 72 %: both labels,
// names and all, are on the pages.
TEST_F(WiringPrintTest, AScaledPrintHoldsEveryJumpLabelWhole)
{
    // The tile a page holds at 72 %, from a first print of the diagram.
    fit = false;
    scale = 72;
    ASSERT_TRUE(frame().trigger(cmd::ViewDenTan));
    frame().mdiArea()->setActiveSubWindow(frame().frame(ViewKind::DenTan));
    ASSERT_TRUE(frame().trigger(cmd::FilePrint));
    ASSERT_EQ(pdf->asked.size(), 1u);
    const int tile = pdf->asked[0].first.tileHeight, pitch = print::printPitch(72, print::kLogicalDpi);
    frame().views().closeAllViews();
    pdf->asked.clear();
    pdf->files.clear();
    // The CAI's card so low that the rows down to its label's line (Y + 9) just fill the tiles
    // down, and the label's name (Y + 10) would be the next tile's.
    const int lowest = tile / pitch - 9;
    ASSERT_GT(lowest, 19 + 12);
    placeCard(0, 3, "QV200", 4, lowest);
    placeCard(3, 1, "QV200", 3 * 24 + 4, 13 + 6);
    writeUnitFile(0, 2, {{0, "00SYS"}, {20, "33CAI"}});
    writeUnitFile(3, 0, {{0, "00SYS"}, {12, "34CAO"}});
    ASSERT_TRUE(frame().trigger(cmd::ViewDenTan));
    DenTanPage* page = app->denTanPage();
    ASSERT_NE(page, nullptr);
    frame().mdiArea()->setActiveSubWindow(frame().frame(ViewKind::DenTan));
    struct Jump final : wiring::comm::DenTanDialogs {
        std::optional<wiring::comm::DevicePlace> deviceLayout(const std::string&, const std::string&) override
        {
            return std::nullopt;
        }
        std::optional<std::string> jumpName() override { return std::string("JB"); }
        std::optional<std::pair<int, std::uint32_t>> lineFormat(int, std::uint32_t) override { return std::nullopt; }
    } jump;
    page->view()->setDialogs(&jump);
    const auto& table = page->view()->editor().table();
    const model::CommLinkSlot* from = table.slot(3, 0);
    const model::CommLinkSlot* to = table.slot(0, 2);
    ASSERT_TRUE(from && to);
    ASSERT_EQ(from->terminals[1].kind, 4);
    ASSERT_EQ(to->terminals[9].kind, 3);
    // The label is added on each terminal's symbol (the view unscrolled, at its own pitch).
    const int p = page->view()->pitch();
    page->view()->setScroll(0, 0);
    page->view()->runCommand(wiring::comm::dencmd::AddJump, QPoint((from->x + 5) * p, (from->y - 5) * p));
    page->view()->runCommand(wiring::comm::dencmd::AddJump, QPoint((to->x + 5) * p, (to->y + 4) * p));
    ASSERT_EQ(std::string(table.terminal(0, 2, 20)->text.data()), "JB");
    for (int st = 0; st < model::kStations; ++st)
        for (int k = 0; k <= 16; ++k)
            if (table.slots[st][k].used) {
                EXPECT_LE(table.slots[st][k].y, to->y) << "the CAI's box is the lowest";
            }

    ASSERT_TRUE(frame().trigger(cmd::FilePrint));
    ASSERT_EQ(pdf->files.size(), 1u);
    const auto pages = test::pdfPageWords(pdf->files[0]);
    ASSERT_EQ(static_cast<int>(pages.size()), pdf->asked.at(0).first.total);
    // A name counts where it stands whole inside a page's tile (the tile clips what lies beyond).
    const double toPoints = 72.0 / print::kLogicalDpi, height = tile * 100.0 / 85;
    const double top = height * 10 / 100 * toPoints, bottom = (height * 10 / 100 + tile) * toPoints;
    int labels = 0;
    for (const auto& words : pages)
        for (const test::PdfWord& w : words)
            if (w.text == "JB" && w.yMin >= top - 1 && w.yMax <= bottom + 1) ++labels;
    EXPECT_EQ(labels, 2);
}

TEST_F(WiringPrintTest, NumberOfPrintPagesDialog)
{
    print::TileGrid tiles;
    tiles.across = 3;
    tiles.down = 2;
    tiles.total = 6;
    print::PrintPagesDialog printing(tiles, false, res::Language::English);
    EXPECT_EQ(printing.across()->text().toStdString(), "3");
    EXPECT_EQ(printing.down()->text().toStdString(), "2");
    EXPECT_EQ(printing.total()->text().toStdString(), "6");
    EXPECT_TRUE(printing.total()->isReadOnly());
    EXPECT_EQ(printing.okButton()->text().toStdString(), "OK");
    print::PrintPagesDialog previewing(tiles, true, res::Language::English);
    EXPECT_EQ(previewing.okButton()->text().toStdString(), "Preview");
}

// Qt's own preview, as the Print Preview window shows it at a zoom: the
// picture of its first page.
class ShownPreviewChooser final : public test::PdfChooser {
public:
    using test::PdfChooser::PdfChooser;
    bool confirmPages(const print::TileGrid&, bool, res::Language, QWidget*) override { return true; }
    void preview(QPrinter& printer, const std::function<void(QPrinter*)>& paint, QWidget*) override
    {
        QPrintPreviewWidget widget(&printer);
        QObject::connect(&widget, &QPrintPreviewWidget::paintRequested, &widget, [&paint](QPrinter* p) { paint(p); });
        widget.resize(1400, 1300);
        widget.show();
        widget.updatePreview();
        widget.setZoomFactor(zoom);
        widget.setCurrentPage(1);
        QCoreApplication::processEvents();
        shown = widget.grab().toImage();
    }
    double zoom = 1.0;
    QImage shown;
};

// The header of the page a preview shows: the rows of its rulings and the
// first and last row of each line of blue text in it.
struct ShownHeader {
    std::vector<int> rulings;
    std::vector<std::pair<int, int>> texts;

    explicit ShownHeader(const QImage& image)
    {
        // The first page is the white sheet at the top of the preview's background.
        const auto white = [&image](int x, int y) { return image.pixel(x, y) == qRgb(255, 255, 255); };
        int top = 0, left = -1, right = -1;
        for (; top < image.height() && left < 0; ++top)
            for (int x = 0; x < image.width(); ++x)
                if (white(x, top)) {
                    if (left < 0) left = x;
                    right = x;
                }
        if (left < 0) return;
        int bottom = top;
        while (bottom + 1 < image.height() && white(left + 1, bottom + 1)) ++bottom;
        const int width = right - left + 1;
        const int x7 = left + width * 7 / 100, x65 = left + width * 65 / 100;
        bool inText = false;
        for (int y = top; y < top + (bottom - top) / 8; ++y) {
            int run = 0, longest = 0;
            bool blue = false;
            for (int x = left; x <= right; ++x) {
                const QRgb p = image.pixel(x, y);
                const bool tinted = qBlue(p) - qRed(p) > 40;
                // A ruling runs on where a text sits on it too.
                run = qGray(p) < 230 ? run + 1 : 0;
                longest = std::max(longest, run);
                blue = blue || (x >= x7 && x < x65 && tinted);
            }
            if (longest > width * 2 / 5) rulings.push_back(y);
            if (blue && !inText) texts.push_back({y, y});
            if (blue) texts.back().second = y;
            inText = blue;
        }
    }
    // Every text line stands between two rulings and touches none.
    bool textsInTheirRows() const
    {
        if (rulings.empty()) return false;
        for (const auto& [first, last] : texts) {
            if (first <= rulings.front() || last >= rulings.back()) return false;
            for (int r : rulings)
                if (r >= first && r <= last) return false;
        }
        return true;
    }
};

class JapanesePreviewTest : public WiringPrintTest {
protected:
    void SetUp() override
    {
        QSettings(QString::fromStdString(dir / "profile.ini"), QSettings::IniFormat)
            .setValue(QStringLiteral("KRAVin/LANGUAGE"), QStringLiteral("ja"));
        chooser = std::make_shared<ShownPreviewChooser>(dir.str());
        printerChooser = chooser;
        start();
        makeProject();
        // A project named in Japanese: its header line has no Latin letter after the label.
        session().g_projectName = model::utf8ToCp932("テスト工場");
    }
    std::shared_ptr<ShownPreviewChooser> chooser;
};

// LANGUAGE=ja: the toolbar's Print Preview of the analog and of the
// communication view shows the header's texts in their rows, where the page
// prints them, at the zooms of 51.2, 68.2 and 90.7 %.
TEST_F(JapanesePreviewTest, HeaderTextsStayInTheirRowsOfTheFrame)
{
    ASSERT_EQ(app->language(), res::Language::Japanese);
    for (ViewKind kind : {ViewKind::AnaTan, ViewKind::DenTan}) {
        if (kind == ViewKind::AnaTan) {
            openAnalogView();
        } else {
            ASSERT_TRUE(frame().trigger(cmd::ViewDenTan));
            frame().mdiArea()->setActiveSubWindow(frame().frame(ViewKind::DenTan));
        }
        ASSERT_EQ(frame().activeKind(), kind);
        for (double zoom : {0.512, 0.682, 0.907}) {
            SCOPED_TRACE(zoom);
            chooser->zoom = zoom;
            ASSERT_TRUE(frame().trigger(cmd::ToolPreview));
            const ShownHeader header(chooser->shown);
            EXPECT_EQ(header.texts.size(), kind == ViewKind::AnaTan ? 3u : 2u);
            EXPECT_TRUE(header.textsInTheirRows());
        }
    }
}

}  // namespace
}  // namespace kravin::shell

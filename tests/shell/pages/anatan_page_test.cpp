// The analog terminal connection view through the real main frame: opened on
// a card, blocks dropped from the palette, a line drawn with two bends, saved
// and opened again.
#include "analog_dialogs.h"
#include "anatan_page.h"
#include "block_setting_dialog.h"
#include "child_frame.h"
#include "file_size_limit.h"
#include "file_writes.h"
#include "command_ids.h"
#include "modal_script.h"
#include "model_select.h"
#include "pty_server.h"
#include "small_dialogs.h"
#include "system_cells.h"
#include "wiring_road.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include <deque>

namespace kravin::shell {
namespace {

using test::WiringRoad;

using ScriptedDialogs = test::ScriptedAnalogDialogs;

// Sets one item of the Function Block Setting grid and presses OK.
void settingItem(editors::blocks::BlockSettingDialog* d, int item, const char* value)
{
    const auto& rows = d->editor().rows();
    for (std::size_t r = 0; r < rows.size(); ++r)
        if (rows[r].index == item)
            d->gridModel()->setData(d->gridModel()->index(static_cast<int>(r), 3), QString::fromLatin1(value),
                                    Qt::EditRole);
    d->accept();
}

// A mouse move without buttons, as the pointer crosses the view.
void hover(QWidget* w, QPoint at)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(w, &move);
}

class AnaTanPageTest : public WiringRoad {
protected:
    AnaTanPage* page() { return app->anaTanPage(); }
    QWidget* viewport() { return page()->view()->viewport(); }
    QPoint cell(int x, int y) const { return {x * 16, y * 16}; }

    // Station 0 with a QV200 card in slot 1, saved as plant.KRA.
    std::string saveFixtureProject()
    {
        placeStation(0, "RNH6");
        placeCard(0, 1, "QV200");
        return saveProject();
    }

    void openOnCard()
    {
        app->unitSelection().select(0, 1);
        ASSERT_TRUE(frame().trigger(cmd::ViewAnaTan));
        ASSERT_NE(page(), nullptr);
        page()->view()->setDialogs(&dialogs);
        page()->resize(1200, 1000);
    }

    void dropItem(const std::string& name, QPoint at) { dropPaletteItem(*page()->palette(), viewport(), name, at); }

    // ADS (block 30 at (12, 17)) and LAG (block 31 at (12, 47)), their wire drawn by hand
    // with two bends: from ADS's output down to row 30, across, and up into LAG's input 11.
    void dropTwoBlocksAndDrawABentWire()
    {
        dialogs.groups = {30, 31};
        dropItem("ADS", cell(20, 20));
        dropItem("LAG", cell(20, 50));
        QWidget* vp = viewport();
        QTest::mouseClick(vp, Qt::LeftButton, Qt::NoModifier, cell(14, 23));
        hover(vp, cell(30, 25) + QPoint(0, 2));
        QTest::mouseClick(vp, Qt::LeftButton, Qt::NoModifier, cell(30, 25) + QPoint(0, 2));
        hover(vp, cell(30, 40));
        QTest::mouseClick(vp, Qt::LeftButton, Qt::NoModifier, cell(30, 40));
        QTest::mouseClick(vp, Qt::LeftButton, Qt::NoModifier, cell(14, 44) + QPoint(4, 0));
    }

    ScriptedDialogs dialogs;
};

TEST_F(AnaTanPageTest, DropTwoBlocksConnectThemWithTwoBendsSaveAndReopen)
{
    start();
    const std::string path = saveFixtureProject();
    openOnCard();
    EXPECT_EQ(frame().frame(ViewKind::AnaTan)->view(), page());
    EXPECT_TRUE(page()->palette()->isVisible());
    EXPECT_FALSE(frame().views().frameExists(ViewKind::System));

    dialogs.groups = {30, 31};
    dropItem("ADS", cell(20, 20));  // block 30 at (12, 17)
    dropItem("LAG", cell(20, 50));  // block 31 at (12, 47)
    const wiring::AnalogDiagram& d = page()->view()->editor().diagram();
    ASSERT_TRUE(d.blocks[30].drawn);
    ASSERT_TRUE(d.blocks[31].drawn);
    EXPECT_EQ(std::make_pair(d.blocks[30].x, d.blocks[30].y), std::make_pair(12, 17));
    EXPECT_EQ(std::make_pair(d.blocks[31].x, d.blocks[31].y), std::make_pair(12, 47));
    EXPECT_TRUE(frame().action(cmd::EditUndo)->isEnabled());

    // From ADS's output (pin column 14, row 25) right, down, then into LAG's input.
    QWidget* vp = viewport();
    QTest::mouseClick(vp, Qt::LeftButton, Qt::NoModifier, cell(14, 23));
    ASSERT_EQ(page()->view()->editor().line().mode, 2);
    hover(vp, cell(30, 25) + QPoint(0, 2));
    QTest::mouseClick(vp, Qt::LeftButton, Qt::NoModifier, cell(30, 25) + QPoint(0, 2));
    hover(vp, cell(30, 40));
    QTest::mouseClick(vp, Qt::LeftButton, Qt::NoModifier, cell(30, 40));
    ASSERT_EQ(page()->view()->editor().line().points.size(), 2u);
    ASSERT_EQ(page()->view()->editor().line().mode, 2);
    QTest::mouseClick(vp, Qt::LeftButton, Qt::NoModifier, cell(14, 44) + QPoint(4, 0));
    const wiring::DiagramInput* in = d.input(31, 11);
    ASSERT_NE(in, nullptr);
    ASSERT_TRUE(in->connected);
    EXPECT_EQ(in->sourceBlock, 30);
    ASSERT_EQ(in->line.kind, 2);
    EXPECT_EQ(std::make_pair(in->line.px[0], in->line.py[0]), std::make_pair(30, 40));
    EXPECT_EQ(std::make_pair(in->line.px[1], in->line.py[1]), std::make_pair(30, 25));

    // The picture shows the line: the vertical run at column 30 is drawn.
    QImage image(1000, 800, QImage::Format_RGB32);
    {
        QPainter painter(&image);
        page()->view()->render(painter, image.size());
    }
    EXPECT_NE(image.pixelColor(30 * 16, 32 * 16 + 5), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(31 * 16 + 4, 32 * 16 + 5), QColor(Qt::white));

    ASSERT_TRUE(frame().trigger(cmd::FileSave));
    const auto unitFile = work() / model::unitDataPath(0, 1);
    const auto aconFile = work() / model::aconPath(0, 1);
    const std::vector<char> unitBytes = test::fileBytes(unitFile), aconBytes = test::fileBytes(aconFile);
    ASSERT_FALSE(unitBytes.empty());

    ASSERT_TRUE(frame().trigger(cmd::FileNew));
    EXPECT_FALSE(frame().views().frameExists(ViewKind::AnaTan));
    prompt.file(path);
    ASSERT_TRUE(frame().trigger(cmd::FileOpen));
    EXPECT_EQ(test::fileBytes(work() / model::unitDataPath(0, 1)), unitBytes);
    EXPECT_EQ(test::fileBytes(work() / model::aconPath(0, 1)), aconBytes);

    openOnCard();
    const wiring::DiagramInput* again = page()->view()->editor().diagram().input(31, 11);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->connected);
    EXPECT_EQ(again->line.kind, 2);
}

// A line drawn by hand whose analog connection file cannot take it (the disk full) is
// told once; the view shows what the files hold (the reference without the bends), the
// file keeps its bytes, and Undo takes back what the unit file took.
TEST_F(AnaTanPageTest, ALineTheAnalogFileDoesNotTakeIsToldAndUndone)
{
    start();
    saveFixtureProject();
    openOnCard();
    dialogs.groups = {30, 31};
    dropItem("ADS", cell(20, 20));
    dropItem("LAG", cell(20, 50));
    ASSERT_TRUE(frame().trigger(cmd::FileSave));
    const auto aconFile = work() / model::aconPath(0, 1);
    const std::vector<char> aconBytes = test::fileBytes(aconFile);
    prompt.clearLog();

    QWidget* vp = viewport();
    {
        test::FileSizeLimit full(400000);  // the unit file (361300 bytes) fits, the analog one does not
        QTest::mouseClick(vp, Qt::LeftButton, Qt::NoModifier, cell(14, 23));
        hover(vp, cell(30, 25) + QPoint(0, 2));
        QTest::mouseClick(vp, Qt::LeftButton, Qt::NoModifier, cell(30, 25) + QPoint(0, 2));
        hover(vp, cell(30, 40));
        QTest::mouseClick(vp, Qt::LeftButton, Qt::NoModifier, cell(30, 40));
        QTest::mouseClick(vp, Qt::LeftButton, Qt::NoModifier, cell(14, 44) + QPoint(4, 0));
    }
    EXPECT_EQ(prompt.ids(), std::vector<int>{model::kMsgUnitNotWritten});
    EXPECT_EQ(test::fileBytes(aconFile), aconBytes);
    const wiring::AnalogDiagram& d = page()->view()->editor().diagram();
    ASSERT_NE(d.input(31, 11), nullptr);
    EXPECT_EQ(d.input(31, 11)->line.kind, 0) << "no bend reached the file";
    EXPECT_EQ(page()->view()->editor().line().mode, 0);
    ASSERT_TRUE(frame().trigger(cmd::EditUndo));
    EXPECT_FALSE(page()->view()->editor().diagram().input(31, 11)->connected);
    EXPECT_TRUE(page()->view()->editor().diagram().blocks[31].drawn);
}

TEST_F(AnaTanPageTest, ABendPointDragIsOneStepOfUndoAndRedo)
{
    start();
    saveFixtureProject();
    openOnCard();
    dropTwoBlocksAndDrawABentWire();
    const wiring::AnalogDiagram& d = page()->view()->editor().diagram();
    const auto bend = [&d](int i) {
        const wiring::DiagramInput* in = d.input(31, 11);
        return in && in->connected && in->line.kind == 2
                   ? std::make_pair(in->line.px[static_cast<std::size_t>(i)], in->line.py[static_cast<std::size_t>(i)])
                   : std::make_pair(-1, -1);
    };
    ASSERT_EQ(bend(0), std::make_pair(30, 40));

    // The line is selected, its lower bend dragged to the right and let go.
    QWidget* vp = viewport();
    QTest::mouseClick(vp, Qt::LeftButton, Qt::NoModifier, cell(30, 32));
    ASSERT_TRUE(page()->view()->editor().line().selected);
    QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, cell(30, 40));
    for (int x = 31; x <= 36; ++x) {
        QMouseEvent move(QEvent::MouseMove, QPointF(cell(x, 40)), vp->mapToGlobal(QPointF(cell(x, 40))), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(vp, &move);
    }
    QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, cell(36, 40));
    ASSERT_EQ(bend(0), std::make_pair(36, 40));
    EXPECT_EQ(bend(1), std::make_pair(30, 25));

    // Undo takes back the drag and nothing before it; Redo brings it again.
    ASSERT_TRUE(frame().trigger(cmd::EditUndo));
    EXPECT_EQ(bend(0), std::make_pair(30, 40));
    EXPECT_EQ(bend(1), std::make_pair(30, 25));
    EXPECT_TRUE(d.blocks[31].drawn);
    ASSERT_TRUE(frame().trigger(cmd::EditRedo));
    EXPECT_EQ(bend(0), std::make_pair(36, 40));
    EXPECT_EQ(bend(1), std::make_pair(30, 25));
}

// Edit > Comment: Escape and Enter stay in the comment; Tab leaves the field
// for the buttons, so "ab", Tab, "cd" and OK store "ab".
TEST_F(AnaTanPageTest, CommentDialogKeepsEnterAndEscapeAndTabMovesToItsButtons)
{
    start();
    saveFixtureProject();
    app->unitSelection().select(0, 1);
    ASSERT_TRUE(frame().trigger(cmd::ViewAnaTan));  // the view's own dialogs
    bool keptOpen = false, leftField = false, reachedOk = false;
    QString afterTab;
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<editors::CommentDialog*>(QApplication::activeModalWidget());
        if (!d) {
            if (QWidget* w = QApplication::activeModalWidget()) w->close();
            return;
        }
        d->edit()->setFocus();
        QTest::keyClicks(d->edit(), QStringLiteral("pump"));
        QTest::keyClick(d->edit(), Qt::Key_Escape);
        QTest::keyClick(d->edit(), Qt::Key_Return);
        keptOpen = d->isVisible();
        d->edit()->clear();
        QTest::keyClicks(d->edit(), QStringLiteral("ab"));
        QTest::keyClick(d->edit(), Qt::Key_Tab);
        afterTab = d->edit()->toPlainText();
        leftField = d->focusWidget() != d->edit();
        QTest::keyClicks(d->focusWidget(), QStringLiteral("cd"));
        auto* ok = d->findChild<QPushButton*>(QStringLiteral("IDOK"));
        for (int i = 0; i < 8 && d->focusWidget() != ok && d->focusWidget(); ++i)
            QTest::keyClick(d->focusWidget(), Qt::Key_Tab);
        reachedOk = d->focusWidget() == ok;
        if (reachedOk) QTest::keyClick(ok, Qt::Key_Space);
        if (d->isVisible()) d->accept();
    });
    ASSERT_TRUE(frame().trigger(cmd::EditComment));
    EXPECT_TRUE(keptOpen);
    EXPECT_EQ(afterTab, QStringLiteral("ab"));
    EXPECT_TRUE(leftField);
    EXPECT_TRUE(reachedOk);
    model::CCommentMap* layer = page()->view()->editor().comments();
    ASSERT_NE(layer, nullptr);
    ASSERT_TRUE(layer->used(0));
    EXPECT_EQ(layer->record(0).textView(), "ab");
}

// Comment boxes through Edit > Comment show their text as an edit control does: 255
// letters without a blank in 25 x 10 cells fill the box line by line, and four lines
// in a box with room for three show as the first three alone.
TEST_F(AnaTanPageTest, CommentTextWrapsLongWordsAndDropsAPartlyVisibleLastLine)
{
    start();
    saveFixtureProject();
    openOnCard();
    model::CCommentMap* layer = page()->view()->editor().comments();
    ASSERT_NE(layer, nullptr);
    // Edit > Comment with the text, then the box white, moved to (x, 2) and sized w x h.
    const auto addBox = [&](const std::string& text, int x, int w, int h) {
        dialogs.commentText = text;
        ASSERT_TRUE(frame().trigger(cmd::EditComment));
        int slot = -1;
        for (int s = 0; s < model::kLayerSlots; ++s)
            if (layer->used(s) && layer->record(s).textView() == text) slot = s;
        ASSERT_GE(slot, 0);
        ASSERT_TRUE(layer->SetText(slot, text, 0x00FFFFFF));  // white, as the dialog's colour
        ASSERT_TRUE(layer->SetRect(slot, x, 2, w, h));
    };
    addBox(std::string(255, 'W'), 2, 25, 10);
    addBox("Line A\r\nLine B\r\nLine C\r\nLine D", 30, 12, 4);
    addBox("Line A\r\nLine B\r\nLine C", 44, 12, 4);
    addBox("Line A\r\nLine B", 58, 12, 4);
    page()->view()->editor().comments()->RemoveAll();
    QImage image(1200, 400, QImage::Format_RGB32);
    {
        QPainter painter(&image);
        page()->view()->render(painter, image.size());
    }
    // A box's pixels with the two its text is shifted by (the view is not scrolled).
    const auto box = [&](int x, int w, int h) { return QRect(QPoint(x * 16, 2 * 16), QSize(w * 16 + 4, h * 16 + 4)); };
    int lowerInk = 0;
    const QRect word = box(2, 25, 10);
    for (int y = word.top() + 16 * 6; y < word.bottom() - 6; ++y)
        for (int x = word.left() + 2; x < word.left() + 16 * 25 - 2; ++x)
            if (qGray(image.pixel(x, y)) < 128) ++lowerInk;
    EXPECT_GT(lowerInk, 0) << "the letters past the first line";
    EXPECT_TRUE(image.copy(box(30, 12, 4)) == image.copy(box(44, 12, 4))) << "the fourth line is drawn";
    EXPECT_FALSE(image.copy(box(44, 12, 4)) == image.copy(box(58, 12, 4)));
}

// A full layer of junction dots refuses the 101st from the context menu without a word,
// in Japanese as in English.
TEST_F(AnaTanPageTest, AHundredFirstJunctionDotIsRefusedSilently)
{
    {
        QSettings pre(QString::fromStdString(dir / "profile.ini"), QSettings::IniFormat);
        pre.setValue(QStringLiteral("KRAVin/LANGUAGE"), QStringLiteral("ja"));
    }
    start();
    saveFixtureProject();
    openOnCard();
    model::CFigureMap* dots = page()->view()->editor().figures();
    ASSERT_NE(dots, nullptr);
    for (int i = 0; i < model::kLayerSlots; ++i) ASSERT_TRUE(dots->AddFigure(2 + i % 50, 2 + 2 * (i / 50), 0));
    const auto file = work() / model::figureFileName(0, 1);
    const std::vector<char> before = test::fileBytes(file);
    ASSERT_EQ(before.size(), model::kFigureBlockBytes);
    prompt.clearLog();

    const QString entry =
        test::chooseFromContextMenu(viewport(), cell(40, 30) + QPoint(8, 8), wiring::anacmd::DrawJunction);
    EXPECT_EQ(entry, QString::fromUtf8("接続点の描画"));
    EXPECT_TRUE(prompt.ids().empty());
    EXPECT_EQ(test::fileBytes(file), before);
    EXPECT_FALSE(dots->HitTest(40, 30));
}

// Another version of the card keeps its analog diagram as it was drawn: by Select
// version and by Synchronize version against a unit of that version, the blocks stay
// where they stood, the line still meets them through its bends, and the junction dot
// and the comment stay. Change device to another kind with the same blocks keeps them
// where they stood too.
TEST_F(AnaTanPageTest, AVersionChangeKeepsTheBlocksWithTheirLines)
{
    qvsim::SimCard unit;
    unit.model = "QV200";
    unit.baudIndex = 1;
    unit.bank0[0] = {{0, "0"}, {52, "0001"}, {96, "03"}, {99, "1.10"}};
    qvsim::PtyServer server({unit});
    std::string error;
    ASSERT_TRUE(server.start(error)) << error;

    start();
    placeStation(0, "63NW");  // a station whose slots take QV cards
    placeCard(0, 1, "QV200");
    saveProject();
    openOnCard();
    dropTwoBlocksAndDrawABentWire();
    ASSERT_TRUE(page()->view()->editor().diagram().input(31, 11)->connected);
    dialogs.commentText = "pump";
    ASSERT_TRUE(frame().trigger(cmd::EditComment));
    ASSERT_TRUE(page()->view()->editor().figures()->AddFigure(30, 33, 0));
    ASSERT_TRUE(frame().frame(ViewKind::AnaTan)->close());
    ASSERT_TRUE(frame().trigger(cmd::ViewSystem) || frame().views().frameExists(ViewKind::System));
    ShellSystemView* system = app->systemView();
    ASSERT_NE(system, nullptr);
    model::SystemConfigTables& t = app->systemTables();
    const int qv200 = app->masters().card.find("QV200   ");

    // The diagram as the view shows it when it opens again.
    const auto expectDiagramKept = [&](const char* what, bool layers) {
        SCOPED_TRACE(what);
        app->unitSelection().select(0, 1);
        ASSERT_TRUE(frame().trigger(cmd::ViewAnaTan));
        page()->view()->setDialogs(&dialogs);
        const wiring::AnalogDiagram& d = page()->view()->editor().diagram();
        ASSERT_TRUE(d.blocks[30].drawn && d.blocks[31].drawn);
        EXPECT_EQ(std::make_pair(d.blocks[30].x, d.blocks[30].y), std::make_pair(12, 17));
        EXPECT_EQ(std::make_pair(d.blocks[31].x, d.blocks[31].y), std::make_pair(12, 47));
        const wiring::DiagramInput* in = d.input(31, 11);
        ASSERT_NE(in, nullptr);
        EXPECT_TRUE(in->connected);
        EXPECT_EQ(in->sourceBlock, 30);
        ASSERT_EQ(in->line.kind, 2);
        EXPECT_EQ(std::make_pair(in->line.px[0], in->line.py[0]), std::make_pair(30, 40));
        EXPECT_EQ(std::make_pair(in->line.px[1], in->line.py[1]), std::make_pair(30, 25));
        if (layers) {
            EXPECT_TRUE(page()->view()->editor().comments()->used(0));
            EXPECT_TRUE(page()->view()->editor().figures()->HitTest(30, 33));
        }
        ASSERT_TRUE(frame().frame(ViewKind::AnaTan)->close());
        ASSERT_TRUE(frame().trigger(cmd::ViewSystem) || frame().views().frameExists(ViewKind::System));
    };

    // Select version 1.00 -> 1.20.
    test::answerNextDialog<editors::SelectVersionDialog>([](editors::SelectVersionDialog* d) {
        const auto rows = d->list()->findItems(QStringLiteral("1.20"), Qt::MatchStartsWith);
        ASSERT_FALSE(rows.isEmpty());
        d->list()->setCurrentItem(rows.front());
        d->accept();
    });
    prompt.answer(8100, model::Answer::Ok);
    ASSERT_TRUE(test::chooseSystemCommand(*app->systemView(), 0, 1, editors::syscmd::SelectVersion));
    ASSERT_EQ(t.cardVersion[0][0], app->masters().card.findVersion(qv200, "1.20")) << ::testing::PrintToString(prompt.ids());
    expectDiagramKept("Select version", true);

    // Synchronize version with a unit of 1.10 on the port.
    app->settings().PortAllocation[0] = {server.devicePath(), server.devicePath(), "QVxxx(JOV-US)", 0};
    prompt.answer(8100, model::Answer::Ok);
    ASSERT_TRUE(test::chooseSystemCommand(*app->systemView(), 0, 1, editors::syscmd::SynchronizeVersion));
    ASSERT_EQ(t.cardVersion[0][0], app->masters().card.findVersion(qv200, "1.10"));
    expectDiagramKept("Synchronize version", true);

    // Change device to a QV210, whose groups 30 and 31 take the same blocks.
    test::chooseModel("QV210", "1.00");
    prompt.answer(8100, model::Answer::Ok);
    ASSERT_TRUE(test::chooseSystemCommand(*app->systemView(), 0, 1, editors::syscmd::ChangeDevice));
    ASSERT_EQ(app->unitContext().unitKindName(0, 1), "QV210   ");
    expectDiagramKept("Change device", false);
    server.stop();
}

TEST_F(AnaTanPageTest, OpenMarksAskBeforeTheViewIsLeft)
{
    start();
    saveFixtureProject();
    openOnCard();
    dialogs.groups = {30};
    dropItem("ADS", cell(20, 20));
    // An open jump mark: the view asks before it closes.
    struct Labels final : ScriptedDialogs {
        std::optional<std::string> jumpLabel() override { return std::string("X1"); }
    } labels;
    page()->view()->setDialogs(&labels);
    ASSERT_TRUE(page()->view()->editor().AddJumpAt(30, 2, 0));
    prompt.answer(wiring::kMsgJumpsOpen, model::Answer::Cancel);
    EXPECT_FALSE(frame().frame(ViewKind::AnaTan)->close());
    EXPECT_TRUE(frame().views().frameExists(ViewKind::AnaTan));
    // The bar's Close asks the same.
    ChildFrame* child = frame().frame(ViewKind::AnaTan);
    auto* close = child->findChild<QPushButton*>(QStringLiteral("button1133"));
    ASSERT_NE(close, nullptr);
    ASSERT_NE(child->findChild<QWidget*>(QStringLiteral("infoBar169")), nullptr);
    prompt.answer(wiring::kMsgJumpsOpen, model::Answer::Cancel);
    close->click();
    EXPECT_TRUE(frame().views().frameExists(ViewKind::AnaTan));
    prompt.answer(wiring::kMsgJumpsOpen, model::Answer::Ok);
    close->click();
    EXPECT_FALSE(frame().views().frameExists(ViewKind::AnaTan));
}

// A block dropped at the top-left corner keeps its input pins and their jump
// marks on the canvas: a jump added on IN2 from the context menu is drawn there
// and a click picks it.
TEST_F(AnaTanPageTest, ABlockDroppedAtTheTopKeepsItsInputMarksOnTheCanvas)
{
    start();
    saveFixtureProject();
    openOnCard();
    struct Labels final : ScriptedDialogs {
        std::optional<std::string> jumpLabel() override { return std::string("Z"); }
    } labels;
    labels.groups = {2};
    page()->view()->setDialogs(&labels);
    dropItem("BCA", cell(2, 1));
    const wiring::AnaTanEditor& editor = page()->view()->editor();
    const wiring::DiagramBlock& bca = editor.diagram().blocks[2];
    ASSERT_TRUE(bca.drawn);
    ASSERT_EQ(bca.inputs.size(), 2u);
    EXPECT_EQ(bca.x, 0);
    // The input pins (rows y - 4 to y - 1) and an input mark with its label (rows y - 7 to y - 4).
    EXPECT_GE(bca.y - 7, 0);

    // Right-click IN2, then "Add jump destination".
    const QPoint in2 = cell(bca.x + 4, bca.y - 2) + QPoint(8, 8);
    ASSERT_FALSE(test::chooseFromContextMenu(viewport(), in2, wiring::anacmd::AddJump).isEmpty());
    ASSERT_EQ(editor.openJumps().size(), 1u);
    const wiring::CJumpRecord mark = *editor.openJumps().begin();
    EXPECT_EQ(mark.name, "Z");
    EXPECT_EQ(mark.side, 1);
    EXPECT_EQ(mark.terminal, 1);

    // Its stem runs down from row y - 6 at column x + 5, its label stands above it.
    const int column = bca.x + 5, row = bca.y - 6;
    QImage image(1000, 800, QImage::Format_RGB32);
    {
        QPainter painter(&image);
        page()->view()->render(painter, image.size());
    }
    int stem = 0, label = 0;
    for (int y = row * 16 + 2; y < row * 16 + 14; ++y) stem += image.pixelColor(column * 16, y) != QColor(Qt::white);
    for (int y = (row - 1) * 16; y < row * 16; ++y)
        for (int x = column * 16 - 24; x < column * 16 + 24; ++x) label += image.pixelColor(x, y) != QColor(Qt::white);
    EXPECT_GT(stem, 8);
    EXPECT_GT(label, 0);

    // A click on the mark picks it.
    QTest::mouseClick(viewport(), Qt::LeftButton, Qt::NoModifier, cell(column, row + 1));
    ASSERT_EQ(editor.selectedJumps().size(), 1u);
    EXPECT_EQ(editor.selectedJumps().begin()->name, "Z");
}

TEST_F(AnaTanPageTest, PaletteOffersTheAnalogBlocksOfTheCard)
{
    start();
    saveFixtureProject();
    openOnCard();
    std::vector<std::string> names;
    for (const PaletteCategory& c : page()->palette()->categories())
        for (const PaletteItem& i : c.items) names.push_back(i.name);
    // Analog blocks of the card are there; the excluded codes (31 CDI, 95 SEQ, ...) are not.
    for (const char* n : {"ADS", "LAG", "MLT", "BCA"})
        EXPECT_NE(std::find(names.begin(), names.end(), n), names.end()) << n;
    for (const char* n : {"CDI", "CDO", "SEQ", "SSW", "SYS"})
        EXPECT_EQ(std::find(names.begin(), names.end(), n), names.end()) << n;
    // A drag shows a block's size at the view's zoom; the zoom box reaches the view.
    const QPixmap tile(46, 46);
    EXPECT_EQ(paletteDragPicture(page(), tile).image.size(), QSize(240, 144));
    frame().applyZoomText(QStringLiteral("200%"));
    EXPECT_EQ(page()->view()->pitch(), 32);
    EXPECT_EQ(paletteDragPicture(page(), tile).image.size(), QSize(480, 288));
    EXPECT_EQ(paletteDragPicture(nullptr, tile).image.size(), QSize(46, 46));
    // While online no drag starts.
    app->online().online = true;
    EXPECT_FALSE(page()->dragAllowed());
    app->online().online = false;
}

TEST_F(AnaTanPageTest, FrameCommandsReachTheView)
{
    start();
    saveFixtureProject();
    openOnCard();
    dialogs.groups = {30, 31};
    dropItem("ADS", cell(40, 20));
    dropItem("LAG", cell(60, 50));
    const auto& diagram = page()->view()->editor().diagram();

    // Edit/Comment puts a box into the unit's comment file; Undo takes it out again.
    dialogs.commentText = "pump";
    ASSERT_TRUE(frame().trigger(cmd::EditComment));
    const auto comments = work() / model::commentFileName(0, 1);
    ASSERT_TRUE(std::filesystem::exists(comments));
    model::CCommentMap* layer = page()->view()->editor().comments();
    ASSERT_EQ(layer->used(0), true);
    ASSERT_TRUE(frame().trigger(cmd::EditUndo));
    EXPECT_FALSE(layer->used(0));

    // Select All and Align Left: every block to column 1, as one undo step.
    ASSERT_TRUE(frame().trigger(cmd::EditSelectAll));
    ASSERT_TRUE(frame().trigger(cmd::AlignLeft));
    EXPECT_EQ(diagram.blocks[30].x, 1);
    EXPECT_EQ(diagram.blocks[31].x, 1);
    ASSERT_TRUE(frame().trigger(cmd::EditUndo));
    EXPECT_EQ(diagram.blocks[30].x, 32);
    EXPECT_EQ(diagram.blocks[31].x, 52);

    // Delete of a selected block asks 8103 first.
    page()->view()->editor().moveList().Clear();
    QTest::mouseClick(viewport(), Qt::LeftButton, Qt::NoModifier, cell(40, 20));
    ASSERT_TRUE(frame().action(cmd::EditDelete)->isEnabled());
    prompt.answer(wiring::kMsgDeleteFunction, model::Answer::Ok);
    ASSERT_TRUE(frame().trigger(cmd::EditDelete));
    EXPECT_FALSE(diagram.blocks[30].present);
    EXPECT_TRUE(frame().trigger(cmd::EditUndo));
    EXPECT_TRUE(diagram.blocks[30].present);

    // A tile's help without its document: message 7017.
    page()->openItemHelp("ADS");
    EXPECT_EQ(prompt.ids().back(), kMsgNoItemHelp);
}

TEST_F(AnaTanPageTest, TerminalBlocksKeepTheLinkTableByDropAndSetting)
{
    start();
    saveFixtureProject();
    openOnCard();
    const model::CommLinkTable& links = *page()->linkTable();

    // The dropped CAI is an analog receive terminal of the card at once.
    dialogs.groups = {12};
    dropItem("CAI", cell(40, 20));
    ASSERT_TRUE(page()->view()->editor().diagram().blocks[12].drawn);
    EXPECT_EQ(links.terminal(0, 0, 12)->kind, 3);
    EXPECT_EQ(links.flags[0][1].kind[1], 3);
    EXPECT_EQ(links.terminal(0, 0, 12)->link, 0);

    // Its setting takes its source from the PC: the link table is built again.
    bool printable = false;
    test::onNextDialog<editors::blocks::BlockSettingDialog>([&printable](editors::blocks::BlockSettingDialog* d) {
        printable = d->findChild<QPushButton*>(QStringLiteral("print"))->isEnabled();
        settingItem(d, 11, "FE");
    });
    QTest::mouseDClick(viewport(), Qt::LeftButton, Qt::NoModifier, cell(40, 17));
    EXPECT_TRUE(printable);
    EXPECT_EQ(links.terminal(0, 0, 12)->link, 2);
    EXPECT_EQ(links.terminal(0, 0, 12)->kind, 3);
    EXPECT_EQ(app->unitContext().g_curStation, 0);
    EXPECT_EQ(app->unitContext().g_curCard, 1);
    EXPECT_EQ(std::string(app->unitContext().g_unitBlocks[12].data()), "33CAI");
    EXPECT_EQ(session().projectRecord.modified, 1);
}

}  // namespace
}  // namespace kravin::shell

#include "KRAVinA.h"
#include "backup_job.h"
#include "child_frame.h"
#include "command_ids.h"
#include "crafted_backups.h"
#include "file_size_limit.h"
#include "file_writes.h"
#include "modal_script.h"
#include "model_select.h"
#include "online_shell.h"
#include "pty_server.h"
#include "shared_dialogs.h"
#include "shell_fixture.h"
#include "system_view_logic.h"
#include "unit_image.h"
#include "version_sync.h"
#include "version_sync_command.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <tuple>

namespace kravin::shell {
namespace {

namespace fs = std::filesystem;
using editors::Cell;
using test::ModalScript;
using test::ShellFixture;
namespace syscmd = editors::syscmd;

constexpr int kBackupStation = 1;

using test::firstKind;

// In the restore dialog: types the folder, confirms it with Return and selects the one
// backup it lists.
void chooseOnlyBackup(QWidget* dialog, const std::filesystem::path& folder)
{
    auto* source = dialog->findChild<QLineEdit*>(QStringLiteral("sourceFolder"));
    source->setText(QString::fromStdString(folder.string()));
    source->setModified(true);
    QTest::keyClick(source, Qt::Key_Return);
    auto* list = dialog->findChild<QTreeWidget*>(QStringLiteral("backupList"));
    ASSERT_EQ(list->topLevelItemCount(), 1);
    list->setCurrentItem(list->topLevelItem(0));
}

void click(QWidget* dialog, const char* button)
{
    auto* b = dialog->findChild<QPushButton*>(QString::fromLatin1(button));
    ASSERT_NE(b, nullptr) << button;
    b->click();
}

class CardBackupTest : public ShellFixture {
protected:
    ShellSystemView* view() { return app->systemView(); }
    fs::path work() { return session().projectRecord.workFolder; }

    // A station with a card in slot 1 whose unit and analog files exist.
    void placeCard()
    {
        const int station = firstKind(app->masters().station, [](const std::string& n) { return editors::modelIs(n, "63NW"); });
        kind_ = firstKind(app->masters().card, [](const std::string& n) {
            return editors::hasBlockList(n) && !editors::isTwoSlotModel(n) && !editors::modelIs(n, "V8RTU");
        });
        ASSERT_GT(station, 0);
        ASSERT_GT(kind_, 0);
        model::SystemConfigTables& t = app->systemTables();
        t.stationKind[kBackupStation] = station;
        t.cardKind[kBackupStation][0] = kind_;
        t.cardVersion[kBackupStation][0] = 0;
        t.cardUnitText[kBackupStation][0] = "AB";
        fs::create_directories(work() / "STN01");
        test::writeBytes((work() / "STN01/CARD0.KRAB").string(), test::unitDataImage(5));
        test::writeBytes((work() / "STN01/AC0.KRAB").string(), test::analogImage(5));
        view()->systemRedraw();
    }

    // The view's context menu on a cell (which selects it) offers the command; it is chosen.
    void runFromContextMenu(Cell cell, int command)
    {
        ShellSystemView* v = view();
        const editors::IntRect r = editors::cellRect(cell, v->zoom());
        const std::vector<int> menu = v->prepareContextMenu(QPoint(r.x + r.width / 2, r.y + r.height / 2));
        ASSERT_NE(std::find(menu.begin(), menu.end(), command), menu.end()) << command;
        Q_EMIT v->commandRequested(command);
    }

    int kind_ = 0;
};

TEST_F(CardBackupTest, BackUpACardRestoreItIntoAnotherSlotAndUndo)
{
    start();
    ASSERT_NE(view(), nullptr);
    placeCard();
    const fs::path bkc = dir.path() / "backups" / "S01C0.BKC";

    // Card backup from the context menu of the card.
    ModalScript backup;
    backup.then("cardBackupDialog", [&](QWidget* d) {
        auto* path = d->findChild<QLineEdit*>(QStringLiteral("backupPath"));
        ASSERT_NE(path, nullptr);
        EXPECT_TRUE(path->text().endsWith(QStringLiteral("S01C0.BKC")));
        path->setText(QString::fromStdString(bkc.string()));
        click(d, "startButton");
    });
    backup.then("backupDone", [](QWidget* d) { click(d, "endButton"); });
    runFromContextMenu({kBackupStation, 1}, syscmd::CardBackup);
    EXPECT_TRUE(backup.done()) << "waiting for " << backup.pending();
    kravinb::BkcHeader header;
    ASSERT_EQ(kravinb::CheckBackupHeader(bkc, &header), kravinb::HeaderCheck::Ok);
    EXPECT_EQ(header.station, kBackupStation);
    EXPECT_EQ(header.card, 0);
    EXPECT_EQ(header.memberCount(), 2);
    EXPECT_EQ(header.unitText, "AB");

    // Restore it into the empty slot 3 (card 2 of the library).
    ModalScript restore;
    restore.then("cardRestoreDialog", [&](QWidget* d) {
        auto* source = d->findChild<QLineEdit*>(QStringLiteral("sourceFolder"));
        source->setText(QString::fromStdString(bkc.parent_path().string()));
        source->setModified(true);
        QTest::keyClick(source, Qt::Key_Return);  // a changed folder refreshes the list
        auto* list = d->findChild<QTreeWidget*>(QStringLiteral("backupList"));
        ASSERT_EQ(list->topLevelItemCount(), 1);
        EXPECT_EQ(list->topLevelItem(0)->text(6), QStringLiteral("S01C0.BKC"));
        list->setCurrentItem(list->topLevelItem(0));
        click(d, "startButton");
    });
    restore.then("backupDone", [](QWidget* d) { click(d, "endButton"); });
    runFromContextMenu({kBackupStation, 3}, syscmd::RestoreCard);
    EXPECT_TRUE(restore.done()) << "waiting for " << restore.pending();

    const model::SystemConfigTables& t = app->systemTables();
    EXPECT_EQ(t.cardKind[kBackupStation][2], kind_);
    EXPECT_EQ(t.cardVersion[kBackupStation][2], 0);
    EXPECT_EQ(t.cardUnitText[kBackupStation][2], "AB");
    EXPECT_TRUE(t.cardX[kBackupStation][2] != 0 || t.cardY[kBackupStation][2] != 0) << "a new slot gets its grid position";
    EXPECT_EQ(session().projectRecord.modified, 1);
    const auto unit = test::readBytes((work() / "STN01/CARD0.KRAB").string());
    EXPECT_TRUE(test::readBytes((work() / "STN01/CARD2.KRAB").string()) == unit);
    EXPECT_TRUE(test::readBytes((work() / "STN01/AC2.KRAB").string()) == test::readBytes((work() / "STN01/AC0.KRAB").string()));

    // Edit/Undo takes the restored card out again.
    frame().refresh();
    ASSERT_TRUE(frame().action(cmd::EditUndo)->isEnabled());
    ASSERT_TRUE(frame().trigger(cmd::EditUndo));
    EXPECT_EQ(t.cardKind[kBackupStation][2], 0);
    EXPECT_FALSE(kravinb::FindNoCase(work() / "STN01", "CARD2.KRAB"));
    EXPECT_FALSE(kravinb::FindNoCase(work() / "STN01", "AC2.KRAB"));
    EXPECT_EQ(t.cardKind[kBackupStation][0], kind_) << "the backed-up card stays";
    ASSERT_TRUE(frame().trigger(cmd::EditRedo));
    EXPECT_EQ(t.cardKind[kBackupStation][2], kind_);
    EXPECT_TRUE(test::readBytes((work() / "STN01/CARD2.KRAB").string()) == unit);
    // Redo gives back the analog file the restore wrote, byte for byte.
    EXPECT_TRUE(test::readBytes((work() / "STN01/AC2.KRAB").string()) == test::readBytes((work() / "STN01/AC0.KRAB").string()));
}

// A backup sweeps the temporary files its own killed runs left beside the .BKC files,
// and none of another program's, named alike but without the mark.
TEST_F(CardBackupTest, ABackupSweepsOnlyTheTemporariesOfItsOwnKilledRuns)
{
    start();
    placeCard();
    const fs::path folder = dir.path() / "backups";
    fs::create_directories(folder);
    const std::vector<std::string> others = {".x.BKC.a1B2c3", ".S01C0.BKC.a1B2c3", ".plant.BKC.Zz9Yy8"};
    for (const std::string& name : others) test::writeBytes((folder / name).string(), {'o'});
    const fs::path killed = folder / ".S01C0.BKC.KRAVin-tmp.Zz9Yy8";
    test::writeBytes(killed.string(), {'k'});

    ModalScript backup;
    backup.then("cardBackupDialog", [&](QWidget* d) {
        d->findChild<QLineEdit*>(QStringLiteral("backupPath"))->setText(QString::fromStdString((folder / "S01C0.BKC").string()));
        click(d, "startButton");
    });
    backup.then("backupDone", [](QWidget* d) { click(d, "endButton"); });
    runFromContextMenu({kBackupStation, 1}, syscmd::CardBackup);
    EXPECT_TRUE(backup.done()) << "waiting for " << backup.pending();
    EXPECT_FALSE(fs::exists(killed));
    for (const std::string& name : others)
        EXPECT_EQ(test::readBytes((folder / name).string()), std::vector<unsigned char>{'o'}) << name;
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(folder)) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    std::vector<std::string> expected = others;
    expected.push_back("S01C0.BKC");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);
}

// Slot 1 holds a QV200B with its analog wiring, diagram layers and a communication line.
// A restore of a QV200B backup without analog wiring keeps them; one of a 63WH (no analog
// file either) replaces the card: nothing of the QV200B stays but what removing a device
// leaves (its communication terminals without their lines), and its box stays in place.
// Undo brings the QV200B back whole.
TEST_F(CardBackupTest, RestoreOfAnotherKindLeavesNothingOfTheOldCardOneOfTheSameKindKeepsItsWiring)
{
    start();
    ASSERT_NE(view(), nullptr);
    const model::CardKindMasters& m = app->masters();
    const int qv200b = m.card.find("QV200B  "), wh = m.card.find("63WH    ");
    ASSERT_GT(qv200b, 0);
    ASSERT_GT(wh, 0);
    model::SystemConfigTables& t = app->systemTables();
    t.stationKind[kBackupStation] = firstKind(m.station, [](const std::string& n) { return editors::modelIs(n, "63NW"); });
    const fs::path stn = work() / "STN01";
    fs::create_directories(stn);
    const auto place = [&](int slot, int kind, unsigned seed) {
        t.cardKind[kBackupStation][slot - 1] = kind;
        t.cardVersion[kBackupStation][slot - 1] = 0;
        t.cardUnitText[kBackupStation][slot - 1] = "U" + std::to_string(slot);
        test::writeBytes((stn / ("CARD" + std::to_string(slot - 1) + ".KRAB")).string(), test::unitDataImage(seed));
    };
    place(1, qv200b, 5);
    place(3, wh, 6);
    place(5, qv200b, 7);
    t.cardX[kBackupStation][0] = 7;
    t.cardY[kBackupStation][0] = 9;
    test::writeBytes((stn / "AC0.KRAB").string(), test::analogImage(5));
    std::vector<unsigned char> comments(KRAVINA_COMMENT_BLOCK_SIZE), figures(KRAVINA_FIGURE_BLOCK_SIZE);
    for (std::size_t i = 0; i < comments.size(); i += 97) comments[i] = 'C';
    for (std::size_t i = 0; i < figures.size(); i += 31) figures[i] = 3;
    const fs::path commentFile = work() / "AC_COM0101.KRAB", figureFile = work() / "AC_TENBYOU0101.KRAB";
    test::writeBytes(commentFile.string(), comments);
    test::writeBytes(figureFile.string(), figures);
    int points = 0, value = 0, colour = 0, kind = 0;
    char text[KRAVINA_CONNECTION_TEXT_SIZE] = {};
    KRAVinA_Dcon_Get(kBackupStation, 0, 11, &points, &value, &colour, &kind, text, work().c_str());
    KRAVinA_Dcon_Pnt_Set(11, 0, 4, 6);
    KRAVinA_Dcon_Pnt_Set(11, 1, 9, 6);
    ASSERT_EQ(KRAVinA_Dcon_Write(kBackupStation, 0, 11, 2, 5, 1, 0, "LINE", work().c_str()), 0);
    view()->systemRedraw();

    // The two backups of one member each, through the command.
    const auto backUp = [&](int slot, const fs::path& file) {
        ModalScript script;
        script.then("cardBackupDialog", [&](QWidget* d) {
            d->findChild<QLineEdit*>(QStringLiteral("backupPath"))->setText(QString::fromStdString(file.string()));
            click(d, "startButton");
        });
        script.then("backupDone", [](QWidget* d) { click(d, "endButton"); });
        runFromContextMenu({kBackupStation, slot}, syscmd::CardBackup);
        EXPECT_TRUE(script.done()) << "waiting for " << script.pending();
        kravinb::BkcHeader h;
        ASSERT_EQ(kravinb::CheckBackupHeader(file, &h), kravinb::HeaderCheck::Ok);
        EXPECT_EQ(h.memberCount(), 1);
    };
    const fs::path whBackup = dir.path() / "wh" / "S01C2.BKC", sameBackup = dir.path() / "qv" / "S01C4.BKC";
    ASSERT_NO_FATAL_FAILURE(backUp(3, whBackup));
    ASSERT_NO_FATAL_FAILURE(backUp(5, sameBackup));

    // Into slot 1, with OK to "will be overwritten" (8203).
    const auto restoreFrom = [&](const fs::path& folder) {
        ModalScript script;
        script.then("cardRestoreDialog", [&](QWidget* d) {
            ASSERT_NO_FATAL_FAILURE(chooseOnlyBackup(d, folder));
            click(d, "startButton");
        });
        script.then("kravinbMessage", [](QWidget* box) {
            EXPECT_TRUE(qobject_cast<QMessageBox*>(box)->text().contains(QStringLiteral("will be overwritten")));
            qobject_cast<QMessageBox*>(box)->button(QMessageBox::Ok)->click();
        });
        script.then("backupDone", [](QWidget* d) { click(d, "endButton"); });
        runFromContextMenu({kBackupStation, 1}, syscmd::RestoreCard);
        EXPECT_TRUE(script.done()) << "waiting for " << script.pending();
    };
    const auto file = [&](const fs::path& p) { return test::readBytes(p.string()); };
    const auto lineOf = [&] {
        KRAVinA_Dcon_Get(kBackupStation, 4, 11, &points, &value, &colour, &kind, text, work().c_str());  // another unit
        KRAVinA_Dcon_Get(kBackupStation, 0, 11, &points, &value, &colour, &kind, text, work().c_str());
        return std::pair(points, std::string(text));
    };
    const auto noTemporaryFile = [&] {
        for (const fs::path& folder : {work(), stn})
            for (const auto& e : fs::directory_iterator(folder))
                EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
    };

    const auto analog = file(stn / "AC0.KRAB");
    const auto communication = file(stn / "DC0.KRAB");
    restoreFrom(sameBackup.parent_path());
    EXPECT_EQ(t.cardKind[kBackupStation][0], qv200b);
    EXPECT_TRUE(file(stn / "CARD0.KRAB") == file(stn / "CARD4.KRAB"));
    EXPECT_TRUE(file(stn / "AC0.KRAB") == analog) << "the same kind keeps its wiring";
    EXPECT_TRUE(file(commentFile) == comments);
    EXPECT_TRUE(file(figureFile) == figures);
    EXPECT_TRUE(file(stn / "DC0.KRAB") == communication);
    const auto unit = file(stn / "CARD0.KRAB");

    restoreFrom(whBackup.parent_path());
    EXPECT_EQ(t.cardKind[kBackupStation][0], wh);
    EXPECT_EQ(t.cardUnitText[kBackupStation][0], "U3");
    EXPECT_EQ(t.cardX[kBackupStation][0], 7);
    EXPECT_EQ(t.cardY[kBackupStation][0], 9);
    EXPECT_TRUE(file(stn / "CARD0.KRAB") == file(stn / "CARD2.KRAB"));
    EXPECT_FALSE(kravinb::FindNoCase(stn, "AC0.KRAB")) << "another card's analog wiring stays";
    EXPECT_FALSE(fs::exists(commentFile));
    EXPECT_FALSE(fs::exists(figureFile));
    EXPECT_EQ(lineOf(), std::pair(0, std::string("LINE"))) << "the terminal keeps its text, not its line";
    noTemporaryFile();
    EXPECT_EQ(session().projectRecord.modified, 1);

    // Undo brings the QV200B back as the first restore left it.
    frame().refresh();
    ASSERT_TRUE(frame().trigger(cmd::EditUndo));
    EXPECT_EQ(t.cardKind[kBackupStation][0], qv200b);
    EXPECT_EQ(t.cardUnitText[kBackupStation][0], "U5");
    EXPECT_TRUE(file(stn / "CARD0.KRAB") == unit);
    EXPECT_TRUE(file(stn / "AC0.KRAB") == analog);
    EXPECT_TRUE(file(commentFile) == comments);
    EXPECT_TRUE(file(figureFile) == figures);
    EXPECT_EQ(lineOf(), std::pair(2, std::string("LINE")));
    noTemporaryFile();
}

// Bytes the tool never writes itself: text tails past their NUL, a half double-byte
// character at a text's end, the padding of every record.
std::vector<unsigned char> unusualBytes(std::size_t size, std::uint32_t seed)
{
    std::vector<unsigned char> b(size);
    for (auto& byte : b) {
        seed = seed * 1103515245u + 12345u;
        byte = static_cast<unsigned char>(seed >> 16);
    }
    return b;
}

// A card restored over a card of its kind, then Edit > Undo and Edit > Redo through the
// frame: Undo gives back every byte the slot's files held before, Redo every byte the
// restore wrote, for files such as the tool writes and for files of unusual bytes.
TEST_F(CardBackupTest, UndoAndRedoOfARestoreGiveBackTheFilesByteForByte)
{
    start();
    ASSERT_NE(view(), nullptr);
    const model::CardKindMasters& m = app->masters();
    const int qv200b = m.card.find("QV200B  ");
    ASSERT_GT(qv200b, 0);
    model::SystemConfigTables& t = app->systemTables();
    t.stationKind[kBackupStation] = firstKind(m.station, [](const std::string& n) { return editors::modelIs(n, "63NW"); });
    const fs::path stn = work() / "STN01";
    fs::create_directories(stn);
    const auto file = [&](const char* name) { return test::readBytes((stn / name).string()); };

    struct Case {
        const char* name;
        std::vector<unsigned char> targetAnalog, targetComm, sourceAnalog;
    };
    const Case cases[] = {
        {"as the tool writes them", test::analogImage(3), {}, test::analogImage(4)},
        {"unusual bytes", unusualBytes(KRAVINA_ACON_FILE_SIZE, 1), unusualBytes(KRAVINA_DCON_FILE_SIZE, 2),
         unusualBytes(KRAVINA_ACON_FILE_SIZE, 3)},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Slot 1 (the target) and slot 3 (backed up), both QV200B with analog wiring.
        for (int slot : {1, 3}) {
            t.cardKind[kBackupStation][slot - 1] = qv200b;
            t.cardVersion[kBackupStation][slot - 1] = 0;
            t.cardUnitText[kBackupStation][slot - 1] = "U" + std::to_string(slot);
            test::writeBytes((stn / ("CARD" + std::to_string(slot - 1) + ".KRAB")).string(),
                             test::unitDataImage(static_cast<unsigned>(slot + 10 * round)));
        }
        test::writeBytes((stn / "AC0.KRAB").string(), c.targetAnalog);
        if (!c.targetComm.empty()) test::writeBytes((stn / "DC0.KRAB").string(), c.targetComm);
        test::writeBytes((stn / "AC2.KRAB").string(), c.sourceAnalog);
        // The library reads the files written behind it again.
        int kind = 0, value = 0, colour = 0, points = 0;
        char text[KRAVINA_CONNECTION_TEXT_SIZE] = {};
        KRAVinA_Acon_Get(kBackupStation, 9, 0, 0, &kind, &value, &colour, text, work().c_str());
        KRAVinA_Dcon_Get(kBackupStation, 9, 11, &points, &value, &colour, &kind, text, work().c_str());
        view()->systemRedraw();

        const fs::path backups = dir.path() / ("round" + std::to_string(round++));
        ModalScript backup;
        backup.then("cardBackupDialog", [&](QWidget* d) {
            d->findChild<QLineEdit*>(QStringLiteral("backupPath"))
                ->setText(QString::fromStdString((backups / "S01C2.BKC").string()));
            click(d, "startButton");
        });
        backup.then("backupDone", [](QWidget* d) { click(d, "endButton"); });
        runFromContextMenu({kBackupStation, 3}, syscmd::CardBackup);
        ASSERT_TRUE(backup.done()) << "waiting for " << backup.pending();
        const auto before = std::tuple(file("CARD0.KRAB"), file("AC0.KRAB"), file("DC0.KRAB"));
        const auto backedUp = std::pair(file("CARD2.KRAB"), file("AC2.KRAB"));

        ModalScript restore;
        restore.then("cardRestoreDialog", [&](QWidget* d) {
            ASSERT_NO_FATAL_FAILURE(chooseOnlyBackup(d, backups));
            click(d, "startButton");
        });
        restore.then("kravinbMessage", [](QWidget* box) { qobject_cast<QMessageBox*>(box)->button(QMessageBox::Ok)->click(); });
        restore.then("backupDone", [](QWidget* d) { click(d, "endButton"); });
        runFromContextMenu({kBackupStation, 1}, syscmd::RestoreCard);
        ASSERT_TRUE(restore.done()) << "waiting for " << restore.pending();
        ASSERT_TRUE(std::pair(file("CARD0.KRAB"), file("AC0.KRAB")) == backedUp);
        const auto restored = std::tuple(file("CARD0.KRAB"), file("AC0.KRAB"), file("DC0.KRAB"));

        frame().refresh();
        ASSERT_TRUE(frame().trigger(cmd::EditUndo));
        EXPECT_EQ(t.cardUnitText[kBackupStation][0], "U1");
        EXPECT_TRUE(std::tuple(file("CARD0.KRAB"), file("AC0.KRAB"), file("DC0.KRAB")) == before)
            << "Undo gives back the bytes before the restore";
        frame().refresh();
        ASSERT_TRUE(frame().trigger(cmd::EditRedo));
        EXPECT_EQ(t.cardUnitText[kBackupStation][0], "U3");
        EXPECT_TRUE(std::tuple(file("CARD0.KRAB"), file("AC0.KRAB"), file("DC0.KRAB")) == restored)
            << "Redo gives back the bytes the restore wrote";
    }
}

// A card whose unit file cannot be read, backed up over an older backup with Yes to
// "continue?": no member was written, so it is no backup; the older one stays.
TEST_F(CardBackupTest, BackupWithNothingReadableKeepsTheOlderBackup)
{
    start();
    ASSERT_NE(view(), nullptr);
    placeCard();
    const fs::path bkc = dir.path() / "backups" / "S01C0.BKC";
    const auto backUp = [&](QStringList& boxes, std::vector<QMessageBox::StandardButton> answers) {
        ModalScript script;
        script.then("cardBackupDialog", [&](QWidget* d) {
            d->findChild<QLineEdit*>(QStringLiteral("backupPath"))->setText(QString::fromStdString(bkc.string()));
            click(d, "startButton");
            if (d->isVisible()) click(d, "cancelButton");
        });
        for (QMessageBox::StandardButton button : answers) {
            script.then("kravinbMessage", [&boxes, button](QWidget* w) {
                auto* box = qobject_cast<QMessageBox*>(w);
                boxes << box->text();
                box->button(button)->click();
            });
        }
        ModalScript unexpected;  // a success where the script expects messages
        (answers.empty() ? script : unexpected).then("backupDone", [&answers](QWidget* d) {
            EXPECT_TRUE(answers.empty()) << "reported as done";
            click(d, "endButton");
        });
        runFromContextMenu({kBackupStation, 1}, syscmd::CardBackup);
        EXPECT_TRUE(script.done()) << "waiting for " << script.pending();
    };
    QStringList boxes;
    backUp(boxes, {});
    const auto good = test::readBytes(bkc.string());
    ASSERT_GT(good.size(), kravinb::kHeaderSize);

    fs::resize_file(work() / "STN01/CARD0.KRAB", 1000);
    backUp(boxes, {QMessageBox::Ok, QMessageBox::Yes, QMessageBox::Ok});  // 7104, 7112, then the outcome
    ASSERT_EQ(boxes.size(), 3);
    EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("Backup file="))) << boxes[0].toStdString();
    EXPECT_TRUE(boxes[1].startsWith(QStringLiteral("Cannot read ["))) << boxes[1].toStdString();
    EXPECT_TRUE(boxes[2].endsWith(QStringLiteral("Data is not available."))) << boxes[2].toStdString();
    EXPECT_TRUE(test::readBytes(bkc.string()) == good);
    for (const auto& e : fs::directory_iterator(bkc.parent_path())) EXPECT_EQ(e.path(), bkc);
}

// A card whose analog file cannot be read: 7112 names the unit's file as the project
// has it, and Yes writes the backup without it, which the last message says instead of
// a success.
TEST_F(CardBackupTest, ABackupWithoutItsAnalogFileSaysWhatItLacks)
{
    start();
    ASSERT_NE(view(), nullptr);
    placeCard();
    fs::resize_file(work() / "STN01/AC0.KRAB", 1000);
    const fs::path bkc = dir.path() / "backups" / "S01C0.BKC";
    QStringList boxes;
    ModalScript script;
    script.then("cardBackupDialog", [&](QWidget* d) {
        d->findChild<QLineEdit*>(QStringLiteral("backupPath"))->setText(QString::fromStdString(bkc.string()));
        click(d, "startButton");
        if (d->isVisible()) click(d, "cancelButton");
    });
    for (QMessageBox::StandardButton button : {QMessageBox::Yes, QMessageBox::Ok})
        script.then("kravinbMessage", [&boxes, button](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            boxes << box->text();
            box->button(button)->click();
        });
    ModalScript unexpected;
    unexpected.then("backupDone", [](QWidget* d) {
        ADD_FAILURE() << "reported as a success";
        click(d, "endButton");
    });
    runFromContextMenu({kBackupStation, 1}, syscmd::CardBackup);
    EXPECT_TRUE(script.done()) << "waiting for " << script.pending();
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[0].toStdString(), "Cannot read [STN01/AC0.KRAB]. Do you want to continue the backup process?");
    EXPECT_TRUE(boxes[1].contains(QStringLiteral("without [STN01/AC0.KRAB]"))) << boxes[1].toStdString();
    EXPECT_FALSE(boxes[1].contains(QStringLiteral("successfully"))) << boxes[1].toStdString();
    kravinb::BkcHeader header;
    ASSERT_EQ(kravinb::CheckBackupHeader(bkc, &header), kravinb::HeaderCheck::Ok);
    EXPECT_EQ(header.memberCount(), 1);
}

// The backup first writes what the library holds of the card's analog file and the
// file lacks; when that write fails (the disk full) the backup does not start: a backup
// holding an older analog file would be called a success.
TEST_F(CardBackupTest, ABackupWhoseAnalogFlushFailsDoesNotStart)
{
    start();
    ASSERT_NE(view(), nullptr);
    placeCard();
    const fs::path bkc = dir.path() / "backups" / "S01C0.BKC";
    const auto analog = test::readBytes((work() / "STN01/AC0.KRAB").string());
    // The library's image of the card's analog file holds a line its file lacks.
    int kind = 0, value = 0, colour = 0;
    char text[17] = {};
    ASSERT_EQ(KRAVinA_Acon_Get(kBackupStation, 0, 30, 11, &kind, &value, &colour, text, work().c_str()), 0);
    ASSERT_EQ(KRAVinA_Acon_Set(kBackupStation, 0, 30, 11, 0, value + 1, colour, "NEWER"), 0);
    prompt.clearLog();
    ModalScript unexpected;
    unexpected.then("cardBackupDialog", [](QWidget* d) {
        ADD_FAILURE() << "the backup started";
        click(d, "cancelButton");
    });
    {
        test::FileSizeLimit full(1000000);  // less than an analog file
        runFromContextMenu({kBackupStation, 1}, syscmd::CardBackup);
    }
    EXPECT_EQ(prompt.ids(), std::vector<int>{model::kMsgUnitNotWritten});
    EXPECT_FALSE(fs::exists(bkc));
    EXPECT_TRUE(test::readBytes((work() / "STN01/AC0.KRAB").string()) == analog);
}

// A backup that would grow past the process's file-size limit ends in the disk-full
// message; the older backup stays, no temporary file is left, the session goes on.
TEST_F(CardBackupTest, BackupPastTheFileSizeLimitEndsInDiskFull)
{
    test::FileSizeSignalCounter signals;  // the tool's start-up decides what the signal does
    start();
    ASSERT_NE(view(), nullptr);
    placeCard();
    session().projectRecord.modified = 1;
    const fs::path bkc = dir.path() / "backups" / "S01C0.BKC";
    QStringList boxes;
    const auto backUp = [&](std::vector<QMessageBox::StandardButton> answers) {
        ModalScript script;
        script.then("cardBackupDialog", [&](QWidget* d) {
            d->findChild<QLineEdit*>(QStringLiteral("backupPath"))->setText(QString::fromStdString(bkc.string()));
            click(d, "startButton");
            if (d->isVisible()) click(d, "cancelButton");
        });
        for (QMessageBox::StandardButton button : answers)
            script.then("kravinbMessage", [&boxes, button](QWidget* w) {
                auto* box = qobject_cast<QMessageBox*>(w);
                boxes << box->text();
                box->button(button)->click();
            });
        if (answers.empty()) script.then("backupDone", [](QWidget* d) { click(d, "endButton"); });
        runFromContextMenu({kBackupStation, 1}, syscmd::CardBackup);
        EXPECT_TRUE(script.done()) << "waiting for " << script.pending();
    };
    backUp({});
    const auto good = test::readBytes(bkc.string());
    ASSERT_GT(good.size(), 2 * kravinb::kHeaderSize);
    {
        test::FileSizeLimit limit(good.size() / 2, false);
        backUp({QMessageBox::Ok, QMessageBox::Ok});  // 7104, then the outcome
    }
    EXPECT_EQ(test::FileSizeSignalCounter::count().load(), 0);
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_TRUE(boxes[1].startsWith(QStringLiteral("Disk is full."))) << boxes[1].toStdString();
    EXPECT_TRUE(test::readBytes(bkc.string()) == good);
    for (const auto& e : fs::directory_iterator(bkc.parent_path())) EXPECT_EQ(e.path(), bkc);
    EXPECT_EQ(session().projectRecord.modified, 1);
    EXPECT_EQ(app->systemTables().cardKind[kBackupStation][0], kind_);
}

TEST_F(CardBackupTest, UnknownRestoredModelIsRefusedBeforeAnythingIsWritten)
{
    start();
    ASSERT_NE(view(), nullptr);
    placeCard();
    // A backup of a model the masters do not know.
    const fs::path bkc = dir.path() / "backups" / "S01C0.BKC";
    {
        kravinb::BkcWriter w(bkc);
        kravinb::BkcHeader h;
        h.project = "Plant";
        h.cardName = "NOSUCH  ";
        h.version = "1.00";
        h.station = kBackupStation;
        h.card = 0;
        ASSERT_EQ(w.Create(h), kravinb::WriteStatus::Ok);
        ASSERT_EQ(w.AddMember(0, work() / "STN01/CARD0.KRAB"), kravinb::WriteStatus::Ok);
        ASSERT_EQ(w.Finish(), kravinb::WriteStatus::Ok);
    }
    const auto before = test::readBytes((work() / "STN01/CARD0.KRAB").string());
    ModalScript restore;
    restore.then("cardRestoreDialog", [&](QWidget* d) {
        ASSERT_NO_FATAL_FAILURE(chooseOnlyBackup(d, bkc.parent_path()));
        // Restoring over the card asks first (8203).
        ModalScript* confirm = new ModalScript;
        confirm->then("kravinbMessage", [](QWidget* box) {
            qobject_cast<QMessageBox*>(box)->button(QMessageBox::Ok)->click();
        });
        QObject::connect(d, &QObject::destroyed, [confirm] { delete confirm; });
        click(d, "startButton");
        // The refusal keeps the dialog open; the user cancels it.
        click(d, "cancelButton");
    });
    runFromContextMenu({kBackupStation, 1}, syscmd::RestoreCard);
    EXPECT_TRUE(restore.done());
    EXPECT_EQ(prompt.ids(), (std::vector<int>{7102}));
    EXPECT_TRUE(test::readBytes((work() / "STN01/CARD0.KRAB").string()) == before);
    EXPECT_EQ(app->systemTables().cardKind[kBackupStation][0], kind_);
}

// Backups from elsewhere, damaged or forged, chosen in the restore dialog: each is
// refused with "Failed to read ... Card backup information", the card's files stay
// byte for byte, and the project saves and opens again.
TEST_F(CardBackupTest, CraftedBackupsAreRefusedAndTheProjectStillSavesAndOpens)
{
    start();
    ASSERT_NE(view(), nullptr);
    placeCard();
    const std::string archive = dir / "plant.KRA";
    prompt.dialog([=](model::ProjectDialogData& d) {
        d.name = "Plant";
        d.location = archive;
        return true;
    });
    ASSERT_TRUE(frame().trigger(cmd::FileSave));
    const auto unit = test::readBytes((work() / "STN01/CARD0.KRAB").string());
    const auto analog = test::readBytes((work() / "STN01/AC0.KRAB").string());

    kravinb::BkcHeader base;
    base.project = "Plant";
    base.cardName = app->masters().card.name[static_cast<std::size_t>(kind_)];
    base.version = app->masters().card.versions[static_cast<std::size_t>(kind_)][0];
    base.station = kBackupStation;
    base.card = 0;
    const fs::path bkc = dir.path() / "backups" / "S01C0.BKC";
    fs::create_directories(bkc.parent_path());
    for (const auto& c : test::craftedBackups(base, unit, analog)) {
        SCOPED_TRACE(c.what);
        test::writeBytes(bkc.string(), c.bytes);
        // A file whose header does not fit is refused at Start (Retry, Cancel); one
        // that only decodes wrong after the overwrite question (OK) when it runs.
        const bool headerFits = kravinb::CheckBackupHeader(bkc, nullptr) == kravinb::HeaderCheck::Ok;
        prompt.clearLog();
        QStringList boxes;
        ModalScript restore;
        restore.then("cardRestoreDialog", [&](QWidget* d) {
            ASSERT_NO_FATAL_FAILURE(chooseOnlyBackup(d, bkc.parent_path()));
            click(d, "startButton");
            click(d, "cancelButton");
        });
        const auto answer = [&](QMessageBox::StandardButton button) {
            return [&boxes, button](QWidget* w) {
                auto* box = qobject_cast<QMessageBox*>(w);
                boxes << box->text();
                box->button(button)->click();
            };
        };
        if (headerFits) {
            restore.then("kravinbMessage", answer(QMessageBox::Ok));      // 8203
            restore.then("kravinbMessage", answer(QMessageBox::Cancel));  // 8201: Retry or Cancel
        } else {
            restore.then("kravinbMessage", answer(QMessageBox::Cancel));
        }
        runFromContextMenu({kBackupStation, 1}, syscmd::RestoreCard);
        EXPECT_TRUE(restore.done()) << "waiting for " << restore.pending();
        ASSERT_FALSE(boxes.isEmpty());
        EXPECT_TRUE(boxes.back().startsWith(QStringLiteral("Failed to read ") + QString::fromStdString(bkc.string())))
            << boxes.back().toStdString();
        EXPECT_TRUE(prompt.ids().empty());
        EXPECT_TRUE(test::readBytes((work() / "STN01/CARD0.KRAB").string()) == unit);
        EXPECT_TRUE(test::readBytes((work() / "STN01/AC0.KRAB").string()) == analog);
        EXPECT_EQ(app->systemTables().cardKind[kBackupStation][0], kind_);
        for (const auto& e : fs::directory_iterator(work() / "STN01"))
            EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
    }

    // The project saves and opens again with the card as it was.
    session().projectRecord.modified = 1;
    prompt.clearLog();
    ASSERT_TRUE(frame().trigger(cmd::FileSave));
    EXPECT_EQ(session().projectRecord.modified, 0);
    ASSERT_TRUE(frame().trigger(cmd::FileNew));
    prompt.file(archive);
    ASSERT_TRUE(frame().trigger(cmd::FileOpen));
    EXPECT_EQ(session().projectRecord.path, archive);
    EXPECT_EQ(app->systemTables().cardKind[kBackupStation][0], kind_);
    EXPECT_TRUE(test::readBytes((work() / "STN01/CARD0.KRAB").string()) == unit);
    EXPECT_TRUE(test::readBytes((work() / "STN01/AC0.KRAB").string()) == analog);
}

TEST_F(CardBackupTest, SynchronizeVersionPlacesTheVersionOfTheUnitOnThePort)
{
    qvsim::SimCard simCard;
    simCard.model = "QV200";
    simCard.baudIndex = 1;
    simCard.bank0[0] = {{0, "0"}, {52, "0001"}, {96, "03"}, {99, "1.10"}};
    qvsim::PtyServer server({simCard});
    std::string error;
    ASSERT_TRUE(server.start(error)) << error;

    start();
    ASSERT_NE(view(), nullptr);
    const int station = firstKind(app->masters().station, [](const std::string& n) { return editors::modelIs(n, "63NW"); });
    const int qv200 = app->masters().card.find("QV200   ");
    ASSERT_GT(qv200, 0);
    model::SystemConfigTables& t = app->systemTables();
    t.stationKind[kBackupStation] = station;
    t.cardKind[kBackupStation][4] = qv200;
    t.cardVersion[kBackupStation][4] = 0;  // "1.00"
    app->settings().PortAllocation[0] = {server.devicePath(), server.devicePath(), "QVxxx(JOV-US)", 0};

    // The version is placed as Select version places one: after the question 8100.
    prompt.answer(8100, model::Answer::Ok);
    runFromContextMenu({kBackupStation, 5}, syscmd::SynchronizeVersion);
    EXPECT_EQ(prompt.ids(), (std::vector<int>{8100}));
    EXPECT_EQ(t.cardVersion[kBackupStation][4], app->masters().card.findVersion(qv200, "1.10"));
    EXPECT_EQ(app->unitSelection().current().version, "1.10");
    frame().refresh();
    ASSERT_TRUE(frame().trigger(cmd::EditUndo));
    EXPECT_EQ(t.cardVersion[kBackupStation][4], 0);
    prompt.clearLog();

    // A unit of another model on the port is refused and changes nothing.
    server.withController([](qvsim::Controller& c) {
        c.handle("G00\r");
        c.handle("I96\r");
        c.handle("D01\r");
    });
    runFromContextMenu({kBackupStation, 5}, syscmd::SynchronizeVersion);
    EXPECT_EQ(prompt.ids(), (std::vector<int>{8123}));
    EXPECT_EQ(t.cardVersion[kBackupStation][4], 0);
    EXPECT_FALSE(app->links().AnySerialOpen());

    // Four refusals of "G00": a communication error, and the port is closed again.
    prompt.clearLog();
    server.setStandingFault(qvsim::Fault::Cng);
    runFromContextMenu({kBackupStation, 5}, syscmd::SynchronizeVersion);
    EXPECT_EQ(prompt.ids(), (std::vector<int>{8300}));
    EXPECT_FALSE(app->links().AnySerialOpen());

    // While the monitor holds the link the command is refused.
    prompt.clearLog();
    ASSERT_NE(app->onlineShell(), nullptr);
    ASSERT_TRUE(app->onlineShell()->owner().Acquire(online::LinkUser::Monitor, online::LinkId::Serial(server.devicePath())));
    app->systemCommandTable().run(syscmd::SynchronizeVersion);
    EXPECT_EQ(prompt.ids(), (std::vector<int>{9290}));
    app->onlineShell()->owner().Release(online::LinkUser::Monitor);

    // Cancel in the busy box while the unit does not answer: nothing is shown or changed.
    prompt.clearLog();
    server.setStandingFault(qvsim::Fault::None);
    app->links().SetSettings(online::SerialLinkSettings::fromProfile(1, ""));
    server.holdReplies();
    ModalScript cancel;
    cancel.then("syncBusy", [](QWidget* busy) {
        auto* button = busy->findChild<QPushButton*>();
        ASSERT_NE(button, nullptr);
        button->click();
    });
    runFromContextMenu({kBackupStation, 5}, syscmd::SynchronizeVersion);
    EXPECT_TRUE(cancel.done());
    EXPECT_TRUE(prompt.ids().empty());
    EXPECT_EQ(t.cardVersion[kBackupStation][4], 0);
    EXPECT_FALSE(app->links().AnySerialOpen());
    server.releaseReplies();
    server.stop();
}

// A card whose type code its family query resolves is taken for itself: the query names
// the kind the upload gives the same device.
TEST_F(CardBackupTest, SynchronizeVersionTakesEachFamilyKindForItself)
{
    start();
    ASSERT_NE(view(), nullptr);
    model::SystemConfigTables& t = app->systemTables();
    t.stationKind[kBackupStation] = firstKind(app->masters().station,
                                              [](const std::string& n) { return editors::modelIs(n, "63NW"); });
    int cases = 0;
    const model::CardKindMaster& cards = app->masters().card;
    for (int kind = 1; kind < model::kKindEntries && !cards.name[static_cast<std::size_t>(kind)].empty(); ++kind) {
        const std::string& name = cards.name[static_cast<std::size_t>(kind)];
        qvsim::SimCard blank = qvsim::BlankCard(name, "0001");
        const auto code = blank.bank0[0].find(96);
        if (code == blank.bank0[0].end() || !online::NeedsFamilyQuery(std::stoi(code->second))) continue;
        ++cases;
        SCOPED_TRACE(name);
        qvsim::PtyServer server({blank});
        std::string error;
        ASSERT_TRUE(server.start(error)) << error;
        t.cardKind[kBackupStation][4] = kind;
        t.cardVersion[kBackupStation][4] = 0;
        app->settings().PortAllocation[0] = {server.devicePath(), server.devicePath(), "TQN(JOV-UM)", 0};
        prompt.clearLog();
        runFromContextMenu({kBackupStation, 5}, syscmd::SynchronizeVersion);
        EXPECT_TRUE(prompt.ids().empty()) << "8123: the query named another kind";
        EXPECT_EQ(t.cardKind[kBackupStation][4], kind);
        EXPECT_FALSE(app->links().AnySerialOpen());
        server.stop();
    }
    EXPECT_GE(cases, 2) << "the shipped tables hold TQNW2 and TQGW2";
}

// A unit of another model on the port ends the synchronisation at the model check
// (8123): its version is never asked, and the slot keeps its version.
TEST_F(CardBackupTest, SynchronizeVersionEndsAtTheModelCheckBeforeTheVersionIsAsked)
{
    start();
    ASSERT_NE(view(), nullptr);
    model::SystemConfigTables& t = app->systemTables();
    t.stationKind[kBackupStation] = firstKind(app->masters().station,
                                              [](const std::string& n) { return editors::modelIs(n, "63NW"); });
    struct Case {
        const char* slot;     // the slot's model
        const char* unit;     // the model the simulator answers as
        const char* device;   // the port row's device
    };
    const Case cases[] = {{"QV200   ", "PWZ     ", "QVxxx(JOV-US)"}, {"TQGW2   ", "TQNW2   ", "TQN(JOV-UM)"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        const int kind = app->masters().card.find(c.slot);
        ASSERT_GT(kind, 0);
        qvsim::PtyServer server({qvsim::BlankCard(c.unit, "0001")});
        std::string error;
        ASSERT_TRUE(server.start(error)) << error;
        t.cardKind[kBackupStation][4] = kind;
        t.cardVersion[kBackupStation][4] = 0;
        app->settings().PortAllocation[0] = {server.devicePath(), server.devicePath(), c.device, 0};
        prompt.clearLog();
        runFromContextMenu({kBackupStation, 5}, syscmd::SynchronizeVersion);
        EXPECT_EQ(prompt.ids(), (std::vector<int>{8123}));
        const std::vector<std::string> sent = server.receivedLines();
        EXPECT_NE(std::find(sent.begin(), sent.end(), "I96\r"), sent.end());
        EXPECT_EQ(std::find(sent.begin(), sent.end(), "I99\r"), sent.end()) << "the version was asked";
        EXPECT_EQ(t.cardKind[kBackupStation][4], kind);
        EXPECT_EQ(t.cardVersion[kBackupStation][4], 0);
        EXPECT_FALSE(app->links().AnySerialOpen());
        server.stop();
    }
}

// An infrared card answers only frames addressed to its own ID (group 0 item 52 of its
// unit file): the synchronisation of every IR card kind sends its commands to that ID and
// places the version the unit reports.
TEST_F(CardBackupTest, SynchronizeVersionAddressesAnIrCardByItsOwnId)
{
    start();
    ASSERT_NE(view(), nullptr);
    model::SystemConfigTables& t = app->systemTables();
    t.stationKind[kBackupStation] = firstKind(app->masters().station,
                                              [](const std::string& n) { return editors::modelIs(n, "63NW"); });
    app->links().SetSettings(online::SerialLinkSettings::fromProfile(1, ""));
    struct Case {
        const char* model;
        const char* device;   // the port row's device
        const char* version;  // the ROM version the unit reports
    };
    const Case cases[] = {{"TJW     ", "TJW(JOV-US)", "1.10"}, {"TJK5    ", "TJK5(JOV-US)", "1.00"}};
    int irKinds = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        const std::string folder = app->unitContext().tableFolder;
        ASSERT_EQ(KRAVinA_IRCardName_Comp(c.model, folder.c_str()), 1);
        ++irKinds;
        const int kind = app->masters().card.find(c.model);
        ASSERT_GT(kind, 0);
        int bus = 0, speed = 0, value = 0;
        ASSERT_EQ(model::FindCardKind(app->masters(), c.model, &bus, &speed, &value), 1);
        qvsim::SimCard unit = qvsim::BlankCard(c.model, "0012", c.version);
        unit.baudIndex = speed;
        qvsim::PtyServer server({unit});
        std::string error;
        ASSERT_TRUE(server.start(error)) << error;
        t.cardKind[kBackupStation][4] = kind;
        t.cardVersion[kBackupStation][4] = 0;  // "1.00"
        // The card's file names its ID, as ID INPUT stored it when the card was placed.
        const std::string work = session().projectRecord.workFolder;
        char head[model::kUnitHeadSize] = {};
        KRAVinA_Data_Get(kBackupStation, 4, head, work.c_str());
        char id[20] = "0012";
        ASSERT_EQ(KRAVinA_Data_Item_Set(0, 52, id), 0);
        ASSERT_EQ(KRAVinA_Data_Write(kBackupStation, 4, head, work.c_str()), 0);
        app->settings().PortAllocation[0] = {server.devicePath(), server.devicePath(), c.device, 0};
        prompt.clearLog();
        prompt.answer(8100, model::Answer::Ok);
        // Another version is placed as Select version places it, the ID asked again with
        // the card's own proposed: OK keeps it.
        const bool placed = std::string_view(c.version) != "1.00";
        std::optional<QString> proposed;
        if (placed)
            test::answerNextDialog<editors::IdInputDialog>([&proposed](editors::IdInputDialog* d) {
                proposed = d->edit()->text();
                d->accept();
                if (d->isVisible()) d->reject();  // an ID it refused: the test goes on
            });
        runFromContextMenu({kBackupStation, 5}, syscmd::SynchronizeVersion);
        EXPECT_EQ(proposed, placed ? std::optional<QString>(QStringLiteral("0012")) : std::nullopt);
        EXPECT_EQ(prompt.ids(), placed ? std::vector<int>{8100} : std::vector<int>{});
        EXPECT_EQ(t.cardKind[kBackupStation][4], kind);
        EXPECT_EQ(t.cardVersion[kBackupStation][4], app->masters().card.findVersion(kind, c.version));
        KRAVinA_Data_Get(kBackupStation, 4, head, work.c_str());
        char stored[20] = {};
        KRAVinA_Data_Item_Get(0, 52, stored);
        EXPECT_STREQ(stored, "0012");
        const std::vector<std::string> sent = server.receivedLines();
        ASSERT_FALSE(sent.empty());
        for (const std::string& line : sent) EXPECT_EQ(line.substr(0, 5), std::string("\x02") + "0012") << line;
        EXPECT_FALSE(app->links().AnySerialOpen());
        server.stop();
    }
    EXPECT_EQ(irKinds, 2) << "the shipped tables hold two IR card kinds";
}

// A backup saved under the name of a link, new and then over the older one, goes into
// the file the link names and leaves the link; restored from there into a free slot,
// the unit's files are as private as the work folder.
TEST_F(CardBackupTest, ABackupOntoALinkKeepsTheLinkAndARestoredCardIsPrivate)
{
    start();
    placeCard();
    fs::create_directories(dir.path() / "shared");
    fs::create_directories(dir.path() / "backups");
    const fs::path link = dir.path() / "backups/S01C0.BKC", file = dir.path() / "shared/plant.BKC";
    fs::create_symlink("../shared/plant.BKC", link);
    for (const bool over : {false, true}) {
        SCOPED_TRACE(over ? "over the older backup" : "new");
        ModalScript backup;
        backup.then("cardBackupDialog", [&](QWidget* d) {
            d->findChild<QLineEdit*>(QStringLiteral("backupPath"))->setText(QString::fromStdString(link.string()));
            click(d, "startButton");
        });
        if (over)  // "Backup file= ... Overwrite?"
            backup.then("kravinbMessage", [](QWidget* w) {
                qobject_cast<QMessageBox*>(w)->button(QMessageBox::Ok)->click();
            });
        backup.then("backupDone", [](QWidget* d) { click(d, "endButton"); });
        runFromContextMenu({kBackupStation, 1}, syscmd::CardBackup);
        EXPECT_TRUE(backup.done()) << "waiting for " << backup.pending();
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(fs::read_symlink(link), "../shared/plant.BKC");
        ASSERT_EQ(kravinb::CheckBackupHeader(file, nullptr), kravinb::HeaderCheck::Ok);
    }
    std::vector<fs::path> shared;
    for (const auto& e : fs::directory_iterator(file.parent_path())) shared.push_back(e.path());
    EXPECT_EQ(shared, std::vector<fs::path>{file}) << "no temporary file is left";

    ModalScript restore;
    restore.then("cardRestoreDialog", [&](QWidget* d) {
        chooseOnlyBackup(d, file.parent_path());
        click(d, "startButton");
    });
    restore.then("backupDone", [](QWidget* d) { click(d, "endButton"); });
    runFromContextMenu({kBackupStation, 3}, syscmd::RestoreCard);
    EXPECT_TRUE(restore.done()) << "waiting for " << restore.pending();
    for (const char* f : {"STN01/CARD2.KRAB", "STN01/AC2.KRAB"})
        EXPECT_EQ(fs::status(work() / f).permissions(), fs::perms(0600)) << f;
}

}  // namespace
}  // namespace kravin::shell

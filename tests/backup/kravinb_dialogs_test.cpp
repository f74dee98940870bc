// The two exports of KRAVinB with their dialogs, offscreen.
#include "KRAVinB.h"
#include "backup_job.h"
#include "dialogs.h"
#include "drive_kind.h"
#include "file_size_limit.h"
#include "modal_script.h"
#include "qt_app.h"
#include "scoped_env.h"
#include "temp_dir.h"
#include "unit_image.h"

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <thread>
#include <type_traits>

namespace {

namespace fs = std::filesystem;
using kravin::test::ModalScript;
using kravin::test::TempDir;

// Looks the button up among all of the dialog's descendants by object name and clicks it. Because
// the helper returns void, the ASSERT_NE ends only this helper when the button is missing; the
// failure is recorded and the calling script step carries on.
void click(QWidget* dialog, const char* button)
{
    auto* b = dialog->findChild<QPushButton*>(QString::fromLatin1(button));
    ASSERT_NE(b, nullptr) << button;
    b->click();
}

// The widget is cast to QMessageBox without a check, so this is used only in steps matched to a
// kravinbMessage box. A button the box does not carry would give a null pointer here.
void answer(QWidget* box, QMessageBox::StandardButton button)
{
    qobject_cast<QMessageBox*>(box)->button(button)->click();
}

// Each test gets a fresh TempDir holding a work folder with station 5's card image and station
// information image. The backups path under the same TempDir is filled only by backups made
// through the dialog.
class KravinbDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Widgets need an application object before any dialog is built. Test mode points
        // QStandardPaths' writable locations at test folders rather than the user's own.
        kravin::test::qtApp();
        QStandardPaths::setTestModeEnabled(true);
        fs::create_directories(work / "STN05");
        // The card image and the station image are built from different arguments, so a restore
        // that copied the wrong one would fail the byte comparisons made later.
        kravin::test::writeBytes((work / "STN05/CARD3.KRAB").string(), kravin::test::unitDataImage(1));
        kravin::test::writeBytes((work / "STN05/STNINF.KRAB").string(), kravin::test::unitDataImage(2));
    }
    // Calls the backup export directly, for station 5 with model "QV200   " padded to eight
    // characters. A card of -1 is used below for the station backup. The unit text "UNIT1234"
    // comes back from a restore cut to five characters.
    int backup(int card)
    {
        return KRAVinB_CD_Backup("Plant", 0, 5, card, "QV200   ", "1.00", "UNIT1234", nullptr, work.c_str());
    }
    // Backs up card 3 through its dialog into the backups folder under name; 1 when written.
    int backupTo(const char* name)
    {
        // The steps are queued in the order their dialogs are expected to appear, and each one is
        // keyed by the dialog's object name.
        ModalScript script;
        script.then("cardBackupDialog", [&](QWidget* d) {
            d->findChild<QLineEdit*>(QStringLiteral("backupPath"))->setText(QString::fromStdString((backups / name).string()));
            click(d, "startButton");
        });
        script.then("backupDone", [](QWidget* d) { click(d, "endButton"); });
        // The export blocks in the modal dialog while the script's steps act on it. It returns 1
        // only when the backup was written.
        const int result = backup(3);
        // A step that never ran means an expected dialog never appeared; pending() names it.
        EXPECT_TRUE(script.done()) << script.pending();
        return result;
    }
    int restore(int station, int card, char* model, char* version, char* text)
    {
        // The output buffers are sized for eight, four and five characters plus the terminator.
        // The keep folder is passed with a trailing separator.
        return KRAVinB_CD_Restore("Plant", 0, station, card, model, version, text, nullptr, work.c_str(),
                                  (dir.path() / "keep/").c_str());
    }
    // Points the restore dialog at the backups folder and selects row.
    static void pick(QWidget* d, const fs::path& folder, int row)
    {
        // Source folder edit that the restore dialog lists backups from.
        auto* source = d->findChild<QLineEdit*>(QStringLiteral("sourceFolder"));
        source->setText(QString::fromStdString(folder.string()));
        // QLineEdit::setText clears the modified flag. Setting it again makes the Return below act
        // as if the user had typed the folder, which reloads the list.
        source->setModified(true);
        QTest::keyClick(source, Qt::Key_Return);
        auto* list = d->findChild<QTreeWidget*>(QStringLiteral("backupList"));
        // A row outside the list leaves the current selection as it is, so a step can still go on
        // and click Start or Cancel.
        if (row >= 0 && row < list->topLevelItemCount()) list->setCurrentItem(list->topLevelItem(row));
    }

    TempDir dir;
    fs::path work = dir.path() / "work";
    fs::path backups = dir.path() / "backups";
};

TEST_F(KravinbDialogs, BackupNamesTheFileAndAsksBeforeReplacingOne)
{
    // In the first case only the folder is typed, and the file takes its default name from station
    // 05 and card 3. In the second case a typed name keeps its stem but gets the .BKC extension.
    struct Case {
        const char* typed;   // relative to the backups folder
        const char* written;
    };
    const Case cases[] = {{"", "S05C3.BKC"}, {"plant.txt", "plant.BKC"}};
    for (const Case& c : cases) {
        ModalScript script;
        script.then("cardBackupDialog", [&](QWidget* d) {
            // Card 3 has no analog connection file (7102).
            EXPECT_EQ(d->findChild<QLabel*>(QStringLiteral("analogNote"))->text(),
                      QStringLiteral("QV200    Ver 1.00 does not contain Analog wiring information."));
            d->findChild<QLineEdit*>(QStringLiteral("backupPath"))
                ->setText(QString::fromStdString((backups / c.typed).string()) + (c.typed[0] ? "" : "/"));
            click(d, "startButton");
        });
        // Only the folder-only case raises a message box before the file is written; it is
        // answered OK.
        if (!c.typed[0]) script.then("kravinbMessage", [](QWidget* box) { answer(box, QMessageBox::Ok); });  // 7103
        script.then("backupDone", [](QWidget* d) { click(d, "endButton"); });
        EXPECT_EQ(backup(3), 1) << c.written;
        EXPECT_TRUE(script.done()) << script.pending();
        EXPECT_TRUE(fs::exists(backups / c.written)) << c.written;
    }

    // The file exists: Cancel on 7104 leaves it and the dialog open.
    const auto before = kravin::test::readBytes((backups / "plant.BKC").string());
    ModalScript again;
    again.then("cardBackupDialog", [&](QWidget* d) {
        d->findChild<QLineEdit*>(QStringLiteral("backupPath"))->setText(QString::fromStdString((backups / "plant.BKC").string()));
        // Start raises the overwrite question, answered by the next step while this click is still
        // inside the box's modal loop. After Cancel the dialog is still open, and this second
        // click closes it, so the export returns 0.
        click(d, "startButton");
        click(d, "cancelButton");
    });
    again.then("kravinbMessage", [](QWidget* box) { answer(box, QMessageBox::Cancel); });  // 7104
    EXPECT_EQ(backup(3), 0);
    EXPECT_TRUE(again.done()) << again.pending();
    EXPECT_EQ(kravin::test::readBytes((backups / "plant.BKC").string()), before);
}

TEST_F(KravinbDialogs, RestoreListsTheTargetKindAndHandsBackTheUnit)
{
    // One script per backup: the next one's dialog step must not catch the closing dialog
    // of the one before.
    for (int card : {3, -1}) {
        ModalScript script;
        // card is captured by value, so the step keeps the card of its own round.
        script.then("cardBackupDialog", [&, card](QWidget* d) {
            d->findChild<QLineEdit*>(QStringLiteral("backupPath"))
                ->setText(QString::fromStdString((backups / (card < 0 ? "station.BKC" : "card.BKC")).string()));
            click(d, "startButton");
        });
        script.then("backupDone", [](QWidget* d) { click(d, "endButton"); });
        // ASSERT stops the test here, because the restore steps below rely on both files existing.
        ASSERT_EQ(backup(card), 1);
        ASSERT_TRUE(script.done()) << script.pending();
    }

    // Sentinel contents show whether a cancelled restore left the caller's buffers untouched.
    char model[9] = "unset", version[5] = "xx", text[6] = "yy";
    // Cancel: 0 and the buffers as they were; the card target lists the card backup only.
    ModalScript cancel;
    cancel.then("cardRestoreDialog", [&](QWidget* d) {
        pick(d, backups, 0);
        auto* list = d->findChild<QTreeWidget*>(QStringLiteral("backupList"));
        // Only one of the two backups matches a card target. Column 6 shows its file name and
        // column 2 its card number as two digits.
        ASSERT_EQ(list->topLevelItemCount(), 1);
        EXPECT_EQ(list->topLevelItem(0)->text(6), QStringLiteral("card.BKC"));
        EXPECT_EQ(list->topLevelItem(0)->text(2), QStringLiteral("03"));
        click(d, "cancelButton");
    });
    // Station 7, card 9 is the target. Cancelling returns 0 and writes nothing into the buffers.
    EXPECT_EQ(restore(7, 9, model, version, text), 0);
    EXPECT_STREQ(model, "unset");
    EXPECT_STREQ(text, "yy");

    // A station target lists the station backup; the unit text comes back cut to 5.
    ModalScript ok;
    ok.then("cardRestoreDialog", [&](QWidget* d) {
        pick(d, backups, 0);
        auto* list = d->findChild<QTreeWidget*>(QStringLiteral("backupList"));
        ASSERT_EQ(list->topLevelItemCount(), 1);
        // For the station target (card -1) column 2 reads "Y-Bus" and not a card number.
        EXPECT_EQ(list->topLevelItem(0)->text(2), QStringLiteral("Y-Bus"));
        click(d, "startButton");
    });
    ok.then("backupDone", [](QWidget* d) { click(d, "endButton"); });
    // A successful restore hands back the model and the version in full and the unit text cut to
    // five characters. It also copies the station information file into station 7's folder.
    EXPECT_EQ(restore(7, -1, model, version, text), 1);
    EXPECT_TRUE(ok.done()) << ok.pending();
    EXPECT_STREQ(model, "QV200   ");
    EXPECT_STREQ(version, "1.00");
    EXPECT_STREQ(text, "UNIT1");
    EXPECT_EQ(kravin::test::readBytes((work / "STN07/STNINF.KRAB").string()),
              kravin::test::readBytes((work / "STN05/STNINF.KRAB").string()));
}

// The restore as a caller built to the library's interface sees it: ten parameters.
using InterfaceRestore = int (*)(const char*, int, int, int, char*, char*, char*, void*, const char*, const char*);

// Leaves values where a call with two more stack arguments puts them, then calls
// restore as such a caller does: a restore that read more than ten would find them.
int twelve(const char*, int, int, int, char*, char*, char*, void*, const char*, const char*, void*, void*) { return 0; }
// Calling through a volatile pointer keeps the compiler from inlining or dropping the
// twelve-argument call, so its extra arguments are really laid down.
int (*volatile g_twelve)(const char*, int, int, int, char*, char*, char*, void*, const char*, const char*, void*,
                         void*) = &twelve;
// noinline keeps this a frame of its own, so the restore call follows directly on the
// twelve-argument call that left its values behind.
__attribute__((noinline)) int callAsInterface(InterfaceRestore restore, int station, int card, char* model,
                                              char* version, char* text, const char* work, const char* keep)
{
    // 0x10 and 0x20 are the two surplus arguments. A restore reading an eleventh or twelfth
    // parameter would see them and not leftover zeros.
    g_twelve("", 0, 0, 0, model, version, text, nullptr, work, keep, reinterpret_cast<void*>(0x10),
             reinterpret_cast<void*>(0x20));
    return restore("Plant", 0, station, card, model, version, text, nullptr, work, keep);
}

// A caller built to the library's interface binds the restore by name with its ten
// parameters, and passes nothing more.
TEST_F(KravinbDialogs, RestoreTakesExactlyTheTenParametersOfItsInterface)
{
    // The compile-time check ties the header's declaration to the ten-parameter type. The dlsym
    // lookup then checks that the exported symbol can be bound by its plain C name.
    static_assert(std::is_same_v<decltype(&KRAVinB_CD_Restore), InterfaceRestore>);
    const auto restoreByName = reinterpret_cast<InterfaceRestore>(::dlsym(RTLD_DEFAULT, "KRAVinB_CD_Restore"));
    ASSERT_NE(restoreByName, nullptr) << ::dlerror();

    // Writes card.BKC through the backup dialog first, so the restore list has a row.
    ASSERT_EQ(backupTo("card.BKC"), 1);

    ModalScript script;
    script.then("cardRestoreDialog", [&](QWidget* d) {
        pick(d, backups, 0);
        click(d, "startButton");
    });
    script.then("backupDone", [](QWidget* d) { click(d, "endButton"); });
    char model[9] = {}, version[5] = {}, text[6] = {};
    // The buffers start zeroed, so the STREQ checks below see only what the restore wrote.
    EXPECT_EQ(callAsInterface(restoreByName, 7, 9, model, version, text, work.c_str(), (dir.path() / "keep/").c_str()),
              1);
    EXPECT_TRUE(script.done()) << script.pending();
    EXPECT_STREQ(model, "QV200   ");
    EXPECT_STREQ(version, "1.00");
    EXPECT_EQ(kravin::test::readBytes((work / "STN07/CARD9.KRAB").string()),
              kravin::test::readBytes((work / "STN05/CARD3.KRAB").string()));
}

// A backup whose header reads but whose data does not: 8201 is a retry box. Retry reads
// the file again, Cancel ends the restore and leaves the dialog open; nothing is written
// until a read succeeds.
TEST_F(KravinbDialogs, UnreadableBackupAsksToRetryOrCancel)
{
    ASSERT_EQ(backupTo("card.BKC"), 1);
    const fs::path bkc = backups / "card.BKC";
    const auto good = kravin::test::readBytes(bkc.string());
    auto garbage = good;
    for (std::size_t i = kravinb::kHeaderSize; i < garbage.size(); ++i) garbage[i] = static_cast<unsigned char>(i * 7);
    const QString text = QStringLiteral("Failed to read ") + QString::fromStdString(bkc.string()) +
                         QStringLiteral(" Card backup information. Check the disk and try again or Press Cancel to "
                                        "stop restore process.");
    struct Case {
        const char* what;
        std::vector<QMessageBox::StandardButton> answers;  // to each 8201
        bool mendedAtLastRetry;
        int result;
    };
    // The first case gives up after a failed retry. In the second, the good bytes are written back
    // just before the last Retry, so the reread succeeds.
    const Case cases[] = {
        {"Retry, then Cancel", {QMessageBox::Retry, QMessageBox::Cancel}, false, 0},
        {"Retry once the file is whole again", {QMessageBox::Retry}, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Rewritten in every round, because the second case leaves the good file behind.
        kravin::test::writeBytes(bkc.string(), garbage);
        ASSERT_EQ(kravinb::CheckBackupHeader(bkc, nullptr), kravinb::HeaderCheck::Ok);
        std::error_code ec;
        // Starts each round without station 7's folder, so the existence check reflects only this
        // round's restore.
        fs::remove_all(work / "STN07", ec);
        ModalScript script;
        bool stayedOpen = false;
        script.then("cardRestoreDialog", [&](QWidget* d) {
            pick(d, backups, 0);
            click(d, "startButton");
            // Start returns only after the failed-read boxes are answered. A dialog still visible
            // then means the restore did not finish.
            stayedOpen = d->isVisible();
            if (stayedOpen) click(d, "cancelButton");
        });
        for (std::size_t k = 0; k < c.answers.size(); ++k) {
            // Only the last queued answer of the mending case restores the file. For the single
            // Retry of that case, k = 0 and size = 1, so mend is true.
            const bool mend = c.mendedAtLastRetry && k + 1 == c.answers.size();
            script.then("kravinbMessage", [&, k, mend](QWidget* w) {
                auto* box = qobject_cast<QMessageBox*>(w);
                EXPECT_EQ(box->text(), text);
                EXPECT_EQ(box->standardButtons(), QMessageBox::Retry | QMessageBox::Cancel);
                // The file is mended before the click, so the read triggered by Retry sees the
                // whole file.
                if (mend) kravin::test::writeBytes(bkc.string(), good);
                answer(box, c.answers[k]);
            });
        }
        // The completion dialog appears only when the restore succeeds.
        if (c.result == 1) script.then("backupDone", [](QWidget* d) { click(d, "endButton"); });
        char model[9] = {}, version[5] = {}, unitText[6] = {};
        EXPECT_EQ(restore(7, 9, model, version, unitText), c.result);
        EXPECT_TRUE(script.done()) << script.pending();
        EXPECT_EQ(stayedOpen, c.result == 0);
        EXPECT_EQ(fs::exists(work / "STN07/CARD9.KRAB"), c.result == 1);
        if (c.result == 1) {
            EXPECT_EQ(kravin::test::readBytes((work / "STN07/CARD9.KRAB").string()),
                      kravin::test::readBytes((work / "STN05/CARD3.KRAB").string()));
        }
    }
}

// In a Qt program only its user-interface thread can show the dialogs: a call from any
// other thread returns 0 at once and says why.
TEST_F(KravinbDialogs, CallFromAnotherThreadOfAQtProgramReturnsAtOnceWithTheReason)
{
    // The -1 values show whether the calls on the other thread returned at all.
    int backedUp = -1, restored = -1;
    char model[9] = "unset", version[5] = "xx", unitText[6] = "yy";
    ::testing::internal::CaptureStderr();
    // The thread is joined before stderr is read, so both reasons are already printed.
    std::thread([&] {
        backedUp = backup(3);
        restored = restore(7, 9, model, version, unitText);
    }).join();
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(backedUp, 0);
    EXPECT_EQ(restored, 0);
    EXPECT_STREQ(model, "unset");
    const std::string reason = " not run: called from a thread other than the calling program's user-interface thread\n";
    EXPECT_EQ(said, "KRAVinB: card backup" + reason + "KRAVinB: card restore" + reason);
    // Neither call may have written anything.
    EXPECT_FALSE(fs::exists(work / "STN07"));
}

// Stands in for the drive kind lookup; remembers the folder it was asked about.
fs::path g_askedDrive;
// Each instantiation is a plain function, so its address fits the DriveKindLookup pointer type. It
// records the folder it was asked about so the test can check which path was looked up.
template <kravinb::DriveKind kind>
kravinb::DriveKind driveOf(const fs::path& path)
{
    g_askedDrive = path;
    return kind;
}

// A backup whose file cannot be created (its folder is a file) offers to change the
// disk only on a removable drive; on any other it tells the user to check the disk.
TEST_F(KravinbDialogs, BackupThatCannotCreateItsFileAsksForAnotherDiskOnlyOnARemovableDrive)
{
    using kravinb::DriveKind;
    // A one-byte file stands where a folder is expected, so no file can be created beneath it.
    const fs::path blocked = dir.path() / "blocked";
    kravin::test::writeBytes(blocked.string(), {1});
    const QString fixed = QStringLiteral("Cannot create [QV200    Ver 1.00] backup file. Check the Disk and try to backup again.");
    const QString removable =
        QStringLiteral("Cannot create [QV200    Ver 1.00] backup file. Change the Disk and try again or Cancel the process.");
    struct Case {
        const char* what;
        kravinb::DriveKindLookup lookup;
        std::vector<std::pair<QString, QMessageBox::StandardButton>> boxes;
    };
    const Case cases[] = {
        {"fixed disk", &driveOf<DriveKind::Fixed>, {{fixed, QMessageBox::Ok}}},
        {"removable disk: Retry, then Cancel",
         &driveOf<DriveKind::Removable>,
         {{removable, QMessageBox::Retry}, {removable, QMessageBox::Cancel}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous lookup is kept and put back after exec, so other tests get the lookup that
        // was there before.
        const kravinb::DriveKindLookup before = kravinb::SetDriveKindLookup(c.lookup);
        kravinb::BackupArgs args;
        args.project = "Plant";
        args.cardName = "QV200   ";
        args.version = "1.00";
        args.station = 5;
        args.card = 3;
        args.workFolder = work;
        // Built directly, without the export, so the swapped lookup is the only change to the
        // dialog's surroundings.
        kravinb::CardBackupDialog dialog(nullptr, std::move(args));
        QStringList shown;
        bool stayedOpen = false;
        ModalScript script;
        script.then("cardBackupDialog", [&](QWidget* d) {
            d->findChild<QLineEdit*>(QStringLiteral("backupPath"))->setText(QString::fromStdString((blocked / "S05C3.BKC").string()));
            click(d, "startButton");
            stayedOpen = d->isVisible();
            click(d, "cancelButton");
        });
        for (const auto& [text, button] : c.boxes) {
            // C++17 lambdas cannot capture a structured binding, so button is copied into an
            // init-capture.
            script.then("kravinbMessage", [&shown, button = button](QWidget* w) {
                auto* box = qobject_cast<QMessageBox*>(w);
                shown << box->text();
                // A missing button records a failure and rejects the box, so the modal loop still
                // ends.
                if (QAbstractButton* b = box->button(button)) return b->click();
                ADD_FAILURE() << "no such button on " << box->text().toStdString();
                box->reject();
            });
        }
        // The cancelButton click after the boxes closes the dialog as rejected.
        EXPECT_EQ(dialog.exec(), QDialog::Rejected);
        kravinb::SetDriveKindLookup(before);
        EXPECT_TRUE(script.done()) << script.pending();
        QStringList expected;
        for (const auto& box : c.boxes) expected << box.first;
        EXPECT_EQ(shown.join(QLatin1Char('\n')).toStdString(), expected.join(QLatin1Char('\n')).toStdString());
        // The lookup is asked about the folder the file would go in, not about the file itself.
        EXPECT_EQ(g_askedDrive, blocked);
        EXPECT_TRUE(stayedOpen);
    }
}

// Removes a listed backup through the list's context menu and the confirmation dialog, then checks
// that both the row and the file are gone.
TEST_F(KravinbDialogs, DeleteAsksThenRemovesTheFileAndItsRow)
{
    ASSERT_EQ(backupTo("card.BKC"), 1);

    ModalScript del;
    QTreeWidget* list = nullptr;
    del.then("cardRestoreDialog", [&](QWidget* d) {
        pick(d, backups, 0);
        list = d->findChild<QTreeWidget*>(QStringLiteral("backupList"));
        // Emitting the signal directly stands in for a right click on the list.
        Q_EMIT list->customContextMenuRequested(QPoint(5, 5));
    });
    // The menu is a popup, not a modal dialog, so it is matched through kPopup and not by an
    // object name.
    del.then(ModalScript::kPopup, [](QWidget* w) {
        auto* menu = qobject_cast<QMenu*>(w);
        QAction* a = menu->findChild<QAction*>(QStringLiteral("deleteBackup"));
        ASSERT_NE(a, nullptr);
        EXPECT_TRUE(a->text().startsWith(QStringLiteral("Delete \"Plant QV200"))) << a->text().toStdString();
        EXPECT_TRUE(a->text().endsWith(QStringLiteral(" Ver 1.00\" backup File"))) << a->text().toStdString();
        a->trigger();
        // Triggering the action does not close the menu on its own, so it is closed here.
        menu->close();
    });
    del.then("deleteBackupDialog", [](QWidget* d) { click(d, "okButton"); });
    // After the question closes, the restore dialog is matched again, this time to check that the
    // row is gone.
    del.then("cardRestoreDialog", [&](QWidget* d) {
        EXPECT_EQ(list->topLevelItemCount(), 0);
        click(d, "cancelButton");
    });
    char model[9] = {}, version[5] = {}, text[6] = {};
    // Cancelling the restore afterwards returns 0; only the deletion was of interest.
    EXPECT_EQ(restore(5, 3, model, version, text), 0);
    EXPECT_TRUE(del.done()) << del.pending();
    EXPECT_FALSE(fs::exists(backups / "card.BKC"));
}

// The file behind a listed row replaced from outside by another backup while the delete
// question is open: OK deletes nothing, and the question comes again describing the file
// as it is now.
TEST_F(KravinbDialogs, DeleteOfABackupReplacedSinceItWasListedAsksAgain)
{
    ASSERT_EQ(backupTo("card.BKC"), 1);
    const fs::path listed = backups / "card.BKC";
    auto other = kravin::test::readBytes(listed.string());
    // The header is decoded, moved one hour later (3600 seconds) and given a new unit text, then
    // encoded back over the first bytes. The result is a different but valid backup with the same
    // data.
    auto header = kravinb::DecodeHeader(other.data(), other.size());
    ASSERT_TRUE(header);
    header->time += 3600;
    header->unitText = "OTHER";
    const kravinb::HeaderBytes bytes = kravinb::EncodeHeader(*header);
    std::copy(bytes.begin(), bytes.end(), other.begin());

    QStringList shown;
    // Joins all label texts of a question with '|', so two questions can be told apart by what
    // they describe.
    const auto seen = [&](QWidget* d) {
        QStringList texts;
        for (const QLabel* l : d->findChildren<QLabel*>()) texts << l->text();
        shown << texts.join(QLatin1Char('|'));
    };
    ModalScript del;
    del.then("cardRestoreDialog", [&](QWidget* d) {
        pick(d, backups, 0);
        Q_EMIT d->findChild<QTreeWidget*>(QStringLiteral("backupList"))->customContextMenuRequested(QPoint(5, 5));
    });
    del.then(ModalScript::kPopup, [](QWidget* w) {
        auto* menu = qobject_cast<QMenu*>(w);
        menu->findChild<QAction*>(QStringLiteral("deleteBackup"))->trigger();
        menu->close();
    });
    del.then("deleteBackupDialog", [&](QWidget* d) {
        seen(d);
        // Written after the question is shown and before OK, so the dialog must compare the file
        // against the listed row at the moment of deletion.
        kravin::test::writeBytes(listed.string(), other);  // replaced while the question is open
        click(d, "okButton");
    });
    del.then("deleteBackupDialog", [&](QWidget* d) {
        seen(d);
        click(d, "cancelButton");
    });
    // Both questions leave the restore dialog open; it is cancelled here.
    del.then("cardRestoreDialog", [&](QWidget* d) { click(d, "cancelButton"); });
    char model[9] = {}, version[5] = {}, text[6] = {};
    EXPECT_EQ(restore(5, 3, model, version, text), 0);
    EXPECT_TRUE(del.done()) << del.pending();
    EXPECT_EQ(kravin::test::readBytes(listed.string()), other);
    ASSERT_EQ(shown.size(), 2);
    EXPECT_NE(shown[0], shown[1]) << "the second question describes the file as it is now";
}

TEST_F(KravinbDialogs, FolderChoiceRefreshesOnAChangedPathAndConfirmsOnAnUnchangedOne)
{
    ASSERT_EQ(backupTo("card.BKC"), 1);

    bool stayedOpen = false;
    ModalScript script;
    script.then("cardRestoreDialog", [&](QWidget* d) {
        // The TempDir root goes into the source field before Browse, so the directory dialog
        // should open on it.
        d->findChild<QLineEdit*>(QStringLiteral("sourceFolder"))->setText(QString::fromStdString(dir.str()));
        click(d, "browseButton");
    });
    script.then("selectDirDialog", [&](QWidget* d) {
        auto* edit = d->findChild<QLineEdit*>(QStringLiteral("dirPath"));
        EXPECT_EQ(edit->text().toStdString(), dir.str());
        // A trailing separator, with the modified flag set, makes the first Return count as a
        // change.
        edit->setText(QString::fromStdString(backups.string() + "/"));
        edit->setModified(true);
        QTest::keyClick(edit, Qt::Key_Return);  // changed: refresh, the dialog stays
        stayedOpen = d->isVisible();
        EXPECT_EQ(edit->text().toStdString(), backups.string()) << "a trailing separator gives the same folder";
        // The text now matches the folder shown, so this Return accepts the dialog.
        QTest::keyClick(edit, Qt::Key_Return);  // unchanged: OK
    });
    script.then("cardRestoreDialog", [&](QWidget* d) {
        EXPECT_EQ(d->findChild<QLineEdit*>(QStringLiteral("sourceFolder"))->text().toStdString(), backups.string());
        // The chosen folder is listed at once, holding the one backup.
        EXPECT_EQ(d->findChild<QTreeWidget*>(QStringLiteral("backupList"))->topLevelItemCount(), 1);
        click(d, "cancelButton");
    });
    char model[9] = {}, version[5] = {}, text[6] = {};
    EXPECT_EQ(restore(5, 3, model, version, text), 0);
    EXPECT_TRUE(script.done()) << script.pending();
    EXPECT_TRUE(stayedOpen);
}

// Past the file-size limit (as on a full disk) the settings file would come out cut off
// after its first bytes, what stands behind them lost: a folder chosen then leaves it as
// it was (the folder is only the next dialog's suggestion), and the user is told.
TEST_F(KravinbDialogs, AFolderThatCannotBeKeptLeavesTheSettingsAsTheyWere)
{
    // Folders named as a plant's sites are: long enough that the settings outgrow the limit.
    const std::string site(100, 's');
    // A home of its own: the settings file it compares is no other test program's.
    fs::create_directories(dir.path() / "home");
    // With HOME pointed at this test's folder, QSettings writes a file that only this test uses.
    const kravin::test::ScopedEnv home("HOME", (dir.path() / "home").string());
    const fs::path before = dir.path() / ("before " + site) / site, chosen = dir.path() / ("chosen " + site) / site;
    fs::create_directories(chosen);
    QSettings settings(QStringLiteral("KRAVin"), QStringLiteral("KRAVinB"));
    // The long stored folder pushes the settings file past 256 bytes.
    settings.setValue(QStringLiteral("KRAVin/CD_BACKUP_DIR"), QString::fromStdString(before.string()));
    settings.setValue(QStringLiteral("KRAVin/LANGUAGE"), QStringLiteral("en"));
    settings.sync();
    // Reloads the language from the settings, so the message box text below is in English.
    kravinb::ReadLanguage();
    const std::string file = settings.fileName().toStdString();
    const auto bytes = kravin::test::readBytes(file);
    // Guarantees the 256-byte limit would cut the file off partway.
    ASSERT_GT(bytes.size(), 256u);

    ModalScript script;
    script.then("cardRestoreDialog", [&](QWidget* d) { click(d, "browseButton"); });
    script.then("selectDirDialog", [&](QWidget* d) {
        auto* edit = d->findChild<QLineEdit*>(QStringLiteral("dirPath"));
        edit->setText(QString::fromStdString(chosen.string()));
        edit->setModified(true);
        QTest::keyClick(edit, Qt::Key_Return);  // changed: refresh
        QTest::keyClick(edit, Qt::Key_Return);  // unchanged: OK
    });
    // The folder that could not be kept is told, naming the settings file.
    script.then("kravinbMessage", [&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        EXPECT_EQ(box->text().toStdString(),
                  file + " cannot be written: the disk is full or the file would be larger than allowed.");
        box->button(QMessageBox::Ok)->click();
    });
    script.then("cardRestoreDialog", [&](QWidget* d) {
        // The source field keeps the chosen folder even though it could not be stored.
        EXPECT_EQ(d->findChild<QLineEdit*>(QStringLiteral("sourceFolder"))->text().toStdString(), chosen.string());
        click(d, "cancelButton");
    });
    char model[9] = {}, version[5] = {}, text[6] = {};
    {
        // The limit is scoped to the restore call only, so the later settings clean-up can write
        // freely.
        kravin::test::FileSizeLimit limit(256);
        EXPECT_EQ(restore(5, 3, model, version, text), 0);
    }
    EXPECT_TRUE(script.done()) << script.pending();
    // The settings file must match its earlier bytes exactly.
    EXPECT_EQ(kravin::test::readBytes(file), bytes);
    for (const auto& e : fs::directory_iterator(fs::path(file).parent_path()))
        EXPECT_EQ(e.path().filename().string().rfind("KRAVinB.conf.", 0), std::string::npos) << "left: " << e.path();
    // Removes the group and reloads the language, so other tests start from default settings.
    settings.remove(QStringLiteral("KRAVin"));
    settings.sync();
    kravinb::ReadLanguage();
}

// Select Directory holds the path's chain, from its volume's root down, with the last
// folder's subfolders beneath it (no hidden one); a typed path builds its chain from
// the typed parts, there or not; a double-click goes down into a subfolder.
TEST_F(KravinbDialogs, SelectDirectoryShowsThePathsChainAndTheLastFoldersSubfolders)
{
    // The canonical path resolves any links in the temp folder, so it matches the paths the dialog
    // shows.
    const fs::path base = fs::canonical(dir.path());
    for (const char* sub : {"site/plant/beta", "site/plant/Alpha", "site/plant/.hidden", "site/other"})
        fs::create_directories(base / sub);
    kravin::test::writeBytes((base / "site/plant/notes.txt").string(), {'x'});
    // The volume's root is the first text of every expected chain.
    const QString root = QStorageInfo(QString::fromStdString(base.string())).rootPath();
    ASSERT_FALSE(root.isEmpty());

    // The texts from the tree's root to its current item, and the current item's children.
    struct Tree {
        QStringList chain, below;
        int roots = 0;
    };
    const auto tree = [](QWidget* d) {
        auto* t = d->findChild<QTreeWidget*>(QStringLiteral("folderTree"));
        Tree out;
        out.roots = t->topLevelItemCount();
        // Walks up from the current item, prepending, so the chain reads from root to leaf.
        for (QTreeWidgetItem* i = t->currentItem(); i; i = i->parent()) out.chain.prepend(i->text(0));
        if (QTreeWidgetItem* i = t->currentItem())
            for (int k = 0; k < i->childCount(); ++k) out.below << i->child(k)->text(0);
        return out;
    };
    // The chain a path should give: the root, then each folder of the path below it.
    const auto chainOf = [&](const fs::path& p) {
        QStringList chain{root};
        // Strips the root and splits the rest on '/', skipping empty parts. Root "/" with path
        // "/tmp/a/site" gives "/", "tmp", "a", "site".
        chain += QString::fromStdString(p.string()).mid(root.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
        return chain;
    };

    Tree opened, typed, entered;
    QString afterDoubleClick;
    ModalScript script;
    script.then("cardRestoreDialog", [&](QWidget* d) {
        d->findChild<QLineEdit*>(QStringLiteral("sourceFolder"))->setText(QString::fromStdString((base / "site/plant").string()));
        click(d, "browseButton");
    });
    script.then("selectDirDialog", [&](QWidget* d) {
        opened = tree(d);
        auto* edit = d->findChild<QLineEdit*>(QStringLiteral("dirPath"));
        edit->selectAll();
        // selectAll makes the typed keys replace the whole text. The folders named are not on
        // disk, yet the chain is still built from the typed parts.
        QTest::keyClicks(edit, QString::fromStdString((base / "site/new folder/deeper").string()));
        QTest::keyClick(edit, Qt::Key_Return);
        typed = tree(d);
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromStdString((base / "site").string()));
        QTest::keyClick(edit, Qt::Key_Return);
        entered = tree(d);
        auto* t = d->findChild<QTreeWidget*>(QStringLiteral("folderTree"));
        // A recursive search over the tree must find exactly one "plant" item under site.
        const QList<QTreeWidgetItem*> plant = t->findItems(QStringLiteral("plant"), Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_EQ(plant.size(), 1);
        // The double-click goes down into plant and writes its path into the edit.
        Q_EMIT t->itemDoubleClicked(plant.front(), 0);
        afterDoubleClick = edit->text();
        click(d, "cancelButton");
    });
    script.then("cardRestoreDialog", [](QWidget* d) { click(d, "cancelButton"); });
    char model[9] = {}, version[5] = {}, text[6] = {};
    EXPECT_EQ(restore(5, 3, model, version, text), 0);
    EXPECT_TRUE(script.done()) << script.pending();

    EXPECT_EQ(opened.roots, 1);
    EXPECT_EQ(opened.chain, chainOf(base / "site/plant"));
    // Only the real subfolders are listed: the hidden folder and the file are not.
    EXPECT_EQ(opened.below, (QStringList{QStringLiteral("Alpha"), QStringLiteral("beta")}));
    EXPECT_EQ(typed.roots, 1);
    EXPECT_EQ(typed.chain, chainOf(base / "site/new folder/deeper"));
    // A path that does not exist has no subfolders to show.
    EXPECT_TRUE(typed.below.isEmpty());
    EXPECT_EQ(entered.chain, chainOf(base / "site"));
    EXPECT_EQ(entered.below, (QStringList{QStringLiteral("other"), QStringLiteral("plant")}));
    EXPECT_EQ(afterDoubleClick.toStdString(), (base / "site/plant").string());
}

// Backup's Browse offers the proposed file in the nearest folder of its path that is
// there, when the project's folder is not made yet.
TEST_F(KravinbDialogs, BackupBrowseOpensInTheNearestFolderThatIsThere)
{
    const fs::path base = fs::canonical(dir.path());
    // Neither folder exists, and one has a non-ASCII name, so the nearest existing folder is base
    // itself.
    const fs::path proposed = base / "フォダ/PROJA/S05C3.BKC";
    QString shownFolder, shownName;
    ModalScript script;
    script.then("cardBackupDialog", [&](QWidget* d) {
        d->findChild<QLineEdit*>(QStringLiteral("backupPath"))->setText(QString::fromStdString(proposed.string()));
        click(d, "browseButton");
    });
    script.then("QFileDialog", [&](QWidget* w) {
        auto* f = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(f, nullptr);
        shownFolder = f->directory().absolutePath();
        // The name edit is looked up by object name; when it is absent, shownName stays empty and
        // the last check fails.
        if (auto* name = f->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) shownName = name->text();
        f->reject();
    });
    // The file dialog was rejected, so the backup dialog is still open and is cancelled, and the
    // backup returns 0.
    script.then("cardBackupDialog", [](QWidget* d) { click(d, "cancelButton"); });
    EXPECT_EQ(backup(3), 0);
    EXPECT_TRUE(script.done()) << script.pending();
    EXPECT_EQ(shownFolder.toStdString(), base.string());
    EXPECT_EQ(shownName, QStringLiteral("S05C3.BKC"));
}

TEST_F(KravinbDialogs, MessageBoxButtonsSpeakTheLanguageOfTheTexts)
{
    struct Case {
        kravinb::Style style;
        std::vector<std::pair<QMessageBox::StandardButton, const char*>> ja;
    };
    // Each style lists the buttons it should carry, with their Japanese texts.
    const Case cases[] = {
        {kravinb::Style::Error, {{QMessageBox::Ok, "OK"}}},
        {kravinb::Style::Ask, {{QMessageBox::Ok, "OK"}, {QMessageBox::Cancel, "キャンセル"}}},
        {kravinb::Style::Retry, {{QMessageBox::Retry, "再試行"}, {QMessageBox::Cancel, "キャンセル"}}},
        {kravinb::Style::YesNo, {{QMessageBox::Yes, "はい"}, {QMessageBox::No, "いいえ"}}},
    };
    QSettings settings(QStringLiteral("KRAVin"), QStringLiteral("KRAVinB"));
    settings.setValue(QStringLiteral("KRAVin/LANGUAGE"), QStringLiteral("ja"));
    settings.sync();
    // Reloads the language from the settings just written, so ShowMessage uses Japanese.
    kravinb::ReadLanguage();
    for (const Case& c : cases) {
        ModalScript script;
        script.then("kravinbMessage", [&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            // The count check means no button beyond the listed ones is present.
            EXPECT_EQ(box->buttons().size(), static_cast<qsizetype>(c.ja.size()));
            for (const auto& [which, text] : c.ja) {
                ASSERT_NE(box->button(which), nullptr) << text;
                // '&' marks a mnemonic in a button text and is removed before comparing.
                EXPECT_EQ(box->button(which)->text().remove(QLatin1Char('&')).toStdString(), text);
            }
            // Clicks the last listed button to end the box's modal loop.
            box->button(c.ja.back().first)->click();
        });
        kravinb::ShowMessage(nullptr, QStringLiteral("?"), c.style);
        EXPECT_TRUE(script.done()) << script.pending();
    }
    // Removes the language key and reloads, so later tests see the default language.
    settings.remove(QStringLiteral("KRAVin/LANGUAGE"));
    settings.sync();
    kravinb::ReadLanguage();
}

}  // namespace

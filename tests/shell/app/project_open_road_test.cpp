// Opening a project through the real main frame: every road (command line, File > Open,
// the recent-file list) makes the same checks and shows the same boxes; a damaged header
// is refused and never saved over; a refused project's box names the entry and wraps it,
// and belongs to the main frame; the recent entries show their paths as written and
// short; the main window keeps its placement; Save As starts in the project's folder, and
// a file dialog whose folder is gone in the nearest one that is there.
// The suites named ...UnderOpenbox run on a display with a window manager.
#include "archive.h"
#include "crafted_archives.h"
#include "block_list_view.h"
#include "child_frame.h"
#include "file_size_limit.h"
#include "hand_drag.h"
#include "new_project_dialog.h"
#include "qt_prompt.h"
#include "window_stacking.h"
#include "wiring_road.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <thread>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace kravin::shell {
namespace {

namespace fs = std::filesystem;
using test::readBytes;
using test::waitFor;
using test::writeBytes;

constexpr std::size_t kHeader = 148992, kOldHeader = 144640;

// The work folder's files and their bytes.
std::map<std::string, std::vector<char>> filesIn(const fs::path& folder)
{
    std::map<std::string, std::vector<char>> out;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file()) out[e.path().lexically_relative(folder).string()] = test::fileBytes(e.path());
    return out;
}

// A box of the tool as it stood when it was seen: its texts, its parent, and whether its
// detail fits inside it.
struct SeenBox {
    QString text, detail;
    QWidget* parent = nullptr;
    bool detailInside = true;
    int width = 0;
};

SeenBox seeBox(QMessageBox& box)
{
    SeenBox seen{box.text(), box.informativeText().remove(QChar(0x200B)), box.parentWidget()};
    seen.width = box.width();
    if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        const QRect inBox(label->mapTo(&box, QPoint(0, 0)), label->size());
        // The label lies in the box, and no word of it is wider than the label.
        seen.detailInside = box.rect().contains(inBox) && label->minimumSizeHint().width() <= label->width() &&
                            label->heightForWidth(label->width()) <= label->height();
    }
    return seen;
}

// Answers each box of the tool with OK once it is laid out and shown, noting it.
class BoxWatcher {
public:
    BoxWatcher()
    {
        test::qtApp();
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) return;
            boxes.push_back(seeBox(*box));
            box->button(QMessageBox::Ok)->click();
        });
        timer_.start();
    }
    std::vector<SeenBox> boxes;

private:
    QTimer timer_;
};

class ProjectOpenRoad : public test::WiringRoad {
protected:
    void stop()
    {
        runShutdown(*app);
        app.reset();
        profile->sync();
    }
    void setProfile(const QString& key, const QString& value)
    {
        QSettings pre(QString::fromStdString(dir / "profile.ini"), QSettings::IniFormat);
        if (value.isEmpty())
            pre.remove(key);
        else
            pre.setValue(key, value);
    }
    static QString recentKey(int n) { return QStringLiteral("Recent File List/File%1").arg(n); }

    // A project of two QV200 cards (library cards 1 and 2, each with its unit file) and
    // the first card's analog wiring, saved at path under name.
    // A function dragged from the block list's toolbox onto a group of the open list, as a
    // hand drags it.
    void dropOnBlockList(const char* function, int group)
    {
        ChildFrame* listFrame = frame().frame(ViewKind::BlkList);
        ASSERT_NE(listFrame, nullptr);
        auto* list = qobject_cast<editors::blocks::BlockListView*>(listFrame->view());
        auto* palette = listFrame->findChild<ToolBoxDock*>(QStringLiteral("blockListToolbox"));
        ASSERT_NE(list, nullptr);
        ASSERT_NE(palette, nullptr);
        test::HandDrag drag(*palette, function, list->viewport());
        ASSERT_TRUE(drag.started());
        ASSERT_TRUE(drag.moveTo(list->viewport(), list->cellCentre(group)));
        drag.release();
    }

    void makeTwoCardProject(const std::string& path, const std::string& name)
    {
        start();
        placeCard(0, 2, "QV200", 2, 20);
        placeCard(0, 3, "QV200", 30, 20);
        writeUnitFile(0, 1, {{1, "01001"}});
        writeUnitFile(0, 2, {{1, "01001"}});
        const std::string w = work().string();
        int kind = 0, value = 0, colour = 0;
        char text[32] = {};
        KRAVinA_Acon_Get(0, 1, 0, 0, &kind, &value, &colour, text, w.c_str());
        ASSERT_EQ(KRAVinA_Acon_Write(0, 1, w.c_str()), 0);
        prompt.dialog([=](model::ProjectDialogData& d) {
            d.name = name;
            d.location = path;
            return true;
        });
        ASSERT_TRUE(frame().trigger(cmd::FileSave));
        ASSERT_EQ(prompt.ids().back(), 7003);
        stop();
        prompt.clearLog();
    }

    // The two-card project saved at dir/ws.KRA and opened from the command line.
    void openTwoCardProject()
    {
        const std::string good = dir / "ws.KRA";
        ASSERT_NO_FATAL_FAILURE(makeTwoCardProject(good, "ws"));
        start(good);
        ASSERT_TRUE(opened(good));
    }

    // Every box shown so far is id naming entry.
    void expectEveryBoxNames(const std::string& entry, int id = 7085)
    {
        for (const test::ScriptedPrompt::Shown& box : prompt.shown) {
            EXPECT_EQ(box.id, id);
            EXPECT_EQ(box.args, (model::MessageArgs{entry}));
        }
    }

    // The archive at from with its folder changed by change, written at to.
    void rewrite(const std::string& from, const std::string& to, const std::function<void(const fs::path&)>& change)
    {
        const fs::path folder = dir.path() / "rewrite";
        fs::remove_all(folder);
        ASSERT_TRUE(model::UnzipArchive(from, folder.string()));
        change(folder);
        ASSERT_TRUE(model::ZipFolder(to, folder.string()));
        fs::remove_all(folder);
    }

    // The recent-file entry of a path, as the File menu holds it.
    QAction* recentEntry(const std::string& path)
    {
        for (QAction* a : frame().recentFileActions())
            if (a->statusTip() == QString::fromStdString(path)) return a;
        return nullptr;
    }

    bool opened(const std::string& path) { return session().projectRecord.path == path && !session().projectRecord.untitled; }
};

// A header cut short would read as a project without cards, and Save would write that
// header over the archive and leave its unit files named by no record. Every road refuses
// it as damage; the untitled project that takes its place saves only under a new name.
TEST_F(ProjectOpenRoad, AHeaderOfASizeNoVersionWritesIsRefusedOnEveryRoadAndNeverSavedOver)
{
    const std::string good = dir / "ws.KRA";
    ASSERT_NO_FATAL_FAILURE(makeTwoCardProject(good, "ws"));
    ASSERT_TRUE(model::UnzipArchive(good, dir / "check"));
    ASSERT_TRUE(fs::exists(dir / "check/STN00/CARD1.KRAB") && fs::exists(dir / "check/STN00/CARD2.KRAB") &&
                fs::exists(dir / "check/STN00/AC1.KRAB"));

    enum class Road { CommandLine, FileOpen, RecentList };
    struct Case {
        Road road;
        std::size_t size;
    };
    const std::vector<Case> cases = {{Road::FileOpen, 10},      {Road::FileOpen, 1024},
                                     {Road::FileOpen, kOldHeader - 1}, {Road::FileOpen, kHeader - 1},
                                     {Road::FileOpen, kHeader + 1}, {Road::CommandLine, 10},
                                     {Road::RecentList, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + (c.road == Road::CommandLine ? " command line"
                                               : c.road == Road::FileOpen  ? " File > Open"
                                                                           : " recent list"));
        const std::string cut = dir / ("cut" + std::to_string(c.size) + ".KRA");
        rewrite(good, cut, [&](const fs::path& folder) { fs::resize_file(folder / "KRAVin.KRAB", c.size); });
        const auto bytes = readBytes(cut);
        switch (c.road) {
        case Road::CommandLine: start(cut); break;
        case Road::FileOpen:
            start();
            prompt.file(cut);
            ASSERT_TRUE(frame().trigger(cmd::FileOpen));
            break;
        case Road::RecentList:
            setProfile(recentKey(1), QString::fromStdString(cut));
            start();
            ASSERT_NE(recentEntry(cut), nullptr);
            recentEntry(cut)->trigger();
            EXPECT_EQ(recentEntry(cut), nullptr) << "the entry goes";
            EXPECT_FALSE(QSettings(profile->fileName(), QSettings::IniFormat).contains(recentKey(1)))
                << "and is gone from the profile at once";
            break;
        }
        ASSERT_EQ(prompt.ids(), std::vector<int>{7012});
        const test::ScriptedPrompt::Shown& box = prompt.shown[0];
        EXPECT_EQ(box.args, (model::MessageArgs{std::int64_t{model::kArchiveNotProject}}));
        EXPECT_EQ(box.detail.id, 7062);
        EXPECT_EQ(box.detail.args, (model::MessageArgs{std::string("KRAVin.KRAB"), std::int64_t(c.size),
                                                       std::int64_t(kHeader), std::int64_t(kOldHeader)}));
        EXPECT_TRUE(session().projectRecord.untitled);
        EXPECT_EQ(title(), "KRAVin3 - System Configuration [Untitled]");

        // File > Save asks for a name and a place: nothing reaches the damaged archive.
        prompt.dialog([](model::ProjectDialogData&) { return false; });
        ASSERT_TRUE(frame().trigger(cmd::FileSave));
        EXPECT_TRUE(prompt.scriptDone());
        EXPECT_EQ(readBytes(cut), bytes);
        stop();
        prompt.clearLog();
    }

    // The sizes versions write open: the current layout, and the one before 1.20 (132-byte
    // records), whose records come over and are saved in the current layout.
    const std::string older = dir / "older.KRA";
    rewrite(good, older, [](const fs::path& folder) {
        const auto now = readBytes((folder / "KRAVin.KRAB").string());
        std::vector<unsigned char> old(kOldHeader, 0);
        const std::string version = "ORVANTEK KRAV3 Version 1.19";
        std::copy(version.begin(), version.end(), old.begin());
        std::copy(now.begin() + 64, now.begin() + 288, old.begin() + 64);  // name, second text, comment
        for (std::size_t r = 0; r < 1088; ++r) {
            const auto* n = now.data() + 1024 + r * 136;
            auto* o = old.data() + 1024 + r * 132;
            std::copy(n, n + 5, o);             // kind
            std::copy(n + 9, n + 18, o + 5);    // unit text, version
            std::copy(n + 18, n + 50, o + 14);  // comment text
            std::copy(n + 52, n + 60, o + 48);  // X, Y
        }
        writeBytes((folder / "KRAVin.KRAB").string(), old);
    });
    for (const std::string& path : {good, older}) {
        SCOPED_TRACE(path);
        start();
        prompt.file(path);
        ASSERT_TRUE(frame().trigger(cmd::FileOpen));
        EXPECT_TRUE(prompt.ids().empty()) << ::testing::PrintToString(prompt.ids());
        EXPECT_TRUE(opened(path));
        EXPECT_EQ(title(), "KRAVin3 - System Configuration [ws]");
        const int qv200 = app->masters().card.find("QV200");
        EXPECT_EQ(app->systemTables().cardKind[0][1], qv200);
        EXPECT_EQ(app->systemTables().cardKind[0][2], qv200);
        stop();
        prompt.clearLog();
    }
}

// The recent-file list makes the checks and asks the question of File > Open: the open
// project again and a file that is gone are refused with their boxes, and the open
// project keeps its edit, its undo and its views. A gone entry leaves the list.
TEST_F(ProjectOpenRoad, TheRecentListAsksAndChecksAsFileOpenDoes)
{
    const std::string good = dir / "ws.KRA";
    ASSERT_NO_FATAL_FAILURE(makeTwoCardProject(good, "ws"));
    const std::string other = dir / "other.KRA";
    fs::copy_file(good, other);
    setProfile(recentKey(1), QString::fromStdString(other));
    start(good);
    ASSERT_TRUE(opened(good));
    ASSERT_NE(recentEntry(good), nullptr);
    ASSERT_NE(recentEntry(other), nullptr);

    // An edit that can be undone: a card placed in slot 4.
    app->unitSelection().select(0, 4);
    ASSERT_TRUE(app->placeDevice("QV200", "1.00"));
    ASSERT_EQ(session().projectRecord.modified, 1);
    const std::string folder = session().projectRecord.workFolder;
    const auto files = filesIn(folder);
    fs::rename(other, other + ".away");

    struct Case {
        const char* what;
        bool fromList;  // else File > Open
        std::string path;
        int refusal;
    };
    const std::vector<Case> cases = {
        {"the open project from the list", true, good, 7011},
        {"the open project by File > Open", false, good, 7011},
        {"the open project by another name", false, dir / "./ws.KRA", 7011},
        {"a listed project that is gone", true, other, 7010},
        {"a file that is gone by File > Open", false, dir / "none.KRA", 7010},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prompt.clearLog();
        prompt.answer(7001, model::Answer::No);
        if (c.fromList) {
            QAction* entry = recentEntry(c.path);
            ASSERT_NE(entry, nullptr);
            entry->trigger();
        } else {
            prompt.file(c.path);
            ASSERT_TRUE(frame().trigger(cmd::FileOpen));
        }
        EXPECT_EQ(prompt.ids(), (std::vector<int>{7001, c.refusal}));
        EXPECT_TRUE(opened(good));
        EXPECT_EQ(session().projectRecord.workFolder, folder);
        EXPECT_EQ(session().projectRecord.modified, 1);
        EXPECT_TRUE(filesIn(folder) == files);
        EXPECT_TRUE(app->stationUndo().CanUndo());
        EXPECT_TRUE(frame().views().frameExists(ViewKind::System));
        EXPECT_EQ(title(), "KRAVin3 - System Configuration [ws]");
    }
    EXPECT_NE(recentEntry(good), nullptr) << "the open project's entry stays";
    EXPECT_EQ(recentEntry(other), nullptr) << "the gone one leaves";
    EXPECT_EQ(QSettings(profile->fileName(), QSettings::IniFormat).value(recentKey(2)).toString(), QString());

    // Undo still takes the edit back.
    ASSERT_TRUE(frame().trigger(cmd::EditUndo));
    EXPECT_TRUE(app->unitContext().unitKindName(0, 4).empty());

    // On the command line a file that is gone says so, and an untitled project starts.
    prompt.answerAlways(7001, model::Answer::No);
    stop();
    prompt.clearLog();
    start(other);
    EXPECT_EQ(prompt.ids(), std::vector<int>{7010});
    EXPECT_TRUE(session().projectRecord.untitled);
    EXPECT_TRUE(frame().views().frameExists(ViewKind::System));
}

// What is wrong is told in the box by the entry's own name, in the interface's language,
// wrapped inside the box; never a path inside the private work folder.
TEST_F(ProjectOpenRoad, TheBoxNamesTheEntryAndWrapsItInsideTheBox)
{
    const std::string header(kHeader, '\0');
    const std::string longName = "STN00/" + std::string(300, 'A') + ".KRAB";
    const std::string longPath = dir / "long.KRA";
    writeBytes(longPath, test::storedZip({{"KRAVin.KRAB", header}, {"STN00/CARD1.KRAB", "c"}, {longName, "x"}}));
    const std::string clashPath = dir / "clash.KRA";
    writeBytes(clashPath, test::storedZip({{"KRAVin.KRAB", header}, {"STN00/CARD1.KRAB", "c"}, {"STN00", "f"}}));
    struct Case {
        std::string path;
        int number;
        QString english, japanese;
    };
    const std::vector<Case> cases = {
        {longPath, model::kArchiveUnsafeEntry,
         QStringLiteral("Entry %1: a name in it is longer than the file system allows.").arg(QString::fromStdString(longName)),
         QStringLiteral("エントリ %1：名前がファイルシステムの許す長さを超えています。").arg(QString::fromStdString(longName))},
        {clashPath, model::kArchiveNameClash,
         QStringLiteral("Entry STN00 is a file, and other entries lie in a folder of the same name."),
         QStringLiteral("エントリ STN00 はファイルですが、同じ名前のフォルダに入るエントリもあります。")},
    };
    realPrompt = true;
    for (const bool japanese : {false, true}) {
        setProfile(QStringLiteral("KRAVin/LANGUAGE"), japanese ? QStringLiteral("ja") : QStringLiteral("en"));
        for (const Case& c : cases) {
            SCOPED_TRACE(c.path + (japanese ? " ja" : " en"));
            BoxWatcher watcher;
            start(c.path);
            ASSERT_EQ(watcher.boxes.size(), 1u);
            const SeenBox& box = watcher.boxes[0];
            EXPECT_EQ(box.text, (japanese ? QStringLiteral("プロジェクトファイルを開けませんでした。(%1)")
                                          : QStringLiteral("Failed to open project file. (%1)"))
                                    .arg(c.number));
            EXPECT_EQ(box.detail, japanese ? c.japanese : c.english);
            EXPECT_TRUE(box.detailInside) << "the detail wraps inside the box";
            EXPECT_LE(box.width, 800);
            EXPECT_EQ(box.parent, &frame());
            EXPECT_TRUE(session().projectRecord.untitled);
            stop();
        }
    }
}

// A box whose owner goes while it is open (a modeless window taken away) comes again on
// the main frame, so the question is answered by the user, once; a floating window that
// is no dialog never owns a box.
TEST_F(ProjectOpenRoad, ABoxWhoseOwnerGoesComesAgainOnTheMainFrame)
{
    realPrompt = true;
    start();
    auto* modeless = new QDialog(&frame());
    modeless->show();
    modeless->activateWindow();
    ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == modeless; }));
    std::vector<QWidget*> parents;
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        if (parents.empty() || parents.back() != box->parentWidget()) parents.push_back(box->parentWidget());
        if (box->parentWidget() == modeless)
            delete modeless;  // the owner goes while its box is open
        else
            box->button(QMessageBox::Yes)->click();
    });
    timer.start();
    EXPECT_EQ(app->prompt().message(7001, {}, model::Buttons::YesNoCancel, model::Icon::Question), model::Answer::Yes);
    timer.stop();
    EXPECT_EQ(parents, (std::vector<QWidget*>{modeless, &frame()}));

    // A floating toolbox of the view, active: the box is the main frame's.
    auto* floating = new QWidget(&frame(), Qt::Tool);
    floating->show();
    floating->activateWindow();
    ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == floating; }));
    BoxWatcher watcher;
    app->prompt().message(7010, {}, model::Buttons::Ok, model::Icon::Error);
    ASSERT_EQ(watcher.boxes.size(), 1u);
    EXPECT_EQ(watcher.boxes[0].parent, &frame());
    delete floating;
}

// "&" of a path shows as written; a long path is cut in its folders' middle with its file
// name whole, the whole path in the status bar; each entry opens its project.
TEST_F(ProjectOpenRoad, RecentEntriesShowPathsAsWrittenAndCutLongOnesInTheMiddle)
{
    const std::string good = dir / "ws.KRA";
    ASSERT_NO_FATAL_FAILURE(makeTwoCardProject(good, "ws"));
    fs::create_directories(dir.path() / "R&D");
    const std::string ampersand = dir / "R&D/a&b.KRA";
    fs::copy_file(good, ampersand);
    fs::path deep = dir.path();
    while (deep.string().size() < 270) deep /= "plant-archive";
    fs::create_directories(deep);
    const std::string longPath = (deep / "Unit.KRA").string();
    ASSERT_GE(longPath.size(), 283u);
    fs::copy_file(good, longPath);
    setProfile(recentKey(1), QString::fromStdString(ampersand));
    setProfile(recentKey(2), QString::fromStdString(longPath));
    start();

    QAction* amp = recentEntry(ampersand);
    ASSERT_NE(amp, nullptr);
    EXPECT_EQ(amp->text(), QStringLiteral("&1 ") + QString::fromStdString(ampersand).replace(QStringLiteral("&"),
                                                                                              QStringLiteral("&&")));
    EXPECT_TRUE(amp->iconText().endsWith(QStringLiteral("/R&D/a&b.KRA"))) << amp->iconText().toStdString();

    QAction* cut = recentEntry(longPath);
    ASSERT_NE(cut, nullptr);
    const QString label = cut->text();
    EXPECT_TRUE(label.startsWith(QStringLiteral("&2 /"))) << label.toStdString();
    EXPECT_TRUE(label.endsWith(QStringLiteral("/plant-archive/Unit.KRA"))) << label.toStdString();
    EXPECT_EQ(label.count(QChar(0x2026)), 1);
    auto* menu = frame().findChild<QMenu*>(QStringLiteral("menu0"));
    ASSERT_NE(menu, nullptr);
    const int screen = QGuiApplication::primaryScreen()->availableGeometry().width();
    EXPECT_LT(menu->sizeHint().width(), screen) << "the menu stays on the screen";
    EXPECT_LT(menu->fontMetrics().horizontalAdvance(label),
              menu->fontMetrics().horizontalAdvance(QString::fromStdString(longPath)) / 2);

    cut->trigger();
    EXPECT_TRUE(opened(longPath));
    recentEntry(ampersand)->trigger();
    EXPECT_TRUE(opened(ampersand));
    EXPECT_TRUE(prompt.ids().empty()) << ::testing::PrintToString(prompt.ids());
}

// Save As and Open start in the open project's folder, with the tool's own dialogs too.
TEST_F(ProjectOpenRoad, SaveAsAndOpenStartInTheOpenProjectsFolder)
{
    fs::create_directories(dir.path() / "site");
    const std::string path = dir / "site/plant.KRA";
    start();
    saveAs("Plant", path);
    prompt.file(std::nullopt);
    frame().trigger(cmd::FileSaveAs);
    ASSERT_FALSE(prompt.fileChoices.empty());
    EXPECT_EQ(prompt.fileChoices.back().folder, dir / "site");
    EXPECT_EQ(prompt.fileChoices.back().defaultName, "plant.KRA");
    prompt.file(std::nullopt);
    frame().trigger(cmd::FileOpen);
    EXPECT_EQ(prompt.fileChoices.back().folder, dir / "site");

    // The file dialog itself opens there with the name chosen.
    QtPrompt real(res::Language::English);
    real.setParent(&frame());
    std::optional<QString> shownFolder, shownFile;
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(waitFor([] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()) != nullptr; }));
        auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        shownFolder = d->directory().absolutePath();
        shownFile = d->selectedFiles().value(0);
        d->reject();
    });
    model::FileChoice choice = prompt.fileChoices.front();
    EXPECT_EQ(real.chooseFile(choice), std::nullopt);
    EXPECT_EQ(shownFolder, QString::fromStdString(dir / "site"));
    EXPECT_EQ(shownFile, QString::fromStdString(path));
}

// A file dialog asked to start in a folder that is not there opens in the nearest folder
// of its path that is: the New Project dialog's browse for a location in folders not made
// yet, Save As and Open after the project's folder was renamed while it was open.
TEST_F(ProjectOpenRoad, FileDialogsOpenInTheNearestFolderThatIsThere)
{
    fs::create_directories(dir.path() / "site");
    start();
    saveAs("Plant", dir / "site/plant.KRA");
    QtPrompt real(res::Language::English);
    real.setParent(&frame());
    // The folder the tool's file dialog shows when open() brings it up.
    auto shownFolder = [](const std::function<void()>& open) {
        std::optional<std::string> shown;
        QTimer::singleShot(0, [&] {
            ASSERT_TRUE(waitFor([] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()) != nullptr; }));
            auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            shown = d->directory().absolutePath().toStdString();
            d->reject();
        });
        open();
        return shown;
    };
    // Another folder shown first, which a dialog asked for a missing one would stay in.
    fs::create_directories(dir.path() / "elsewhere");
    model::FileChoice elsewhere;
    elsewhere.folder = dir / "elsewhere";
    EXPECT_EQ(shownFolder([&] { real.chooseFile(elsewhere); }), dir / "elsewhere");

    model::ProjectDialogData data;
    NewProjectDialog newProject(data, real, res::Language::English, &frame());
    newProject.locationEdit()->setText(QString::fromStdString(dir / "site/new line/ライン 2/pump.KRA"));
    EXPECT_EQ(shownFolder([&] { newProject.browseButton()->click(); }), dir / "site");

    fs::rename(dir.path() / "site", dir.path() / "site-old");
    for (int command : {cmd::FileSaveAs, cmd::FileOpen}) {
        SCOPED_TRACE(command);
        prompt.file(std::nullopt);
        frame().trigger(command);
        ASSERT_FALSE(prompt.fileChoices.empty());
        const model::FileChoice choice = prompt.fileChoices.back();
        EXPECT_EQ(choice.folder, dir / "site");
        EXPECT_EQ(shownFolder([&] { real.chooseFile(choice); }), dir.path().string());
    }
}

// The main window's placement is kept in the profile; one that cannot be read leaves the
// usual one (1025 x 580).
TEST_F(ProjectOpenRoad, AnUnreadableMainWindowPlacementLeavesTheUsualOne)
{
    setProfile(QStringLiteral("KRAVin/MAIN_WINDOW"), QStringLiteral("not a placement"));
    start();
    EXPECT_EQ(frame().size(), QSize(1025, 580));
    stop();
    EXPECT_FALSE(profile->value(QStringLiteral("KRAVin/MAIN_WINDOW")).toByteArray().isEmpty());
    EXPECT_NE(profile->value(QStringLiteral("KRAVin/MAIN_WINDOW")).toString(), QStringLiteral("not a placement"));
}

// Past the file-size limit (as on a full disk) the settings file would come out cut off
// after its first bytes, the recent projects and the placements behind them lost. The
// exit leaves it as it was and says so; without the limit the next exit keeps them.
TEST_F(ProjectOpenRoad, SettingsThatCannotBeWrittenWholeStayAsTheyWere)
{
    const std::string good = dir / "ws.KRA";
    ASSERT_NO_FATAL_FAILURE(makeTwoCardProject(good, "ws"));
    start(good);
    ASSERT_TRUE(opened(good));
    ASSERT_TRUE(frame().trigger(cmd::FileExit));
    const auto before = readBytes(dir / "profile.ini");
    ASSERT_GT(before.size(), 1024u);
    {
        test::FileSizeLimit limit(512);
        runShutdown(*app);
    }
    app.reset();
    EXPECT_EQ(readBytes(dir / "profile.ini"), before);
    EXPECT_EQ(prompt.ids(), std::vector<int>{7060});
    for (const auto& e : fs::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().filename().string().rfind("profile.ini.", 0), std::string::npos) << "left: " << e.path();

    prompt.clearLog();
    start();
    ASSERT_NE(recentEntry(good), nullptr) << "the recent list as it was";
    stop();
    EXPECT_TRUE(prompt.ids().empty());
    const auto kept = readBytes(dir / "profile.ini");
    EXPECT_NE(std::string(kept.begin(), kept.end()).find("File1=" + good + "\n"), std::string::npos);
}

// ---- under a window manager ----

// The window manager's state of a window: "Normal" once it shows it.
QString wmState(WId id)
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(id), QStringLiteral("WM_STATE")});
    if (!xprop.waitForFinished(5000)) return {};
    static const QRegularExpression state(QStringLiteral("window state: (\\w+)"));
    return state.match(QString::fromLatin1(xprop.readAllStandardOutput())).captured(1);
}

// An entry of the right size that holds no header, or a unit, analog or layer file cut
// short, would open as an empty project or a card without its blocks, and Save would
// write that over the archive. The open refuses it in one box naming the entry before
// anything is shown; the untitled project in its place saves only under a new name.
TEST_F(ProjectOpenRoad, AnEntryThatIsNotReadWholeIsRefusedAndNeverSavedOver)
{
    const std::string good = dir / "ws.KRA";
    ASSERT_NO_FATAL_FAILURE(makeTwoCardProject(good, "ws"));
    constexpr std::int64_t kUnit = KRAVINA_UNIT_FILE_SIZE, kAcon = KRAVINA_ACON_FILE_SIZE;
    struct Case {
        const char* what;
        std::string entry;
        std::int64_t size;  // the entry cut to this size; -1: a header of zeros; -2: a folder in its place
        bool commandLine;
    };
    const std::vector<Case> cases = {
        {"a header of zeros by File > Open", "KRAVin.KRAB", -1, false},
        {"a header of zeros from the command line", "KRAVin.KRAB", -1, true},
        {"a unit file cut to 10 bytes", "STN00/CARD1.KRAB", 10, false},
        {"an empty unit file", "STN00/CARD1.KRAB", 0, false},
        {"a unit file one byte short", "STN00/CARD1.KRAB", kUnit - 1, true},
        {"an analog file one byte short", "STN00/AC1.KRAB", kAcon - 1, false},
        {"a folder where a unit file goes", "STN00/CARD1.KRAB", -2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string damaged = dir / "damaged.KRA";
        fs::remove(damaged);
        rewrite(good, damaged, [&](const fs::path& folder) {
            if (c.size == -1) {
                writeBytes((folder / c.entry).string(), std::vector<unsigned char>(kHeader, 0));
            } else if (c.size == -2) {
                fs::remove(folder / c.entry);
                fs::create_directory(folder / c.entry);
                writeBytes((folder / c.entry / "note.txt").string(), {'x'});
            } else {
                fs::resize_file(folder / c.entry, static_cast<std::uintmax_t>(c.size));
            }
        });
        const auto bytes = readBytes(damaged);
        if (c.commandLine) {
            start(damaged);
        } else {
            start();
            prompt.file(damaged);
            ASSERT_TRUE(frame().trigger(cmd::FileOpen));
        }
        ASSERT_EQ(prompt.ids(), std::vector<int>{7012});
        const test::ScriptedPrompt::Shown& box = prompt.shown[0];
        EXPECT_EQ(box.args, (model::MessageArgs{std::int64_t{model::kArchiveDamagedEntry}}));
        if (c.size < 0) {
            EXPECT_EQ(box.detail.id, c.size == -1 ? 7087 : 7041);
            EXPECT_EQ(box.detail.args, (model::MessageArgs{c.entry}));
        } else {
            EXPECT_EQ(box.detail.id, 7086);
            EXPECT_EQ(box.detail.args,
                      (model::MessageArgs{c.entry, c.size, c.entry == "STN00/AC1.KRAB" ? kAcon : kUnit}));
        }
        EXPECT_TRUE(session().projectRecord.untitled);
        EXPECT_EQ(title(), "KRAVin3 - System Configuration [Untitled]");
        EXPECT_EQ(app->systemTables().cardKind[0][1], 0) << "nothing of the damaged project is shown";

        prompt.dialog([](model::ProjectDialogData&) { return false; });
        ASSERT_TRUE(frame().trigger(cmd::FileSave));
        EXPECT_TRUE(prompt.scriptDone());
        EXPECT_EQ(readBytes(damaged), bytes);
        stop();
        prompt.clearLog();
    }
}

// An entry damaged after the project opened (cut short in the work folder by something
// outside the tool) is met by the next view that reads it: one box naming it, nothing of
// what little was read shown as the unit, no box again for a later read, and Save packs
// nothing over the archive.
TEST_F(ProjectOpenRoad, AnEntryDamagedAfterOpenIsToldOnceShownAsNothingAndNeverSaved)
{
    const std::string good = dir / "ws.KRA";
    ASSERT_NO_FATAL_FAILURE(makeTwoCardProject(good, "ws"));
    const auto bytes = readBytes(good);
    start(good);
    ASSERT_TRUE(opened(good));
    ASSERT_TRUE(prompt.ids().empty()) << ::testing::PrintToString(prompt.ids());
    fs::resize_file(work() / "STN00/CARD1.KRAB", 10);  // still holds group 1's code

    app->unitSelection().select(0, 2);
    ASSERT_TRUE(frame().trigger(cmd::ViewBlkList));
    ASSERT_EQ(prompt.ids(), std::vector<int>{7085});
    EXPECT_EQ(prompt.shown[0].args, (model::MessageArgs{std::string("STN00/CARD1.KRAB")}));
    EXPECT_NE(frame().frame(ViewKind::BlkList), nullptr);
    for (int g = 0; g < 100; ++g)
        EXPECT_EQ(std::string(app->unitContext().g_unitBlocks[g].data(), 5), std::string(5, '\0')) << "group " << g;

    // Read again by the next view: said once.
    ASSERT_TRUE(frame().trigger(cmd::ViewSystem));
    app->unitSelection().select(0, 2);
    ASSERT_TRUE(frame().trigger(cmd::ViewBlkList));
    EXPECT_EQ(prompt.ids(), std::vector<int>{7085});

    // A block dropped on its list is refused, naming that file again rather than a file
    // that cannot be reached; the list and the file stay as they were.
    ASSERT_NO_FATAL_FAILURE(dropOnBlockList("PVA", 30));
    ASSERT_EQ(prompt.ids(), (std::vector<int>{7085, 7085}));
    EXPECT_EQ(prompt.shown[1].args, (model::MessageArgs{std::string("STN00/CARD1.KRAB")}));
    EXPECT_EQ(app->unitContext().g_unitBlocks[30][0], 0);
    EXPECT_EQ(fs::file_size(work() / "STN00/CARD1.KRAB"), 10u);

    // Save and Save As name the entry and write nothing.
    prompt.clearLog();
    ASSERT_TRUE(frame().trigger(cmd::FileSave));
    const std::string other = dir / "other.KRA";
    prompt.file(other);
    ASSERT_TRUE(frame().trigger(cmd::FileSaveAs));
    ASSERT_EQ(prompt.ids(), (std::vector<int>{7013, 7013}));
    for (const test::ScriptedPrompt::Shown& box : prompt.shown) {
        EXPECT_EQ(box.args, (model::MessageArgs{std::int64_t{model::kArchiveDamagedEntry}}));
        EXPECT_EQ(box.detail.id, 7086);
        EXPECT_EQ(box.detail.args, (model::MessageArgs{std::string("STN00/CARD1.KRAB"), std::int64_t{10},
                                                       std::int64_t{KRAVINA_UNIT_FILE_SIZE}}));
    }
    EXPECT_EQ(readBytes(good), bytes);
    EXPECT_FALSE(fs::exists(other));
    EXPECT_TRUE(opened(good));
}

// A unit's file damaged while the project is open: each edit of that card in the System
// view is refused before anything changes, in one box naming the file, whether the damage
// was said before or not; the card stays as it is, and Undo has no step to take back.
TEST_F(ProjectOpenRoad, SystemEditsOfACardWithADamagedFileAreRefusedNamingIt)
{
    ASSERT_NO_FATAL_FAILURE(openTwoCardProject());
    const fs::path damaged = work() / "STN00/CARD1.KRAB";
    fs::resize_file(damaged, 10);
    const std::vector<unsigned char> bytes = readBytes(damaged.string());
    // A sound card's copy, to paste over the damaged one.
    app->unitSelection().select(0, 3);
    ASSERT_TRUE(frame().trigger(cmd::EditCopy));
    ASSERT_TRUE(prompt.ids().empty()) << ::testing::PrintToString(prompt.ids());
    const struct {
        const char* name;
        int command;
    } edits[] = {{"Edit > Delete", cmd::EditDelete}, {"Edit > Cut", cmd::EditCut}, {"Edit > Paste", cmd::EditPaste},
                 {"Edit > Delete again", cmd::EditDelete}};
    for (const auto& edit : edits) {
        SCOPED_TRACE(edit.name);
        prompt.clearLog();
        if (edit.command == cmd::EditDelete) prompt.answer(8101, model::Answer::Ok);
        app->unitSelection().select(0, 2);
        frame().refresh();
        ASSERT_TRUE(frame().trigger(edit.command));
        std::vector<int> told;
        for (const int id : prompt.ids())
            if (id != 8101) told.push_back(id);
        EXPECT_EQ(told, std::vector<int>{7085}) << ::testing::PrintToString(prompt.ids());
        for (const test::ScriptedPrompt::Shown& box : prompt.shown) {
            if (box.id == 7085) {
                EXPECT_EQ(box.args, (model::MessageArgs{std::string("STN00/CARD1.KRAB")}));
            }
        }
        EXPECT_EQ(app->unitContext().unitKindName(0, 2).substr(0, 6), "QV200 ");
        EXPECT_EQ(readBytes(damaged.string()), bytes);
        frame().refresh();
        EXPECT_FALSE(frame().action(cmd::EditUndo)->isEnabled());
    }
}

// A card placed, then its unit file damaged in the work folder: the System view's Undo and
// Redo leave the card and the file as they are and name the file, once a step.
TEST_F(ProjectOpenRoad, StationUndoAndRedoOfACardWithADamagedFileNameIt)
{
    ASSERT_NO_FATAL_FAILURE(openTwoCardProject());
    app->unitSelection().select(0, 4);
    ASSERT_TRUE(app->placeDevice("QV200", "1.00"));
    const fs::path damaged = work() / "STN00/CARD3.KRAB";
    ASSERT_TRUE(fs::exists(damaged));
    fs::resize_file(damaged, 10);
    prompt.clearLog();
    for (const int command : {cmd::EditUndo, cmd::EditRedo, cmd::EditUndo}) {
        SCOPED_TRACE(command == cmd::EditUndo ? "Undo" : "Redo");
        prompt.clearLog();
        frame().refresh();
        ASSERT_TRUE(frame().action(command)->isEnabled());
        ASSERT_TRUE(frame().trigger(command));
        EXPECT_EQ(prompt.ids(), std::vector<int>{7085});
        expectEveryBoxNames("STN00/CARD3.KRAB");
        EXPECT_EQ(app->unitContext().unitKindName(0, 4).substr(0, 6), "QV200 ");
        EXPECT_EQ(fs::file_size(damaged), 10u);
    }
}

// The unit's file damaged while its list is open: a block dropped on the list is refused in
// one box naming the file, though the list reads the file again after the refusal.
TEST_F(ProjectOpenRoad, AnEditOnAUnitDamagedWhileItsListIsOpenIsRefusedInOneBox)
{
    ASSERT_NO_FATAL_FAILURE(openTwoCardProject());
    app->unitSelection().select(0, 2);
    ASSERT_TRUE(frame().trigger(cmd::ViewBlkList));
    ASSERT_TRUE(prompt.ids().empty()) << ::testing::PrintToString(prompt.ids());
    fs::resize_file(work() / "STN00/CARD1.KRAB", 10);
    for (int drop = 1; drop <= 2; ++drop) {
        ASSERT_NO_FATAL_FAILURE(dropOnBlockList("PVA", 30));
        ASSERT_EQ(prompt.ids(), std::vector<int>(static_cast<std::size_t>(drop), 7085)) << "drop " << drop;
    }
    expectEveryBoxNames("STN00/CARD1.KRAB");
    EXPECT_EQ(fs::file_size(work() / "STN00/CARD1.KRAB"), 10u);
}

// A block dropped on the list, then the unit's file damaged in the work folder: Edit > Undo
// and Edit > Redo are refused naming that file, and the file stays as it is.
TEST_F(ProjectOpenRoad, UndoAndRedoOnAUnitDamagedAfterTheEditNameItsFile)
{
    ASSERT_NO_FATAL_FAILURE(openTwoCardProject());
    app->unitSelection().select(0, 2);
    ASSERT_TRUE(frame().trigger(cmd::ViewBlkList));
    for (int group : {30, 31}) {
        ASSERT_NO_FATAL_FAILURE(dropOnBlockList("PVA", group));
        ASSERT_NE(app->unitContext().g_unitBlocks[static_cast<std::size_t>(group)][0], 0) << "group " << group;
    }
    ASSERT_TRUE(frame().trigger(cmd::EditUndo));
    ASSERT_TRUE(prompt.ids().empty()) << ::testing::PrintToString(prompt.ids());

    fs::resize_file(work() / "STN00/CARD1.KRAB", 10);
    ASSERT_TRUE(frame().action(cmd::EditUndo)->isEnabled());
    ASSERT_TRUE(frame().trigger(cmd::EditUndo));
    ASSERT_TRUE(frame().action(cmd::EditRedo)->isEnabled());
    ASSERT_TRUE(frame().trigger(cmd::EditRedo));
    ASSERT_EQ(prompt.ids(), (std::vector<int>{7085, 7085}));
    expectEveryBoxNames("STN00/CARD1.KRAB");
    EXPECT_EQ(fs::file_size(work() / "STN00/CARD1.KRAB"), 10u);
}

// The size of a header decides its layout: the older one (144,640 bytes) even when its
// version text reads "0.50", the current one (148,992) even with an empty version text.
// Both open with their cards, and Save keeps them.
TEST_F(ProjectOpenRoad, TheHeadersSizeDecidesItsLayout)
{
    const std::string good = dir / "ws.KRA";
    ASSERT_NO_FATAL_FAILURE(makeTwoCardProject(good, "ws"));
    const std::string older = dir / "older.KRA", unversioned = dir / "unversioned.KRA";
    rewrite(good, older, [](const fs::path& folder) {
        const auto now = readBytes((folder / "KRAVin.KRAB").string());
        std::vector<unsigned char> old(kOldHeader, 0);
        const std::string version = "ORVANTEK KRAV3 Version 0.50";
        std::copy(version.begin(), version.end(), old.begin());
        std::copy(now.begin() + 64, now.begin() + 288, old.begin() + 64);
        for (std::size_t r = 0; r < 1088; ++r) {
            const auto* n = now.data() + 1024 + r * 136;
            auto* o = old.data() + 1024 + r * 132;
            std::copy(n, n + 5, o);
            std::copy(n + 9, n + 18, o + 5);
            std::copy(n + 18, n + 50, o + 14);
            std::copy(n + 52, n + 60, o + 48);
        }
        writeBytes((folder / "KRAVin.KRAB").string(), old);
    });
    rewrite(good, unversioned, [](const fs::path& folder) {
        auto header = readBytes((folder / "KRAVin.KRAB").string());
        std::fill(header.begin(), header.begin() + 64, 0);
        writeBytes((folder / "KRAVin.KRAB").string(), header);
    });
    for (const std::string& path : {older, unversioned}) {
        SCOPED_TRACE(path);
        for (int run = 0; run < 2; ++run) {
            start();
            prompt.file(path);
            ASSERT_TRUE(frame().trigger(cmd::FileOpen));
            EXPECT_TRUE(prompt.ids().empty()) << ::testing::PrintToString(prompt.ids());
            EXPECT_TRUE(opened(path));
            const int qv200 = app->masters().card.find("QV200");
            EXPECT_EQ(app->systemTables().cardKind[0][1], qv200);
            EXPECT_EQ(app->systemTables().cardKind[0][2], qv200);
            // Saved once, the second run opens what was saved.
            if (run == 0) {
                ASSERT_TRUE(frame().trigger(cmd::FileSave));
                EXPECT_EQ(prompt.ids(), std::vector<int>{7003});
            }
            stop();
            prompt.clearLog();
        }
    }
}

// A failed open from the command line leaves one new project: with the disk full, the
// box of the open and one box for the new project that cannot be made either. Then no
// project is open: the title names none, no view shows one and Save writes nothing,
// until File > New makes the untitled project once the disk takes it.
TEST_F(ProjectOpenRoad, AFailedCommandLineOpenMakesOneNewProject)
{
    const std::string good = dir / "ws.KRA";
    ASSERT_NO_FATAL_FAILURE(makeTwoCardProject(good, "ws"));
    const auto bytes = readBytes(good);
    {
        test::FileSizeLimit full(1024);
        start(good);
    }
    ASSERT_EQ(prompt.ids(), (std::vector<int>{7012, 7067}));
    EXPECT_TRUE(session().projectRecord.untitled);
    EXPECT_FALSE(session().g_projectOpen);
    EXPECT_EQ(frame().windowTitle(), "KRAVin3");
    EXPECT_EQ(frame().frame(ViewKind::System), nullptr);
    EXPECT_FALSE(frame().trigger(cmd::ViewSystem));
    EXPECT_FALSE(frame().trigger(cmd::FileProperties));

    const std::string saved = dir / "saved.KRA";
    prompt.dialog([=](model::ProjectDialogData& d) {
        d.location = saved;
        return true;
    });
    prompt.file(saved);
    frame().trigger(cmd::FileSave);
    frame().trigger(cmd::FileSaveAs);
    EXPECT_EQ(prompt.ids(), (std::vector<int>{7012, 7067}));
    EXPECT_FALSE(fs::exists(saved));
    EXPECT_EQ(frame().windowTitle(), "KRAVin3");

    ASSERT_TRUE(frame().trigger(cmd::FileNew));
    EXPECT_EQ(prompt.ids(), (std::vector<int>{7012, 7067}));
    EXPECT_TRUE(session().g_projectOpen);
    EXPECT_NE(frame().frame(ViewKind::System), nullptr);
    EXPECT_TRUE(frame().windowTitle().endsWith("[Untitled]")) << frame().windowTitle().toStdString();
    stop();
    EXPECT_EQ(readBytes(good), bytes);
}

// A master table that is a pipe nobody writes to is never waited for: the tool starts,
// without the kinds of that table.
TEST_F(ProjectOpenRoad, AMasterTableThatIsAPipeDoesNotHoldUpTheStart)
{
    programDir = dir / "program";
    fs::create_directories(programDir);
    fs::copy(KRAVIN_SAMPLE_TABLES, fs::path(programDir) / "KRAVinTBL", fs::copy_options::recursive);
    const fs::path table = fs::path(programDir) / "KRAVinTBL" / "COMCARD.KRAT";
    ASSERT_TRUE(fs::exists(table));
    fs::remove(table);
    ASSERT_EQ(::mkfifo(table.c_str(), 0600), 0);
    // Should the start wait on the pipe, a writer that comes and goes frees it, and the
    // test fails instead of hanging.
    std::atomic<bool> started{false}, freed{false};
    std::thread guard([&] {
        for (int i = 0; i < 1000 && !started; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (started) return;
        freed = true;
        const int fd = ::open(table.c_str(), O_WRONLY);
        if (fd >= 0) ::close(fd);
    });
    start();
    started = true;
    guard.join();
    EXPECT_FALSE(freed) << "the start waited on the pipe";
    ASSERT_NE(app->mainFrame(), nullptr);
    EXPECT_TRUE(session().projectRecord.untitled);
    // And the start says which table it could not read.
    ASSERT_EQ(prompt.ids(), std::vector<int>{7068});
    EXPECT_EQ(prompt.shown[0].detail.id, 7041);
    ASSERT_EQ(prompt.shown[0].detail.args.size(), 1u);
    EXPECT_EQ(fs::path(std::get<std::string>(prompt.shown[0].detail.args[0])).lexically_normal(), table);
}

// A kind or field-name table that is not there or is no file leaves its kinds out of every
// palette: the start says so, naming the file, in one box for each, and goes on. A name
// in other letters' case is the table, as the library finds it.
TEST_F(ProjectOpenRoad, AMasterTableThatCannotBeReadIsToldAtTheStart)
{
    struct Case {
        const char* what;
        std::function<void(const fs::path& tables)> change;
        std::vector<std::pair<int, std::string>> told;  // reason, table
    };
    const std::vector<Case> cases = {
        {"the station kinds gone", [](const fs::path& t) { fs::remove(t / "COMCARD.KRAT"); },
         {{7040, "COMCARD.KRAT"}}},
        {"the card kinds a folder", [](const fs::path& t) {
             fs::remove(t / "KBSCARD.KRAT");
             fs::create_directory(t / "KBSCARD.KRAT");
         },
         {{7041, "KBSCARD.KRAT"}}},
        {"no field names and no station kinds", [](const fs::path& t) {
             fs::remove(t / "FIELDNAME.KRAT");
             fs::remove(t / "COMCARD.KRAT");
         },
         {{7040, "COMCARD.KRAT"}, {7040, "FIELDNAME.KRAT"}}},
        {"the station kinds in small letters", [](const fs::path& t) {
             fs::rename(t / "COMCARD.KRAT", t / "comcard.krat");
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        programDir = dir / "program";
        fs::remove_all(programDir);
        fs::create_directories(programDir);
        const fs::path tables = fs::path(programDir) / "KRAVinTBL";
        fs::copy(KRAVIN_SAMPLE_TABLES, tables, fs::copy_options::recursive);
        c.change(tables);
        start();
        ASSERT_NE(app->mainFrame(), nullptr);
        EXPECT_TRUE(session().projectRecord.untitled);
        std::vector<std::pair<int, std::string>> told;
        for (const test::ScriptedPrompt::Shown& box : prompt.shown) {
            EXPECT_EQ(box.id, 7068);
            ASSERT_EQ(box.detail.args.size(), 1u);
            const fs::path named = fs::path(std::get<std::string>(box.detail.args[0])).lexically_normal();
            EXPECT_EQ(named.parent_path(), tables);
            told.emplace_back(box.detail.id, named.filename().string());
        }
        EXPECT_EQ(told, c.told);
        EXPECT_EQ(app->masters().station.find("RNH6") > 0, c.told.empty() || c.told[0].second != "COMCARD.KRAT");
        stop();
        prompt.clearLog();
    }
}

bool xdotool(const QStringList& arguments)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), arguments);
    return p.waitForFinished(5000) && p.exitCode() == 0;
}

// A hand at the tool's own dialogs: each step waits for the modal widget it takes and
// acts on it, in order; what the boxes said is kept.
class DialogHand {
public:
    using Step = std::function<bool(QWidget*)>;  // true: taken
    explicit DialogHand(std::vector<Step> steps) : steps_(std::move(steps))
    {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w || !w->isVisible() || next_ >= steps_.size() || w == last_) return;
            if (auto* box = qobject_cast<QMessageBox*>(w)) boxes.push_back(box->text());
            if (steps_[next_](w)) {
                last_ = w;
                ++next_;
            } else {
                boxes.pop_back();
            }
        });
        timer_.start();
    }
    bool done() const { return next_ == steps_.size(); }
    QStringList boxes;

private:
    std::vector<Step> steps_;
    std::size_t next_ = 0;
    QPointer<QWidget> last_;
    QTimer timer_;
};

DialogHand::Step newProjectAt(const std::string& location, bool ok = true)
{
    return [=](QWidget* w) {
        auto* d = qobject_cast<NewProjectDialog*>(w);
        if (!d) return false;
        if (!ok) {
            d->reject();
            return true;
        }
        d->locationEdit()->setText(QString::fromStdString(location));
        QMetaObject::invokeMethod(d, "accept", Qt::QueuedConnection);
        return true;
    };
}

DialogHand::Step pressBox(QMessageBox::StandardButton button)
{
    return [=](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box || !box->button(button)) return false;
        QMetaObject::invokeMethod(box->button(button), "click", Qt::QueuedConnection);
        return true;
    };
}

DialogHand::Step fileDialogTakes(const std::optional<std::string>& path)
{
    return [=](QWidget* w) {
        auto* d = qobject_cast<QFileDialog*>(w);
        if (!d) return false;
        if (!path) {
            QMetaObject::invokeMethod(d, "reject", Qt::QueuedConnection);
            return true;
        }
        d->selectFile(QString::fromStdString(*path));
        QMetaObject::invokeMethod(d, "accept", Qt::QueuedConnection);
        return true;
    };
}

// The location typed in the New Project dialog of an untitled save, and the name Save As
// is given, ask before they replace a file: about the name written (".KRA" added). No
// keeps the file byte for byte and shows the dialog again.
TEST_F(ProjectOpenRoad, EveryNameTheUserGivesAsksBeforeItReplacesAFile)
{
    const std::string victim = dir / "S.KRA";
    ASSERT_NO_FATAL_FAILURE(makeTwoCardProject(victim, "S"));
    const auto before = readBytes(victim);
    realPrompt = true;
    start();
    const QString question = QStringLiteral("%1 already exists.\nDo you want to replace it?");

    // Typed, with its extension and without: asked; No shows the dialog again.
    for (const std::string& typed : {victim, dir / "S"}) {
        SCOPED_TRACE(typed);
        DialogHand hand({newProjectAt(typed), pressBox(QMessageBox::No), newProjectAt("", false)});
        frame().trigger(cmd::FileSave);
        EXPECT_TRUE(hand.done());
        EXPECT_EQ(hand.boxes, QStringList{question.arg(QString::fromStdString(victim))});
        EXPECT_EQ(readBytes(victim), before);
        EXPECT_TRUE(session().projectRecord.untitled);
    }

    // Save As foo.txt with foo.txt.KRA there: asked about foo.txt.KRA.
    const std::string first = dir / "first.KRA", named = dir / "foo.txt", written = dir / "foo.txt.KRA";
    {
        DialogHand hand({newProjectAt(first), pressBox(QMessageBox::Ok)});
        frame().trigger(cmd::FileSave);
        ASSERT_TRUE(hand.done());
        ASSERT_EQ(hand.boxes, QStringList{QStringLiteral("Project file is saved.")});
    }
    fs::copy_file(victim, written);
    {
        DialogHand hand({fileDialogTakes(named), pressBox(QMessageBox::No), fileDialogTakes(std::nullopt)});
        frame().trigger(cmd::FileSaveAs);
        EXPECT_TRUE(hand.done());
        EXPECT_EQ(hand.boxes, QStringList{question.arg(QString::fromStdString(written))});
        EXPECT_EQ(readBytes(written), before);
        EXPECT_FALSE(fs::exists(named));
        EXPECT_EQ(session().projectRecord.path, first);
    }
    // Yes replaces it.
    {
        DialogHand hand({fileDialogTakes(named), pressBox(QMessageBox::Yes), pressBox(QMessageBox::Ok)});
        frame().trigger(cmd::FileSaveAs);
        EXPECT_TRUE(hand.done());
        EXPECT_EQ(hand.boxes, (QStringList{question.arg(QString::fromStdString(written)),
                                           QStringLiteral("Project file is saved.")}));
        EXPECT_NE(readBytes(written), before);
        EXPECT_EQ(session().projectRecord.path, written);
    }
    EXPECT_EQ(readBytes(victim), before);
}

// Start-up sweeps the work folders of a run that was killed, and no folder of another
// program that happens to be named as a work folder is.
TEST_F(ProjectOpenRoad, StartSweepsTheWorkFoldersOfAKilledRunOnly)
{
    const fs::path temp = dir.path() / "tmp";
    fs::create_directories(temp);
    // The tool's temporary folder, for this test only.
    struct TempFolderScope {
        QByteArray saved = qgetenv("TMPDIR");
        explicit TempFolderScope(const fs::path& folder) { qputenv("TMPDIR", QByteArray::fromStdString(folder.string())); }
        ~TempFolderScope()
        {
            if (saved.isNull())
                qunsetenv("TMPDIR");
            else
                qputenv("TMPDIR", saved);
        }
    } tempScope(temp);
    const fs::path foreign = temp / "{11111111-2222-3333-4444-555555555555}";
    fs::create_directories(foreign / "sub");
    writeBytes((foreign / "sub/data.txt").string(), {'k', 'e', 'e', 'p'});

    // A KRAVin3 killed while its project is open.
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/KRAVin3");
    std::string killed;
    if (QFileInfo::exists(program)) {
        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), QString::fromStdString(temp.string()));
        env.insert(QStringLiteral("HOME"), QString::fromStdString(dir / "home"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(dir / "home/.config"));
        fs::create_directories(dir.path() / "home/run");
        fs::permissions(dir.path() / "home/run", fs::perms::owner_all);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(dir / "home/run"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        run.setProcessEnvironment(env);
        run.start(program, {});
        ASSERT_TRUE(run.waitForStarted(10000));
        const auto workFolder = [&] {
            for (const auto& e : fs::directory_iterator(temp))
                if (e.path() != foreign && e.is_directory() && e.path().filename().string().front() == '{')
                    return e.path().string();
            return std::string();
        };
        ASSERT_TRUE(waitFor([&] { return !workFolder().empty() && fs::exists(workFolder() + "/KRAVin.KRAB"); },
                            std::chrono::milliseconds(60000)));
        killed = workFolder();
        run.kill();
        run.waitForFinished(10000);
        ASSERT_TRUE(fs::exists(killed));
    } else {
        // Built without the program: a work folder let go as a killed run lets it go.
        killed = model::MakeTempWorkFolder(temp.string());
        model::WorkFolderLock lock;
        ASSERT_TRUE(lock.acquire(killed));
    }
    start();
    const std::string mine = session().projectRecord.workFolder;
    EXPECT_EQ(fs::path(mine).parent_path(), temp);
    EXPECT_FALSE(fs::exists(killed)) << "the killed run's folder is swept";
    EXPECT_EQ(readBytes((foreign / "sub/data.txt").string()), (std::vector<unsigned char>{'k', 'e', 'e', 'p'}));
    stop();
    // What is left of work folders and their marks: the other program's folder alone.
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(temp)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("{", 0) == 0 || name.rfind(".{", 0) == 0) left.push_back(name);
    }
    EXPECT_EQ(left, std::vector<std::string>{foreign.filename().string()});
}

class ProjectWindowUnderOpenbox : public ProjectOpenRoad {
protected:
    void SetUp() override
    {
        test::qtApp();
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            GTEST_SKIP() << "runs on an X display with openbox (tests/support/under_openbox.sh)";
    }
};

// The box of a project refused at start is the main frame's, the window manager shows it,
// and a key the user presses answers it: one box per start, every time, in both languages.
TEST_F(ProjectWindowUnderOpenbox, TheRefusedProjectBoxIsTheMainFramesAndShownOnce)
{
    const std::string dup = dir / "dup.KRA";
    writeBytes(dup, test::storedZip({{"KRAVin.KRAB", std::string(kHeader, '\0')},
                                     {"STN00/CARD1.KRAB", "a"},
                                     {"STN00/CARD1.KRAB", "b"}}));
    realPrompt = true;
    for (int run = 0; run < 8; ++run) {
        const bool japanese = run % 2 == 1;
        SCOPED_TRACE(run);
        setProfile(QStringLiteral("KRAVin/LANGUAGE"), japanese ? QStringLiteral("ja") : QStringLiteral("en"));
        std::vector<SeenBox> boxes;
        int pressed = 0;
        QPointer<QMessageBox> seen, answered;
        QElapsedTimer since;
        QTimer hand;
        hand.setInterval(20);
        QObject::connect(&hand, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible() || wmState(box->winId()) != QStringLiteral("Normal")) return;
            if (box != seen) {
                seen = box;
                since.start();
                boxes.push_back(seeBox(*box));
            }
            // Return, as the user's keyboard sends it to the window that has the focus.
            if (box != answered && QGuiApplication::focusWindow() == box->windowHandle() &&
                xdotool({QStringLiteral("key"), QStringLiteral("Return")})) {
                answered = box;
                ++pressed;
            }
            if (since.elapsed() > 10000) {
                ADD_FAILURE() << "the box takes no key";
                box->button(QMessageBox::Ok)->click();
            }
        });
        hand.start();
        start(dup);
        hand.stop();
        ASSERT_EQ(pressed, 1) << "one box, answered by a key";
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].parent, &frame());
        EXPECT_TRUE(boxes[0].text.endsWith(QStringLiteral("(108)")));
        EXPECT_TRUE(session().projectRecord.untitled);
        EXPECT_TRUE(frame().views().frameExists(ViewKind::System));
        stop();
    }
}

// The main window's size and position, and its maximised state, come back at the next start.
TEST_F(ProjectWindowUnderOpenbox, TheMainWindowKeepsItsPlacementBetweenRuns)
{
    start();
    ASSERT_TRUE(waitFor([&] { return wmState(frame().winId()) == QStringLiteral("Normal"); }));
    // Moved and sized as the user does it, through the window manager.
    ASSERT_TRUE(xdotool({QStringLiteral("windowmove"), QString::number(frame().winId()), QStringLiteral("140"),
                         QStringLiteral("90")}));
    ASSERT_TRUE(xdotool({QStringLiteral("windowsize"), QString::number(frame().winId()), QStringLiteral("900"),
                         QStringLiteral("640")}));
    ASSERT_TRUE(waitFor([&] { return frame().size() == QSize(900, 640); }));
    QTest::qWait(200);
    const QRect placed = frame().geometry();
    stop();

    start();
    ASSERT_TRUE(waitFor([&] { return wmState(frame().winId()) == QStringLiteral("Normal"); }));
    ASSERT_TRUE(waitFor([&] { return frame().geometry() == placed; })) << "at " << frame().geometry().x() << ","
                                                                       << frame().geometry().y();
    frame().showMaximized();
    ASSERT_TRUE(waitFor([&] { return frame().isMaximized(); }));
    stop();

    start();
    ASSERT_TRUE(waitFor([&] { return frame().isMaximized(); }));
    frame().showNormal();
    ASSERT_TRUE(waitFor([&] { return frame().geometry() == placed; })) << "the placement before it was maximised";
}

// "Project file is saved." after the New Project dialog of an untitled save opens above
// the maximised main frame, and takes the key the user presses, every time.
TEST_F(ProjectWindowUnderOpenbox, TheSavedBoxOpensAboveTheMaximisedMainFrame)
{
    realPrompt = true;
    start();
    frame().showMaximized();
    ASSERT_TRUE(waitFor([&] { return wmState(frame().winId()) == QStringLiteral("Normal"); }));
    for (int run = 0; run < 6; ++run) {
        SCOPED_TRACE(run);
        if (run > 0) {
            ASSERT_TRUE(frame().trigger(cmd::FileNew));
        }
        const std::string path = dir / ("saved" + std::to_string(run) + ".KRA");
        bool above = false, keyed = false;
        QElapsedTimer since;
        since.start();
        QTimer hand;
        hand.setInterval(20);
        QObject::connect(&hand, &QTimer::timeout, [&] {
            QWidget* w = QApplication::activeModalWidget();
            if (auto* d = qobject_cast<NewProjectDialog*>(w); d && d->isVisible() && d->locationEdit()->text() != QString::fromStdString(path)) {
                d->locationEdit()->setText(QString::fromStdString(path));
                QMetaObject::invokeMethod(d, "accept", Qt::QueuedConnection);
                return;
            }
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box || !box->isVisible() || wmState(box->winId()) != QStringLiteral("Normal")) return;
            if (!above) above = test::stackedAbove(*box, frame());
            if (above && !keyed && QGuiApplication::focusWindow() == box->windowHandle())
                keyed = xdotool({QStringLiteral("key"), QStringLiteral("Return")});
            if (since.elapsed() > 10000) {
                ADD_FAILURE() << "the box is not above the main frame or takes no key";
                box->button(QMessageBox::Ok)->click();
            }
        });
        hand.start();
        ASSERT_TRUE(frame().trigger(cmd::FileSave));
        hand.stop();
        EXPECT_TRUE(above);
        EXPECT_TRUE(keyed);
        EXPECT_TRUE(fs::exists(path));
    }
}

}  // namespace
}  // namespace kravin::shell

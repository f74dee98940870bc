// The controller round trip as a new user takes it, through the real main frame with the
// shipped tables and the controller simulator as run.sh starts it: place a card, set its
// blocks, download, compare, upload into a new project, edit again; and Synchronize
// version against the simulator's default card.
#include "KRAVinA.h"
#include "block_list_page.h"
#include "block_setting_dialog.h"
#include "child_frame.h"
#include "command_ids.h"
#include "compare_error_dialog.h"
#include "current_unit.h"
#include "hand_drag.h"
#include "shared_dialogs.h"
#include "option_dialog.h"
#include "option_port.h"
#include "placement_questions.h"
#include "seq_view.h"
#include "services.h"
#include "sequence_views.h"
#include "pty_server.h"
#include "modal_script.h"
#include "model_select.h"
#include "simulator_fixture.h"
#include "system_view_logic.h"
#include "transfer_shell.h"
#include "transfer_unit.h"
#include "transfer_worker.h"
#include "upload_dialog.h"
#include "upload_shell.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QTimer>

#include <functional>
#include <map>
#include <set>
#include <tuple>
#include <vector>

namespace kravin::shell {
namespace {

// One write the device received: group, item and data.
struct Write {
    int group;
    int item;
    std::string data;
    bool operator==(const Write&) const = default;
};

// The plain data commands of a command log, with the group and item they went to.
std::vector<Write> writesOf(const std::vector<std::string>& lines)
{
    std::vector<Write> out;
    int group = -1, item = -1;
    for (std::string l : lines) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        if (l.size() == 3 && l[0] == 'G') group = std::stoi(l.substr(1));
        else if (l.size() == 3 && l[0] == 'I') item = std::stoi(l.substr(1));
        else if (!l.empty() && l[0] == 'D') out.push_back({group, item, l.substr(1)});
    }
    return out;
}

class RoundTripRoad : public test::SimulatorShellFixture {
protected:
    void TearDown() override
    {
        test::ShellFixture::TearDown();
        if (server) server->stop();
    }

    void startTool()
    {
        ASSERT_NO_FATAL_FAILURE(start());
        offerPort();
        app->onlineShell()->transfers().setTiming({});
    }

    void shortReplyTimeout()
    {
        online::SerialLinkSettings s;
        s.replyTimeout = std::chrono::milliseconds(500);
        app->links().SetSettings(s);
    }

    void allocatePort()
    {
        ASSERT_NO_FATAL_FAILURE(test::choosePort(*app, server->devicePath()));
        shortReplyTimeout();
    }

    QPoint cellCentre(int station, int card)
    {
        ShellSystemView* v = app->systemView();
        const editors::IntRect r = editors::cellRect({station, card}, v->zoom());
        const QPoint s = v->scrollPosition();
        return {r.x + r.width / 2 - s.x(), r.y + r.height / 2 - s.y()};
    }

    // Places a card as the user does: a double click on the empty slot, the model chosen.
    void placeCard(const std::string& model, const std::string& version)
    {
        ASSERT_NE(app->systemView(), nullptr);
        test::chooseModel(model, version);
        QTest::mouseDClick(app->systemView()->viewport(), Qt::LeftButton, {}, cellCentre(tripStation, tripCard));
        ASSERT_EQ(app->unitContext().unitKindName(tripStation, tripCard).substr(0, 6), model.substr(0, 6) + std::string(6 - model.substr(0, 6).size(), ' '));
    }

    // The system view's context menu at the card: offered, enabled, chosen.
    void choose(int command)
    {
        ShellSystemView* view = app->systemView();
        ASSERT_NE(view, nullptr);
        bool offered = false;
        for (const auto& [id, enabled] : view->contextMenuEntries(cellCentre(tripStation, tripCard)))
            if (id == command) offered = enabled;
        ASSERT_TRUE(offered) << command;
        Q_EMIT view->commandRequested(command);
    }

    // The card's groups that hold a block, from its file.
    std::vector<int> placedGroups()
    {
        std::vector<int> out;
        for (int g = 0; g < model::kGroups; ++g)
            if (app->unitContext().g_unitBlocks[static_cast<std::size_t>(g)][0] != 0) out.push_back(g);
        return out;
    }

    // Types text into an item's value cell of an open Block Setting: Return opens the cell's
    // editor, the old text is selected and replaced, Return ends it.
    static void typeValue(editors::blocks::BlockSettingDialog& d, int item, const QString& text)
    {
        int row = -1;
        for (std::size_t r = 0; r < d.editor().rows().size(); ++r)
            if (d.editor().rows()[r].index == item) row = static_cast<int>(r);
        ASSERT_GE(row, 0) << "item " << item;
        d.grid()->setFocus();
        d.grid()->setCurrentIndex(d.gridModel()->index(row, 3));
        QTest::keyClick(d.grid(), Qt::Key_Return);
        auto* edit = d.grid()->findChild<QLineEdit*>(QStringLiteral("cellEditor"));
        ASSERT_NE(edit, nullptr);
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
        QCoreApplication::processEvents();
    }

    // Opens the card's block list and each given group's Block Setting, types the given
    // values (group -> item and text), pressing OK. The groups whose OK was refused.
    std::vector<int> okEveryBlockSetting(const std::vector<int>& groups,
                                         const std::map<int, std::vector<std::pair<int, QString>>>& typed = {})
    {
        app->unitSelection().select(tripStation, tripCard);
        QTest::mouseClick(app->systemView()->viewport(), Qt::LeftButton, {}, cellCentre(tripStation, tripCard));
        QTest::mouseDClick(app->systemView()->viewport(), Qt::LeftButton, {}, cellCentre(tripStation, tripCard));
        ChildFrame* f = frame().frame(ViewKind::BlkList);
        EXPECT_NE(f, nullptr);
        auto* list = f ? qobject_cast<ShellBlockListView*>(f->view()) : nullptr;
        EXPECT_NE(list, nullptr);
        std::vector<int> refused;
        if (!list) return refused;
        for (int g : groups) {
            if (g == 0) continue;  // the system block has no cell of the list
            bool opened = false, accepted = false;
            QTimer::singleShot(0, [&, g] {
                auto* d = qobject_cast<editors::blocks::BlockSettingDialog*>(QApplication::activeModalWidget());
                if (!d) return;
                opened = true;
                if (const auto t = typed.find(g); t != typed.end())
                    for (const auto& [item, text] : t->second) typeValue(*d, item, text);
                d->accept();
                accepted = !d->isVisible();
                if (!accepted) d->done(QDialog::Rejected);
            });
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->cellCentre(g));
            EXPECT_TRUE(opened) << "group " << g;
            if (!accepted) refused.push_back(g);
        }
        // Back to the system configuration.
        EXPECT_TRUE(frame().trigger(cmd::ViewSystem));
        return refused;
    }

    // Opens the card's block list and drops each palette tile named onto its group, as a hand
    // drags it; the drops the view refused.
    std::vector<std::string> dropBlocks(const std::vector<std::pair<std::string, int>>& drops)
    {
        return dropBlocks([&drops](const std::vector<PaletteItem>&) { return drops; });
    }

    // The same for the drops choose picks from the tiles the palette offers.
    using DropChoice = std::function<std::vector<std::pair<std::string, int>>(const std::vector<PaletteItem>&)>;
    std::vector<std::string> dropBlocks(const DropChoice& choose)
    {
        std::vector<std::string> refused;
        app->unitSelection().select(tripStation, tripCard);
        QTest::mouseClick(app->systemView()->viewport(), Qt::LeftButton, {}, cellCentre(tripStation, tripCard));
        QTest::mouseDClick(app->systemView()->viewport(), Qt::LeftButton, {}, cellCentre(tripStation, tripCard));
        ChildFrame* f = frame().frame(ViewKind::BlkList);
        auto* list = f ? qobject_cast<ShellBlockListView*>(f->view()) : nullptr;
        auto* dock = f ? f->findChild<ToolBoxDock*>(QStringLiteral("blockListToolbox")) : nullptr;
        EXPECT_TRUE(list && dock);
        if (!list || !dock) return {"no block list"};
        std::vector<PaletteItem> tiles;
        for (const PaletteCategory& c : dock->categories())
            for (const PaletteItem& i : c.items) {
                paletteKinds.insert(i.name);
                tiles.push_back(i);
            }
        for (const auto& [name, group] : choose(tiles)) {
            test::HandDrag drag(*dock, name, list->viewport());
            const bool taken = drag.started() && drag.moveTo(list->viewport(), list->cellCentre(group)) && drag.release();
            if (!taken) refused.push_back(name + " to " + std::to_string(group));
        }
        EXPECT_TRUE(frame().trigger(cmd::ViewSystem));
        return refused;
    }

    // Runs a download or compare command with Start pressed; Compare Errors are recorded
    // and skipped, any other question answered Abort and recorded.
    online::TransferOutcome runTransfer(int command, int* differences = nullptr)
    {
        online::TransferOutcome outcome = online::TransferOutcome::Running;
        QTimer answerer;
        answerer.setInterval(5);
        QObject::connect(&answerer, &QTimer::timeout, [this] {
            QWidget* w = QApplication::activeModalWidget();
            if (auto* e = qobject_cast<online::CompareErrorDialog*>(w)) {
                compareErrors.push_back(e->field(1)->text().toStdString() + "." + e->field(2)->text().toStdString() +
                                        ": " + e->field(3)->text().toStdString() + " / " +
                                        e->field(4)->text().toStdString());
                e->done(model::AnswerSkip);
            } else if (auto* d = qobject_cast<QDialog*>(w); d && (QByteArray(d->metaObject()->className()).contains("ItemMissing") ||
                                                                  QByteArray(d->metaObject()->className()).contains("ComError"))) {
                questions.push_back(d->metaObject()->className());
                d->done(model::AnswerAbort);
            }
        });
        answerer.start();
        app->onlineShell()->transfers().beforeDialog = [&](QDialog& d) {
            QObject* dialog = &d;
            auto done = [&, dialog](online::TransferOutcome o) {
                outcome = o;
                if (auto* c = qobject_cast<online::CompareDialog*>(dialog)) {
                    if (differences) *differences = c->lastDifferences();
                    c->reject();
                } else if (o != online::TransferOutcome::Finished) {
                    qobject_cast<QDialog*>(dialog)->reject();
                }
            };
            if (auto* c = qobject_cast<online::CompareDialog*>(&d)) {
                QObject::connect(c, &online::CompareDialog::runEnded, c, done);
                QMetaObject::invokeMethod(c, [c] { c->startStop(); }, Qt::QueuedConnection);
            } else if (auto* dl = qobject_cast<online::DownloadDialog*>(&d)) {
                QObject::connect(dl, &online::DownloadDialog::runEnded, dl, done);
                QMetaObject::invokeMethod(dl, [dl] { dl->startStop(); }, Qt::QueuedConnection);
            } else {
                ADD_FAILURE() << "unexpected dialog " << d.metaObject()->className();
                QMetaObject::invokeMethod(&d, "reject", Qt::QueuedConnection);
            }
        };
        choose(command);
        app->onlineShell()->transfers().beforeDialog = nullptr;
        return outcome;
    }

    online::TransferOutcome upload()
    {
        online::TransferOutcome outcome = online::TransferOutcome::Running;
        QString name, version;
        app->onlineShell()->uploads().beforeDialog = [&](QDialog& d) {
            auto* dialog = qobject_cast<online::UploadDialog*>(&d);
            ASSERT_NE(dialog, nullptr);
            QObject::connect(dialog, &online::UploadDialog::runEnded, dialog, [&, dialog](auto o) {
                outcome = o;
                if (o != online::TransferOutcome::Finished) dialog->reject();
            });
            // Card name and version as the dialog shows them while the groups are read.
            QObject::connect(dialog->worker(), &online::TransferWorker::progress, dialog,
                             [this, dialog](const online::TransferProgress& p) {
                                 if (p.group < 1 || !shownWhileRunning.first.isEmpty()) return;
                                 shownWhileRunning = {dialog->label("1000")->text(), dialog->label("1001")->text()};
                             });
            QMetaObject::invokeMethod(dialog, [dialog] { dialog->startStop(); }, Qt::QueuedConnection);
        };
        EXPECT_TRUE(app->onlineShell()->runCommand(uploadcmd::Upload));
        app->onlineShell()->uploads().beforeDialog = nullptr;
        return outcome;
    }

    // What a transfer carries of the card: per group with a block its code and used items.
    std::map<int, std::pair<std::string, std::vector<std::pair<int, std::string>>>> transferred()
    {
        std::map<int, std::pair<std::string, std::vector<std::pair<int, std::string>>>> out;
        app->unitSelection().select(tripStation, tripCard);
        const online::TransferUnitResult copy = online::CopyTransferUnit(app->unitContext());
        EXPECT_TRUE(copy.unit);
        if (!copy.unit) return out;
        app->unitSelection().select(tripStation, tripCard);
        app->unitSelection().loadUnitBlocks();
        for (const online::TransferGroup& g : copy.unit->cards.front().groups) {
            if (!g.hasBlock) continue;
            auto& entry = out[g.group];
            entry.first = std::string(model::fieldView(app->unitContext().g_unitBlocks[static_cast<std::size_t>(g.group)]));
            for (const online::TransferItem& i : g.items) entry.second.emplace_back(i.item, i.text);
        }
        return out;
    }

    // Uploads the card into the empty slot of a new project and returns what it holds there,
    // without item 51 of group 0 (the end of the card writes the station's, none here).
    std::map<int, std::pair<std::string, std::vector<std::pair<int, std::string>>>> uploadIntoNewProject()
    {
        prompt.answer(7001, model::Answer::No);
        EXPECT_TRUE(frame().trigger(cmd::FileNew));
        EXPECT_TRUE(app->unitContext().unitKindName(tripStation, tripCard).empty());
        app->unitSelection().select(tripStation, tripCard);
        prompt.clearLog();
        EXPECT_EQ(upload(), online::TransferOutcome::Finished) << ::testing::PrintToString(prompt.ids());
        return withoutItem51(transferred());
    }

    static std::map<int, std::pair<std::string, std::vector<std::pair<int, std::string>>>> withoutItem51(
        std::map<int, std::pair<std::string, std::vector<std::pair<int, std::string>>>> unit)
    {
        std::erase_if(unit[0].second, [](const auto& i) { return i.first == 51; });
        return unit;
    }

    int tripStation = 0;  // the slot the trip goes through
    int tripCard = 1;
    std::vector<std::string> compareErrors;
    std::vector<std::string> questions;
    std::pair<QString, QString> shownWhileRunning;
    std::set<std::string> paletteKinds;  // the block list palette's tiles
};

TEST_F(RoundTripRoad, PlaceSetDownloadCompareUploadAndEditAgain)
{
    // The simulator as "qvsim --blank QV200 0001 --strict" serves it.
    qvsim::SimCard blank = qvsim::BlankCard("QV200", "0001");
    blank.strict = true;
    ASSERT_NO_FATAL_FAILURE(serve({blank}));
    ASSERT_NO_FATAL_FAILURE(startTool());
    ASSERT_NO_FATAL_FAILURE(allocatePort());

    // A freshly placed card's blocks open with their defaults and save with OK; the gain of
    // group 4 (a FLOAT3 item) is typed with one digit.
    ASSERT_NO_FATAL_FAILURE(placeCard("QV200", "1.00"));
    const std::vector<int> groups = placedGroups();
    EXPECT_EQ(groups, (std::vector<int>{0, 1, 4, 5, 80}));
    EXPECT_TRUE(okEveryBlockSetting(groups, {{4, {{7, QStringLiteral("100.0")}}}}).empty())
        << ::testing::PrintToString(prompt.ids());
    EXPECT_TRUE(prompt.ids().empty()) << ::testing::PrintToString(prompt.ids());
    const auto placed = transferred();
    ASSERT_EQ(placed.count(1), 1u);
    EXPECT_EQ(placed.at(1).second.front(), (std::pair<int, std::string>{0, ""}));
    ASSERT_EQ(placed.count(4), 1u);
    const auto gain = std::find_if(placed.at(4).second.begin(), placed.at(4).second.end(),
                                   [](const auto& i) { return i.first == 7; });
    ASSERT_NE(gain, placed.at(4).second.end());
    EXPECT_EQ(std::stod(gain->second), 100.0) << gain->second;

    // Download: no question; write mode on first and off last, never in between, and the
    // unit selector is never written.
    EXPECT_EQ(runTransfer(editors::syscmd::Download), online::TransferOutcome::Finished)
        << ::testing::PrintToString(prompt.ids()) << ::testing::PrintToString(questions);
    EXPECT_TRUE(questions.empty()) << ::testing::PrintToString(questions);
    EXPECT_TRUE(prompt.ids().empty()) << ::testing::PrintToString(prompt.ids());
    const std::vector<Write> writes = writesOf(server->receivedLines());
    ASSERT_GE(writes.size(), 3u);
    EXPECT_EQ(writes.front(), (Write{0, 1, "1"}));
    EXPECT_EQ(writes.back(), (Write{0, 1, "0"}));
    for (std::size_t i = 1; i + 1 < writes.size(); ++i) {
        EXPECT_FALSE(writes[i].group == 0 && (writes[i].item == 1 || writes[i].item == 0))
            << "control item written as data at " << i << ": " << writes[i].item << " = " << writes[i].data;
    }
    for (const Write& w : writes)
        if (w.item == 10 && w.group != 0) {
            EXPECT_EQ(w.data.size(), 2u) << "group " << w.group;
        }

    // Compare: nothing differs; one changed item gives exactly one Compare Error.
    int differences = -1;
    EXPECT_EQ(runTransfer(editors::syscmd::Compare, &differences), online::TransferOutcome::Finished);
    EXPECT_EQ(differences, 0) << ::testing::PrintToString(compareErrors);
    compareErrors.clear();
    server->withController([](qvsim::Controller& c) { c.setValue(0, 0, 1, 7, "55.5"); });
    EXPECT_EQ(runTransfer(editors::syscmd::Compare, &differences), online::TransferOutcome::Finished);
    EXPECT_EQ(differences, 1);
    ASSERT_EQ(compareErrors.size(), 1u);
    EXPECT_EQ(compareErrors[0], "01.07: 55.5 / 1.0");
    server->withController([](qvsim::Controller& c) { c.setValue(0, 0, 1, 7, "1.0"); });

    // Upload into a new project: the unit's transferred items are those downloaded.
    const auto uploaded = uploadIntoNewProject();
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(uploaded, withoutItem51(placed));
    EXPECT_TRUE(prompt.ids().empty()) << ::testing::PrintToString(prompt.ids());
    // The uploaded project compares equal to the device, the typed gain too.
    compareErrors.clear();
    EXPECT_EQ(runTransfer(editors::syscmd::Compare, &differences), online::TransferOutcome::Finished);
    EXPECT_EQ(differences, 0) << ::testing::PrintToString(compareErrors);

    // The uploaded blocks open in Block Setting and save with OK.
    std::vector<int> uploadedGroups;
    for (const auto& [g, entry] : uploaded) uploadedGroups.push_back(g);
    EXPECT_TRUE(okEveryBlockSetting(uploadedGroups).empty()) << ::testing::PrintToString(prompt.ids());
    EXPECT_TRUE(prompt.ids().empty()) << ::testing::PrintToString(prompt.ids());
}

TEST_F(RoundTripRoad, DefaultSimulatorCardIsUploadedComparedAndSynchronized)
{
    // The simulator with no options.
    ASSERT_NO_FATAL_FAILURE(serve({qvsim::DefaultCard()}));
    ASSERT_NO_FATAL_FAILURE(startTool());
    ASSERT_NO_FATAL_FAILURE(allocatePort());

    // Upload into an empty slot: the card is the model the simulator claims, and compares equal.
    app->unitSelection().select(tripStation, tripCard);
    ASSERT_EQ(upload(), online::TransferOutcome::Finished) << ::testing::PrintToString(prompt.ids());
    EXPECT_EQ(app->unitContext().unitKindName(tripStation, tripCard), "QV200   ");
    EXPECT_EQ(shownWhileRunning, (std::pair<QString, QString>{QStringLiteral("QV200   "), QStringLiteral("1.00")}));
    const auto uploaded = transferred();
    for (int g : {0, 1, 2, 4, 5, 80, 81}) EXPECT_EQ(uploaded.count(g), 1u) << "group " << g;
    int differences = -1;
    EXPECT_EQ(runTransfer(editors::syscmd::Compare, &differences), online::TransferOutcome::Finished);
    EXPECT_EQ(differences, 0) << ::testing::PrintToString(compareErrors);
    EXPECT_TRUE(prompt.ids().empty()) << ::testing::PrintToString(prompt.ids());

    // Its sequence program opens as a ladder: a double click on the Group 81 tab.
    app->unitSelection().select(tripStation, tripCard);
    app->unitSelection().loadUnitBlocks();
    ASSERT_TRUE(frame().trigger(cmd::ViewSeqBlk));
    auto* seq = qobject_cast<sequence::SeqBlkView*>(frame().frame(ViewKind::SeqBlk)->view());
    ASSERT_NE(seq, nullptr);
    QTest::mouseDClick(seq->viewport(), Qt::LeftButton, {}, QPoint(40, 19));
    QCoreApplication::processEvents();
    ChildFrame* ladderFrame = frame().frame(ViewKind::Ladder);
    ASSERT_NE(ladderFrame, nullptr);
    EXPECT_TRUE(prompt.ids().empty()) << ::testing::PrintToString(prompt.ids());
    ASSERT_TRUE(frame().trigger(cmd::ViewSystem));

    // Synchronize version places the simulator's version on a card placed at another one.
    prompt.answer(7001, model::Answer::No);
    ASSERT_TRUE(frame().trigger(cmd::FileNew));
    ASSERT_NO_FATAL_FAILURE(placeCard("QV200", "1.20"));
    prompt.clearLog();
    prompt.answer(8100, model::Answer::Ok);
    choose(editors::syscmd::SynchronizeVersion);
    EXPECT_EQ(prompt.ids(), (std::vector<int>{8100}));
    EXPECT_EQ(app->unitSelection().current().version, "1.00");
}

// A QV200BX 1.30 reports a QV200B's card type code and a QV200X 1.60 a QV200's: a blank card
// of either, as a card file gives it ("card QV200BX 0001 blank", "00.99 = 1.30"), takes the
// download of its placed kind without a card type question, and the upload names it back.
TEST_F(RoundTripRoad, BlankCardsOfVersionsThatReportTheirBaseModelPassTheCardTypeCheck)
{
    ASSERT_NO_FATAL_FAILURE(serve({qvsim::DefaultCard()}));
    ASSERT_NO_FATAL_FAILURE(startTool());
    ASSERT_NO_FATAL_FAILURE(allocatePort());
    for (const auto& [kind, version, code] : {std::tuple<std::string, std::string, std::string>{"QV200BX", "1.30", "04"},
                                              {"QV200X", "1.60", "03"}}) {
        SCOPED_TRACE(kind + " " + version);
        const qvsim::ConfigResult device = qvsim::ParseCardConfig("card " + kind + " 0001 blank\n00.99 = " + version + "\n");
        ASSERT_TRUE(device.ok()) << device.error;
        server->withController([&device](qvsim::Controller& sim) { sim = qvsim::Controller(device.cards); });
        prompt.answer(7001, model::Answer::No);
        ASSERT_TRUE(frame().trigger(cmd::FileNew));
        ASSERT_NO_FATAL_FAILURE(placeCard(kind, version));
        prompt.clearLog();
        const std::size_t mark = server->receivedLines().size();
        EXPECT_EQ(runTransfer(editors::syscmd::Download), online::TransferOutcome::Finished)
            << ::testing::PrintToString(prompt.ids()) << ::testing::PrintToString(questions);
        EXPECT_TRUE(prompt.ids().empty()) << ::testing::PrintToString(prompt.ids());
        EXPECT_TRUE(questions.empty()) << ::testing::PrintToString(questions);
        // The type was read, and the groups written after it.
        std::vector<std::string> lines = server->receivedLines();
        lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(mark));
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(std::find(lines.begin(), lines.end(), "I96\r"), lines.end());
        server->withController([&](qvsim::Controller& sim) { EXPECT_EQ(sim.value(0, 0, 0, 96), code); });
        const std::vector<Write> writes = writesOf(lines);
        ASSERT_GT(writes.size(), 2u);
        EXPECT_EQ(writes.back(), (Write{0, 1, "0"}));

        shownWhileRunning = {};
        const auto uploaded = uploadIntoNewProject();
        std::string padded = kind;
        padded.resize(8, ' ');
        EXPECT_EQ(app->unitContext().unitKindName(tripStation, tripCard), padded);
        EXPECT_EQ(shownWhileRunning.second.toStdString(), version);
        EXPECT_TRUE(prompt.ids().empty()) << ::testing::PrintToString(prompt.ids());
    }
}

TEST_F(RoundTripRoad, SynchronizeVersionWithAnUnlistedRomVersionAsksCheckUploadVersion)
{
    // The simulator's card reports a ROM version the tables do not list for a QV200.
    qvsim::SimCard card = qvsim::DefaultCard();
    card.bank0[0][99] = "9.99";
    ASSERT_NO_FATAL_FAILURE(serve({card}));
    ASSERT_NO_FATAL_FAILURE(startTool());
    ASSERT_NO_FATAL_FAILURE(allocatePort());
    const std::string first = app->masters().card.versions[app->masters().card.find("QV200   ")][0];
    ASSERT_NE(first, "1.20");

    // Dialog 163 as the version check asks it: Cancel leaves the slot as it was, Forced Execute
    // places the kind's first listed version.
    for (const bool forced : {false, true}) {
        SCOPED_TRACE(forced ? "Forced Execute" : "Cancel");
        prompt.answer(7001, model::Answer::No);
        ASSERT_TRUE(frame().trigger(cmd::FileNew));
        ASSERT_NO_FATAL_FAILURE(placeCard("QV200", "1.20"));
        prompt.clearLog();
        if (forced) prompt.answer(8100, model::Answer::Ok);
        QString caption, lines, buttons;
        test::ModalScript script;
        script.then("IDD_163", [&](QWidget* d) {
            caption = d->windowTitle();
            for (QLabel* l : d->findChildren<QLabel*>()) lines += l->text();
            for (const char* name : {"IDOK", "IDCANCEL"}) buttons += d->findChild<QPushButton*>(name)->text() + "|";
            d->findChild<QPushButton*>(forced ? "IDOK" : "IDCANCEL")->click();
        });
        choose(editors::syscmd::SynchronizeVersion);
        EXPECT_TRUE(script.done());
        EXPECT_EQ(caption, QStringLiteral("Check Upload Version "));
        EXPECT_EQ(lines, QStringLiteral("This ROM version is not supported. \nDo you want to upload the latest version?"));
        EXPECT_EQ(buttons, QStringLiteral("Forced Execute|Cancel|"));
        EXPECT_EQ(app->unitSelection().current().version, forced ? first : std::string("1.20"));
        EXPECT_EQ(prompt.ids(), forced ? std::vector<int>{8100} : std::vector<int>{});
    }
}

TEST_F(RoundTripRoad, EveryBlockKindDroppedIntoAnEmptyGroupGoesToTheDefaultSimulatorAndBack)
{
    // The simulator as run.sh starts it: no options.
    ASSERT_NO_FATAL_FAILURE(serve({qvsim::DefaultCard()}));
    ASSERT_NO_FATAL_FAILURE(startTool());
    ASSERT_NO_FATAL_FAILURE(allocatePort());

    // Each kind the block list offers a QV200 1.00 card, dropped into an empty group that
    // takes it, all on a first card; the four telemetry kinds share groups 97 and 98, so
    // three of them go to group 97 of one more card each.
    struct Drop {
        const char* kind;
        int group;
        int card;
    };
    const std::vector<Drop> drops = {
        {"BCA", 2, 0},  {"MVA", 3, 0},  {"CDI", 11, 0}, {"CDO", 12, 0}, {"CAI", 13, 0}, {"CAO", 26, 0},
        {"ADS", 30, 0}, {"MLT", 31, 0}, {"LAG", 32, 0}, {"HLL", 33, 0}, {"PVA", 34, 0}, {"DCN", 35, 0},
        {"TMR", 36, 0}, {"CTR", 61, 0}, {"BPS", 62, 0}, {"LIN", 72, 0}, {"PRG", 79, 0}, {"SEQ", 81, 0},
        {"SEQ", 86, 0}, {"SEQ", 92, 0}, {"TLW", 97, 0}, {"TLP", 97, 2}, {"TLM", 97, 3}, {"TLC", 97, 4},
    };
    auto kindAt = [this](int group) {
        const std::string code(model::fieldView(app->unitContext().g_unitBlocks[static_cast<std::size_t>(group)]));
        return code.size() > 2 ? code.substr(2) : std::string();
    };

    std::set<std::string> covered;
    for (int card = 1; card <= 4; ++card) {
        SCOPED_TRACE("card " + std::to_string(card));
        if (card > 1) {
            // A fresh simulator for each card, so the upload holds this card's blocks only.
            ASSERT_NO_FATAL_FAILURE(serve({qvsim::DefaultCard()}));
            ASSERT_NO_FATAL_FAILURE(allocatePort());
            prompt.answer(7001, model::Answer::No);
            ASSERT_TRUE(frame().trigger(cmd::FileNew));
        }
        ASSERT_NO_FATAL_FAILURE(placeCard("QV200", "1.00"));
        for (int g : placedGroups()) covered.insert(kindAt(g));
        std::vector<std::pair<std::string, int>> these;
        for (const Drop& d : drops)
            if ((d.card == 0 && card == 1) || d.card == card) these.emplace_back(d.kind, d.group);
        const std::vector<std::string> refused = dropBlocks(these);
        EXPECT_TRUE(refused.empty()) << ::testing::PrintToString(refused);
        for (const auto& [kind, group] : these) {
            EXPECT_EQ(kindAt(group), kind) << "group " << group;
            covered.insert(kind);
        }
        EXPECT_TRUE(okEveryBlockSetting(placedGroups()).empty()) << ::testing::PrintToString(prompt.ids());
        const auto placed = transferred();

        // Download: every group and item taken, no question.
        prompt.clearLog();
        const std::size_t before = server->receivedLines().size();
        EXPECT_EQ(runTransfer(editors::syscmd::Download), online::TransferOutcome::Finished)
            << ::testing::PrintToString(prompt.ids()) << ::testing::PrintToString(questions);
        EXPECT_TRUE(questions.empty()) << ::testing::PrintToString(questions);
        EXPECT_TRUE(prompt.ids().empty()) << ::testing::PrintToString(prompt.ids());
        questions.clear();
        std::set<int> written;
        const std::vector<std::string> lines = server->receivedLines();
        for (const Write& w : writesOf({lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end()}))
            written.insert(w.group * 100 + w.item);
        for (const auto& [kind, group] : these) EXPECT_EQ(written.count(group * 100 + 10), 1u) << "group " << group;
        if (card == 1) {
            EXPECT_EQ(written.count(9211), 1u);  // the first step of a sequence group
        }

        // Compare: clean.
        int differences = -1;
        compareErrors.clear();
        EXPECT_EQ(runTransfer(editors::syscmd::Compare, &differences), online::TransferOutcome::Finished);
        EXPECT_EQ(differences, 0) << ::testing::PrintToString(compareErrors);

        // Upload into an empty slot of a new project: the same blocks and items.
        const auto uploaded = uploadIntoNewProject();
        ASSERT_FALSE(HasFailure());
        EXPECT_EQ(uploaded, withoutItem51(placed));
        compareErrors.clear();
        EXPECT_EQ(runTransfer(editors::syscmd::Compare, &differences), online::TransferOutcome::Finished);
        EXPECT_EQ(differences, 0) << ::testing::PrintToString(compareErrors);
        EXPECT_TRUE(questions.empty()) << ::testing::PrintToString(questions);
    }
    // The cases cover every kind the palette offers.
    EXPECT_FALSE(paletteKinds.empty());
    for (const std::string& kind : paletteKinds) EXPECT_EQ(covered.count(kind), 1u) << kind;
}


// One kind and version of the system palette on its round trip.
struct TripCase {
    std::string kind;  // as the master names it, without padding
    std::string version;
    bool station = false;
};

// Every kind and version the system palette offers with the system view's transfers (the
// cards with a block list, and a V8RTU station), as a new user takes it through the real
// main frame against the simulator: the default card as run.sh starts it for a QV200 1.00, a
// blank card of the kind for any other. Placed in a new project (card 1, a V8RTU station with
// its card 1), given one block of each kind its block list offers in a free group that takes it, the
// sequence groups through group 81 enabled in the sequential view, each block's Block Setting
// opened, a tag typed and OK pressed; downloaded with the dialog's defaults, compared,
// uploaded into an empty slot of a new project, compared again: every value equal, no
// question, no difference. A V8RTU, which the upload creates only card by card of a station
// that holds it, goes into a new project's station placed again.
class EveryKindRoad : public RoundTripRoad {
protected:
    // The Option row's device for a kind, as the port layout offers them.
    static const char* deviceFor(const std::string& kind)
    {
        std::string padded = kind;
        padded.resize(8, ' ');
        for (const char* d : {"QVxxx(JOV-US)", "V8RTU(JOV-US)", "TJK5(JOV-US)", "TJW(JOV-US)", "TQN(JOV-UM)"})
            if (model::IsDeviceUsableForModel(padded, d)) return d;
        return "";
    }

    // The cases: every kind of the system palette's two categories, with every version.
    std::vector<TripCase> paletteCases()
    {
        ChildFrame* f = frame().frame(ViewKind::System);
        auto* dock = f ? f->findChild<ToolBoxDock*>(QStringLiteral("systemToolbox")) : nullptr;
        EXPECT_NE(dock, nullptr);
        std::vector<TripCase> cases;
        if (!dock) return cases;
        const model::CardKindMasters& m = app->masters();
        for (std::size_t c = 0; c < dock->categories().size(); ++c) {
            const bool station = c == 0;
            const model::CardKindMaster& master = station ? m.station : m.card;
            for (const PaletteItem& item : dock->categories()[c].items) {
                const int k = master.find(item.name);
                EXPECT_GT(k, 0) << item.name;
                if (k <= 0) continue;
                for (const std::string& v : master.versions[static_cast<std::size_t>(k)])
                    if (!v.empty()) cases.push_back({item.name, v, station});
            }
        }
        return cases;
    }

    // The device the trip goes to: the default card, or blank cards of the kind at its speed
    // and of its version, one a unit, as a card file gives them.
    std::vector<qvsim::SimCard> deviceOf(const TripCase& c, int units)
    {
        if (c.kind == "QV200" && c.version == "1.00" && !c.station) return {qvsim::DefaultCard()};
        const model::CardKindMaster& master = app->masters().card;
        const int kind = master.find(c.kind);
        std::string file;
        for (int u = 0; u < units; ++u) {
            const bool ir = c.kind == "TJK5" || c.kind == "TJW";
            file += "card " + c.kind + " " + (ir ? "0042" : "000" + std::to_string(u + 1)) + " blank baud=" +
                    std::to_string(master.speedCode[static_cast<std::size_t>(kind)]) + " select=" +
                    "0123456789ABCDEF"[u & 15] + "\n00.99 = " + c.version + "\n";
        }
        qvsim::ConfigResult cards = qvsim::ParseCardConfig(file);
        EXPECT_TRUE(cards.ok()) << cards.error << "\n" << file;
        return cards.cards;
    }

    // Places the kind at the trip's slot with the placement's questions answered.
    void placeAt(int station, int card, const TripCase& c)
    {
        test::chooseModel(c.kind, c.version);
        QTest::mouseDClick(app->systemView()->viewport(), Qt::LeftButton, {}, cellCentre(station, card));
        QCoreApplication::processEvents();
        std::string padded = c.kind;
        padded.resize(8, ' ');
        ASSERT_EQ(app->unitContext().unitKindName(station, card), padded) << ::testing::PrintToString(prompt.ids());
    }

    // One block of each tile the unit's block list offers, each in the first free group that
    // takes it; the sequential control block is the sequential view's.
    std::vector<std::string> dropEveryOfferedKind()
    {
        return dropBlocks([this](const std::vector<PaletteItem>& tiles) {
            const model::UnitContext& u = app->unitContext();
            std::vector<std::pair<std::string, int>> drops;
            std::set<int> taken;
            for (const PaletteItem& tile : tiles) {
                if (tile.name == "SEQ") continue;
                const std::string code = tile.code + tile.name;
                for (int g = 1; g < model::kGroups; ++g) {
                    const auto gi = static_cast<std::size_t>(g);
                    if (u.g_unitBlocks[gi][0] != 0 || taken.count(g)) continue;
                    bool valid = false;
                    for (int i = 0; i < u.validBlockCount[gi]; ++i)
                        valid = valid || std::string(u.validBlocks[gi].data() + 5 * i, 5) == code;
                    if (!valid) continue;
                    drops.emplace_back(tile.name, g);
                    taken.insert(g);
                    break;
                }
            }
            return drops;
        });
    }

    // Group 81 enabled in the sequential view of the trip unit, when its kind has sequence groups.
    void enableGroup81()
    {
        app->unitSelection().select(tripStation, tripCard);
        app->unitSelection().loadUnitBlocks();
        if (app->unitContext().validBlockCount[81] <= 0) return;
        ASSERT_TRUE(frame().trigger(cmd::ViewSeqBlk));
        auto* seq = qobject_cast<sequence::SeqBlkView*>(frame().frame(ViewKind::SeqBlk)->view());
        ASSERT_NE(seq, nullptr);
        QTest::mouseClick(seq->viewport(), Qt::LeftButton, {}, QPoint(40, 19));  // group 81's tab
        seq->runCommand(sequence::seqcmd::EnableSetting);
        ASSERT_TRUE(app->sequenceViews()->session().GroupEnabled(81));
        ASSERT_TRUE(frame().trigger(cmd::ViewSystem));
    }

    // The Block Setting of the trip unit's first block whose item 0 is a text, a tag typed
    // there and OK pressed (the defaults of the other blocks go as they are).
    std::vector<int> setFirstBlock()
    {
        for (int g : placedGroups()) {
            app->unitSelection().select(tripStation, tripCard);
            model::UnitContext& u = app->unitContext();
            u.LoadUnitBlocks(1);
            // An RNH6's block list opens no Block Setting for its terminal groups, and shows
            // a PWZ's bank 2 groups in its other bank.
            if (g == 0 || (u.modelStartsWith("RNH6") && g >= 11 && g <= 26) || u.isSpecialPwzGroup(g)) continue;
            if (u.LoadBlockDefinition(u.model(), u.version(), u.blockId(g)) != 0) continue;
            if (model::fieldView(u.itemDefinitions[0].type).rfind("CHAR", 0) != 0) continue;
            return okEveryBlockSetting({g}, {{g, {{0, QString::asprintf("T%02d", g)}}}});
        }
        ADD_FAILURE() << "no block with a tag";
        return {};
    }

    // Download, compare, upload into a new project, compare: no question, no difference,
    // every value back. The cards of the slots are those from the trip's slot on.
    void roundTrip(const TripCase& c, int units)
    {
        SCOPED_TRACE(c.kind + " " + c.version + (c.station ? " station" : " card"));
        std::vector<std::map<int, std::pair<std::string, std::vector<std::pair<int, std::string>>>>> placed;
        const int first = tripCard;
        for (int u = 0; u < units; ++u) {
            tripCard = first + u;
            placed.push_back(transferred());
            prompt.clearLog();
            EXPECT_EQ(runTransfer(editors::syscmd::Download), online::TransferOutcome::Finished)
                << ::testing::PrintToString(prompt.ids()) << ::testing::PrintToString(questions);
        }
        compareAll(first, units);
        if (c.kind == "V8RTU") {
            // A new project with the station and its card placed again; the upload from the
            // station reads the card.
            prompt.answer(7001, model::Answer::No);
            ASSERT_TRUE(frame().trigger(cmd::FileNew));
            test::PlacementQuestions answers(1);
            ASSERT_NO_FATAL_FAILURE(placeAt(0, 0, c));
            ASSERT_NO_FATAL_FAILURE(placeAt(0, 1, c));
            tripCard = 0;
            prompt.clearLog();
            EXPECT_EQ(upload(), online::TransferOutcome::Finished) << ::testing::PrintToString(prompt.ids());
            tripCard = first;
            // Item 52 of the card is the station's card count, which the download writes there.
            auto back = withoutItem51(transferred());
            auto sent = withoutItem51(placed[0]);
            for (auto* unit : {&back, &sent}) std::erase_if((*unit)[0].second, [](const auto& i) { return i.first == 52; });
            EXPECT_EQ(back, sent);
        } else {
            tripCard = first;
            const auto back = uploadIntoNewProject();
            EXPECT_EQ(back, withoutItem51(placed[0]));
            // The second unit of a QV200W/QV210W device is written from group 11 on.
            for (int u = 1; u < units; ++u) {
                tripCard = first + u;
                auto from11 = [](auto unit) {
                    std::erase_if(unit, [](const auto& g) { return g.first < 11; });
                    return unit;
                };
                EXPECT_EQ(from11(transferred()), from11(placed[static_cast<std::size_t>(u)]));
            }
        }
        compareAll(first, units);
        tripCard = first;
        EXPECT_TRUE(questions.empty()) << ::testing::PrintToString(questions);
        EXPECT_TRUE(compareErrors.empty()) << ::testing::PrintToString(compareErrors);
        EXPECT_TRUE(prompt.ids().empty()) << ::testing::PrintToString(prompt.ids());
        questions.clear();
        compareErrors.clear();
    }

    void compareAll(int first, int units)
    {
        for (int u = 0; u < units; ++u) {
            tripCard = first + u;
            int differences = -1;
            EXPECT_EQ(runTransfer(editors::syscmd::Compare, &differences), online::TransferOutcome::Finished);
            EXPECT_EQ(differences, 0) << "unit " << u << ": " << ::testing::PrintToString(compareErrors);
        }
        tripCard = first;
    }

    // The cases whose kind the filter keeps, each in a new project on the simulator; the
    // kinds and versions that made the trip go to trips.
    void run(const std::function<bool(const TripCase&)>& keep)
    {
        ASSERT_NO_FATAL_FAILURE(serve({qvsim::DefaultCard()}));
        ASSERT_NO_FATAL_FAILURE(startTool());
        std::string allocated;
        for (const TripCase& c : paletteCases()) {
            if (!keep(c)) continue;
            // The system view transfers the cards that have a block list and, of the stations,
            // a V8RTU (with its card); QV200W and QV210W cards are two units.
            std::string padded = c.kind;
            padded.resize(8, ' ');
            if (!editors::hasBlockList(padded) || c.station != (c.kind == "V8RTU")) continue;
            trips.insert(c.kind + " " + c.version);
            const int units = c.kind == "QV200W" || c.kind == "QV210W" ? 2 : 1;
            prompt.answer(7001, model::Answer::No);
            ASSERT_TRUE(frame().trigger(cmd::FileNew));
            const std::vector<qvsim::SimCard> device = deviceOf(c, units);
            server->withController([&device](qvsim::Controller& sim) { sim = qvsim::Controller(device); });
            if (const std::string d = deviceFor(c.kind); d != allocated) {
                ASSERT_NO_FATAL_FAILURE(test::choosePort(*app, server->devicePath(), d.c_str()));
                shortReplyTimeout();
                allocated = d;
            }
            {
                test::PlacementQuestions answers(1);  // a V8RTU station of one card, a TQRC of one port
                tripStation = 0;
                tripCard = c.station ? 0 : 1;
                ASSERT_NO_FATAL_FAILURE(placeAt(tripStation, tripCard, c));
                if (c.kind == "V8RTU") {
                    ASSERT_NO_FATAL_FAILURE(placeAt(0, 1, {c.kind, c.version, false}));
                    tripCard = 1;
                }
            }
            SCOPED_TRACE(c.kind + " " + c.version);
            ASSERT_NO_FATAL_FAILURE(enableGroup81());
            // Each unit of the slot (a QV200W's right-hand half too) gets its blocks.
            for (int u = units - 1; u >= 0; --u) {
                tripCard += u;
                const std::vector<std::string> refused = dropEveryOfferedKind();
                EXPECT_TRUE(refused.empty()) << ::testing::PrintToString(refused);
                EXPECT_TRUE(setFirstBlock().empty()) << ::testing::PrintToString(prompt.ids());
                tripCard -= u;
            }
            if (c.kind == "V8RTU") tripCard = 0;  // the station downloads and compares its cards
            roundTrip(c, units);
            if (HasFatalFailure()) return;
        }
    }

    // The trips include these kinds and versions.
    void expectTrips(std::initializer_list<const char*> some) const
    {
        for (const char* t : some) EXPECT_EQ(trips.count(t), 1u) << t << " of " << ::testing::PrintToString(trips);
    }

    std::set<std::string> trips;
};

// The suites run in processes of their own, side by side.
class ControllerRoad : public EveryKindRoad {
protected:
    static bool controller(const TripCase& c)
    {
        std::string padded = c.kind;
        padded.resize(8, ' ');
        return model::GetModelCode(padded) != 0 || c.kind == "KMQ" || c.kind == "PWZ";
    }
};
class ControllerKindsRoad : public ControllerRoad {};
class LaterControllerKindsRoad : public ControllerRoad {};
class StationKindsRoad : public EveryKindRoad {};
class CommunicationCardKindsRoad : public EveryKindRoad {};

// The QV controllers up to the QV200D.
TEST_F(ControllerKindsRoad, UpToTheQv200d)
{
    run([](const TripCase& c) { return controller(c) && c.kind.rfind("QV", 0) == 0 && c.kind <= "QV200D"; });
    expectTrips({"QV100 1.00", "QV110 1.00", "QV200 1.00", "QV200 1.10", "QV200 1.20", "QV200B 2.00", "QV200BX 1.30",
                 "QV200C 1.00", "QV200D 1.00"});
}

// The other controllers: two-unit ones, a KMQ's bank 2 and a PWZ's bank 2 blocks among them.
TEST_F(LaterControllerKindsRoad, FromTheQv200e)
{
    run([](const TripCase& c) { return controller(c) && !(c.kind.rfind("QV", 0) == 0 && c.kind <= "QV200D"); });
    expectTrips({"QV200E 1.00", "QV200W 1.00", "QV200X 1.60", "QV210 1.00", "QV210W 1.00", "KMQ 1.00", "PWZ 1.00"});
}

// A V8RTU station with its card, and the remote I/O and terminal kinds as cards.
TEST_F(StationKindsRoad, AndRemoteCards)
{
    run([](const TripCase& c) {
        for (const char* k : {"V8RTU", "RNH6", "RNZ6", "RNJ6", "63NW", "TQNW", "TJK5", "TJW"})
            if (c.kind == k) return true;
        return false;
    });
    expectTrips({"V8RTU 1.00", "V8RTU 2.00", "RNH6 1.00", "RNH6 1.10", "RNZ6 1.00", "RNJ6 1.00", "63NW 1.00",
                 "TQNW 1.00", "TJK5 1.00", "TJW 1.00", "TJW 1.10"});
}

// The communication cards with a block list: a TQRC with a virtual card, a TQRW and a 63WH
// (both card type code 0), a TQNW2 and a TQGW2 (both code 29).
TEST_F(CommunicationCardKindsRoad, WithABlockList)
{
    run([](const TripCase& c) { return !c.station && (c.kind.rfind("TQ", 0) == 0 || c.kind == "63WH") && c.kind != "TQNW"; });
    expectTrips({"TQRC 1.00", "TQRW 1.00", "63WH 1.00", "TQNW2 1.00", "TQGW2 1.00"});
}

}  // namespace
}  // namespace kravin::shell

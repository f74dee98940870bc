// Leaving a wiring view that holds an open jump, through the real main frame:
// every way out of the analog and the communication view (their bars'
// buttons, the View and Operation commands the menu and the toolbar share,
// the frame's close box and its system menu) asks 8102 once; Cancel keeps the
// view in front, OK goes on.
#include "analog_dialogs.h"
#include "anatan_page.h"
#include "child_frame.h"
#include "command_ids.h"
#include "dentan_page.h"
#include "frame_bars.h"
#include "wiring_road.h"

#include <QAction>
#include <QMenu>

#include <functional>
#include <set>

namespace kravin::shell {
namespace {

using test::WiringRoad;

// Answers the communication view's jump-name question with "J1" and declines every other dialog,
// with nullopt or nullptr, so only the jump is placed.
class CommJump final : public wiring::comm::DenTanDialogs {
public:
    std::optional<wiring::comm::DevicePlace> deviceLayout(const std::string&, const std::string&) override
    {
        return std::nullopt;
    }
    std::optional<std::string> jumpName() override { return std::string("J1"); }
    std::optional<std::pair<int, std::uint32_t>> lineFormat(int, std::uint32_t) override { return std::nullopt; }
    std::optional<std::string> chooseFunction(const editors::FunctionChoices&) override { return std::nullopt; }
    model::CommentDialog* commentDialog() override { return nullptr; }
};

// Gives the analog view's jump label "C" and leaves the other scripted answers as they are.
class AnalogJump final : public test::ScriptedAnalogDialogs {
public:
    std::optional<std::string> jumpLabel() override { return std::string("C"); }
};

// The four routes out of a wiring view that leave() drives.
enum class Way { Bar, Command, CloseBox, SystemMenuClose };

struct LeaveCase {
    const char* name;
    ViewKind from;
    Way way;
    int id;                       // the bar button or the command
    bool withoutSystem;           // the System frame closed first
    // When neither goes nor closes is set, as for HT-9 Simulation, the test checks only the Cancel
    // half.
    std::optional<ViewKind> goes;  // the view in front after OK
    bool closes;                  // OK closes the wiring view
};

class WiringLeaveRoadTest : public WiringRoad {
protected:
    // Station 0 (RNH6) with a QV200 card in slot 1; its group 30 an ADS block
    // and a CDO block on the card's first communication terminal.
    void SetUp() override
    {
        // Builds the project once: a station and card are placed and saved, then an ADS and a CDO
        // block are dropped through each view's palette.
        start();
        placeStation(0, "RNH6", 2, 6);
        placeCard(0, 1, "QV200", 2, 20);
        saveProject();
        app->unitSelection().select(0, 1);
        ASSERT_TRUE(frame().trigger(cmd::ViewAnaTan));
        // Group 30 is the group openWithJump later passes to AddJumpAt.
        analog.groups = {30};
        app->anaTanPage()->view()->setDialogs(&analog);
        app->anaTanPage()->resize(1200, 1000);
        dropPaletteItem(*app->anaTanPage()->palette(), app->anaTanPage()->view()->viewport(), "ADS", {20 * 16, 20 * 16});
        ASSERT_TRUE(frame().trigger(cmd::ViewDenTan));
        app->denTanPage()->view()->setDialogs(&comm);
        app->denTanPage()->resize(1400, 900);
        dropPaletteItem(*app->denTanPage()->palette(), app->denTanPage()->view()->viewport(), "CDO", {56, 17 * 16});
        // Dropping the CDO must leave no pending jump, so the single jump each case counts comes
        // from openWithJump alone.
        ASSERT_TRUE(app->denTanPage()->view()->editor().pendingJumps().empty());
    }

    // The view of the case in front with one open jump, nothing asked yet.
    void openWithJump(const LeaveCase& c)
    {
        // Every case starts from the same frames: all views are closed, the reopen flags are
        // cleared and only System is opened.
        frame().views().closeAllViews();
        frame().views().setReopenFlags(0);
        ASSERT_EQ(frame().views().openSystem(), 0);
        app->unitSelection().select(0, 1);
        if (c.from == ViewKind::AnaTan) {
            ASSERT_TRUE(frame().trigger(cmd::ViewAnaTan));
            AnaTanPage* page = app->anaTanPage();
            // The scripted dialogs are set again on the page reached after the views were closed.
            page->view()->setDialogs(&analog);
            ASSERT_TRUE(page->view()->editor().AddJumpAt(30, 2, 0));
            ASSERT_EQ(page->view()->editor().openJumps().size(), 1u);
        } else {
            ASSERT_TRUE(frame().trigger(cmd::ViewDenTan));
            DenTanPage* page = app->denTanPage();
            page->view()->setDialogs(&comm);
            page->view()->runCommand(wiring::comm::dencmd::AddJump, {56, 15 * 16});  // on the CDO's symbol
            ASSERT_EQ(page->view()->editor().pendingJumps().size(), 1u);
        }
        // Set only for "comm View System", so that command has to make the System frame afresh
        // rather than bring an existing one forward.
        if (c.withoutSystem) frame().destroyFrame(ViewKind::System);
        // Lets activation settle before the front view is checked.
        QApplication::processEvents();
        ASSERT_EQ(frame().activeKind(), c.from);
        // Clears the log, so the prompt ids checked after leave() hold only what leaving asked.
        prompt.clearLog();
    }

    // Sends the case's way out to the frame of its view.
    void leave(const LeaveCase& c)
    {
        ChildFrame* f = frame().frame(c.from);
        ASSERT_NE(f, nullptr);
        switch (c.way) {
        case Way::Bar: {
            auto* bar = f->findChild<ViewBar*>();
            ASSERT_NE(bar, nullptr);
            ASSERT_TRUE(bar->click(c.id));
            break;
        }
        case Way::Command: {
            // The menu entry and the toolbar button are the one action.
            frame().refresh();
            QAction* a = frame().action(c.id);
            ASSERT_NE(a, nullptr);
            ASSERT_TRUE(a->isEnabled());
            // One trigger stands for both the menu entry and the toolbar button.
            a->trigger();
            break;
        }
        case Way::CloseBox: f->close(); break;
        case Way::SystemMenuClose: {
            QAction* close = nullptr;
            // Picks the entry by its Ctrl+F4 shortcut or a "Close" text; if several match, the
            // last one wins.
            for (QAction* a : f->systemMenu()->actions())
                if (a->shortcut() == QKeySequence(Qt::CTRL | Qt::Key_F4) || a->text().contains(QStringLiteral("Close")))
                    close = a;
            ASSERT_NE(close, nullptr);
            close->trigger();
            break;
        }
        }
        // Lets queued closes and activations happen before the caller checks frames and prompts.
        QApplication::processEvents();
    }

    // Lists the view kinds that have a frame, so a test can show that Cancel neither made nor
    // removed one.
    std::set<ViewKind> frames()
    {
        std::set<ViewKind> out;
        for (int k = 0; k < kViewKindCount; ++k)
            if (frame().views().frameExists(static_cast<ViewKind>(k))) out.insert(static_cast<ViewKind>(k));
        return out;
    }

    AnalogJump analog;
    CommJump comm;
};

TEST_F(WiringLeaveRoadTest, EveryWayOutAsksAboutTheOpenJumpAndCancelStays)
{
    using V = ViewKind;
    // Both tables of ways out, one for the analog view and one for the communication view; id is 0
    // where the way needs none.
    const LeaveCase cases[] = {
        {"analog bar Function Block List", V::AnaTan, Way::Bar, barid::AnaTanBlkList, false, V::BlkList, false},
        {"analog bar Close", V::AnaTan, Way::Bar, barid::AnaTanClose, false, std::nullopt, true},
        {"analog View System", V::AnaTan, Way::Command, cmd::ViewSystem, false, V::System, true},
        {"analog View Communication", V::AnaTan, Way::Command, cmd::ViewDenTan, false, V::DenTan, true},
        {"analog View Function Block List", V::AnaTan, Way::Command, cmd::ViewBlkList, false, V::BlkList, false},
        {"analog View Sequential", V::AnaTan, Way::Command, cmd::ViewSeqBlk, false, V::SeqBlk, true},
        {"analog HT-9 Simulation", V::AnaTan, Way::Command, cmd::Ht9Simulation, false, std::nullopt, false},
        {"analog close box", V::AnaTan, Way::CloseBox, 0, false, std::nullopt, true},
        {"analog system menu Close", V::AnaTan, Way::SystemMenuClose, 0, false, std::nullopt, true},
        {"comm bar System Configuration", V::DenTan, Way::Bar, barid::DenTanSystem, false, V::System, false},
        {"comm bar Close", V::DenTan, Way::Bar, barid::DenTanClose, false, std::nullopt, true},
        {"comm View System", V::DenTan, Way::Command, cmd::ViewSystem, true, V::System, false},
        {"comm View Function Block List", V::DenTan, Way::Command, cmd::ViewBlkList, false, V::BlkList, true},
        {"comm View Analog", V::DenTan, Way::Command, cmd::ViewAnaTan, false, V::AnaTan, true},
        {"comm View Sequential", V::DenTan, Way::Command, cmd::ViewSeqBlk, false, V::SeqBlk, true},
        {"comm HT-9 Simulation", V::DenTan, Way::Command, cmd::Ht9Simulation, false, std::nullopt, false},
        {"comm close box", V::DenTan, Way::CloseBox, 0, false, std::nullopt, true},
        {"comm system menu Close", V::DenTan, Way::SystemMenuClose, 0, false, std::nullopt, true},
    };
    for (const LeaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        openWithJump(c);
        const std::set<ViewKind> before = frames();
        // The first try answers 8102 with Cancel: exactly one question, the same frames and the
        // same view in front.
        prompt.answer(8102, model::Answer::Cancel);
        leave(c);
        EXPECT_EQ(prompt.ids(), std::vector<int>{8102});
        EXPECT_EQ(frames(), before);
        EXPECT_EQ(frame().activeKind(), c.from);
        // HT-9 Simulation neither moves nor closes the view, so it has no OK half to check.
        if (!c.goes && !c.closes) continue;

        // The second try answers OK on the same open jump, which the Cancel left in place.
        prompt.clearLog();
        prompt.answer(8102, model::Answer::Ok);
        leave(c);
        EXPECT_EQ(prompt.ids(), std::vector<int>{8102});
        // The wiring frame remains exactly when the case does not close it.
        EXPECT_EQ(frame().views().frameExists(c.from), !c.closes);
        if (c.goes) {
            EXPECT_EQ(frame().activeKind(), *c.goes);
        }
        // OK discarded the jump it named: the view that stays draws it no more.
        if (!c.closes && c.from == ViewKind::AnaTan) {
            EXPECT_TRUE(app->anaTanPage()->view()->editor().openJumps().empty());
        }
        if (!c.closes && c.from == ViewKind::DenTan) {
            EXPECT_TRUE(app->denTanPage()->view()->editor().pendingJumps().empty());
        }
    }
    // Every answer scripted for the prompt has been used.
    EXPECT_TRUE(prompt.scriptDone());
}

}  // namespace
}  // namespace kravin::shell

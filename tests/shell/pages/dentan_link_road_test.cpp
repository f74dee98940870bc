// Links made and deleted in the communication view through the real main frame,
// on the shipped tables: each link writes the files of the terminals it joins and
// no other unit's, byte for byte.
#include "KRAVinA.h"
#include "command_ids.h"
#include "dentan_page.h"
#include "unit_files.h"
#include "wiring_road.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>

#include <filesystem>
#include <map>
#include <optional>
#include <set>

namespace kravin::shell {
namespace {

using test::WiringRoad;
using wiring::comm::dencmd::DeleteLine;
using wiring::comm::dencmd::PcSetting;
using wiring::comm::dencmd::SelectLine;

// Every file of a folder and its bytes, by path inside it.
std::map<std::string, std::vector<char>> folderFiles(const std::filesystem::path& root)
{
    std::map<std::string, std::vector<char>> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root))
        if (e.is_regular_file()) out[std::filesystem::relative(e.path(), root).generic_string()] = test::fileBytes(e.path());
    return out;
}

// A terminal: station, card (-1 the station itself) and number 11..26.
struct End {
    int station, card, terminal;
};

// The view's dialogs as a hand answers them: jump labels named "J1", and the line
// format dotted and three wide.
struct LinkDialogs final : wiring::comm::DenTanDialogs {
    static constexpr int kDotThree = 6;
    std::optional<wiring::comm::DevicePlace> deviceLayout(const std::string&, const std::string&) override
    {
        return std::nullopt;
    }
    std::optional<std::string> jumpName() override { return std::string("J1"); }
    std::optional<std::pair<int, std::uint32_t>> lineFormat(int, std::uint32_t) override
    {
        return std::pair<int, std::uint32_t>{kDotThree, 0x000000FFu};
    }
};

// The plant: station 00 an RNH6 (M1) whose terminal 11 receives from the TQRC
// card 02/1's terminal 12; station 01 two QV200, a TQRN and a TQRQ with one virtual
// card; station 02 a QV200 and a TQRC with one virtual card; station 03 an RNH6 (R1).
class DenTanLinkRoad : public WiringRoad {
protected:
    LinkDialogs dialogs;
    wiring::comm::DenTanView* view() { return app->denTanPage()->view(); }
    const model::CommLinkTable& table() { return view()->editor().table(); }

    void SetUp() override
    {
        WiringRoad::SetUp();
        start();
        placeStation(0, "RNH6", 2, 8);
        placeStation(3, "RNH6", 30, 8);
        app->systemTables().stationUnitText[0] = "M1";
        app->systemTables().stationUnitText[3] = "R1";
        placeCard(1, 1, "QV200", 2, 22);
        placeCard(1, 2, "QV200", 30, 22);
        placeCard(1, 3, "TQRN", 58, 70);
        placeCard(1, 4, "TQRQ", 2, 70);
        placeCard(1, 5, "TQRQ$", 30, 70);
        placeCard(2, 1, "QV200", 2, 38);
        placeCard(2, 2, "TQRC", 30, 38);
        placeCard(2, 3, "TQRC$", 58, 38);
        saveProject();
        writeUnitFile(0, -1, {{0, "00SYS"}, {11, "33CAI"}, {12, "31CDI"}, {13, "32CDO"}},
                      {{11, 11, "02"}, {11, 12, "1"}, {11, 13, "12"}, {11, 18, "10.0"}});
        writeUnitFile(3, -1, {{0, "00SYS"}, {11, "33CAI"}, {12, "31CDI"}});
        writeUnitFile(1, 0, {{0, "00SYS"}, {11, "33CAI"}, {12, "31CDI"}, {13, "33CAI"}, {14, "33CAI"}});
        writeUnitFile(1, 1, {{0, "00SYS"}, {11, "34CAO"}, {12, "33CAI"}});
        writeUnitFile(2, 0, {{0, "00SYS"}, {11, "34CAO"}, {12, "33CAI"}, {13, "31CDI"}, {14, "31CDI"}},
                      {{11, 0, "SENDER"}, {11, 2, "2.000"}});
        // The TQRC card's group 1 sets its virtual card up as 16 analog inputs, none linked.
        std::vector<Item> tqrc{{1, 11, "33"}};
        for (int t = 11; t <= 26; ++t) tqrc.push_back({1, t + 1, "000000"});
        writeUnitFile(2, 1, {{0, "00SYS"}, {1, "01TQC"}, {12, "34CAO"}}, tqrc);
        ASSERT_TRUE(frame().trigger(cmd::ViewDenTan));
        ASSERT_NE(app->denTanPage(), nullptr);
        view()->setDialogs(&dialogs);
        app->denTanPage()->resize(1400, 900);
        ASSERT_EQ(view()->pitch(), 16);
        ASSERT_EQ(table().terminal(0, -1, 11)->link, 1);
        ASSERT_EQ(table().terminal(2, 2, 15)->kind, 3);
    }

    // Where a hand clicks a terminal: inside the symbol its kind draws.
    QPoint at(const End& e)
    {
        const model::CommLinkSlot* slot = table().slot(e.station, e.card);
        const int t = e.terminal - 11, kind = table().terminal(e.station, e.card, e.terminal)->kind;
        static const double top[5] = {0, -3, -5, -2.5, -5.5}, low[5] = {0, 4, 6, 3.5, 6.5};
        const double x = slot->x + 3 * (t % 8) + 2, y = slot->y + (t > 7 ? low[kind] : top[kind]);
        const int p = view()->pitch();
        return {static_cast<int>(x * p) - view()->scrollX(), static_cast<int>(y * p) - view()->scrollY()};
    }
    void click(const End& e) { QTest::mouseClick(view()->viewport(), Qt::LeftButton, Qt::NoModifier, at(e)); }
    // The first point of ink on grid row y between columns from and to, as the view
    // shows it; x -1 when there is none.
    QPoint inkOnRow(double y, double from, double to)
    {
        QWidget* vp = view()->viewport();
        QImage image(vp->size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        view()->render(painter, image.size());
        painter.end();
        const int p = view()->pitch(), row = static_cast<int>(y * p) - view()->scrollY();
        for (int x = static_cast<int>(from * p) - view()->scrollX(); x <= static_cast<int>(to * p) - view()->scrollX(); ++x)
            if (x % p != 0 && qGray(image.pixel(x, row)) < 100) return {x, row};
        return {-1, row};
    }
    // The context menu's PC setting on a terminal.
    void pcSetting(const End& e) { view()->runCommand(PcSetting, at(e)); }

    std::string item(int station, int card, int group, int item)
    {
        char head[500] = {}, v[20] = {};
        KRAVinA_Data_Get(station, card, head, work().string().c_str());
        KRAVinA_Data_Item_Get(group, item, v);
        return std::string(v, ::strnlen(v, 16));
    }

    // The unit file and the connection file of a unit.
    static std::set<std::string> filesOf(std::initializer_list<std::pair<int, int>> units, bool withLines = true)
    {
        std::set<std::string> out;
        for (const auto& [s, c] : units) {
            out.insert(model::unitDataPath(s, c + 1));
            if (withLines) out.insert(model::dconPath(s, c + 1));
        }
        return out;
    }

    // Every file but the ones named is as it was, and no file came or went.
    void expectOnlyChanged(const std::map<std::string, std::vector<char>>& before, const std::set<std::string>& own)
    {
        const auto after = folderFiles(work());
        for (const auto& [path, bytes] : after) {
            if (own.count(path)) continue;
            const auto was = before.find(path);
            if (was == before.end()) ADD_FAILURE() << path << " was made";
            else EXPECT_TRUE(was->second == bytes) << path << " changed";
        }
        for (const auto& [path, bytes] : before) EXPECT_TRUE(after.count(path)) << path << " went";
    }
};

// PC setting on the virtual TQRC card's terminal 15, never linked, while station 00's
// terminal 11 holds a link: accepted, written into the TQRC card's item for it, and
// nothing else is touched.
TEST_F(DenTanLinkRoad, PcSettingOnAVirtualTqrcTerminalTouchesNothingElse)
{
    const auto before = folderFiles(work());
    prompt.clearLog();
    pcSetting({2, 2, 15});
    ASSERT_EQ(view()->editor().linkMode(), 5);
    click({2, 2, 15});
    EXPECT_TRUE(prompt.ids().empty()) << ::testing::PrintToString(prompt.ids());
    EXPECT_EQ(view()->editor().linkMode(), 0);
    EXPECT_EQ(table().terminal(2, 2, 15)->link, 2);
    EXPECT_EQ(item(2, 1, 1, 16), "1FE011");
    EXPECT_EQ(item(0, -1, 11, 11), "02");
    EXPECT_EQ(table().terminal(0, -1, 11)->link, 1);
    expectOnlyChanged(before, {model::unitDataPath(2, 2), model::dconPath(2, 3)});
}

// Every case of the connection table, made the way a hand makes it: the link's own
// terminals read what it joined, and the files of every other unit stay byte for byte.
TEST_F(DenTanLinkRoad, EachKindOfLinkWritesOnlyTheTerminalsItJoins)
{
    enum class Road { Line, PcThenClick, LineThenPc, Jump };
    struct Case {
        const char* what;
        Road road;
        End from, to;                    // to: unused on the PC roads; a jump's label is added at from, then at to
        End receiver;                    // the terminal whose source is set
        int link;                        // its link byte: 1 a terminal, 2 the PC
        End source;                      // on link 1
        std::vector<std::string> items;  // items 11, 12, 13 of the receiver's group
        std::set<std::string> files;     // the files the link writes
    };
    const std::vector<Case> cases{
        {"case 1: cards of one station", Road::Line, {1, 1, 11}, {1, 0, 11}, {1, 0, 11}, 1, {1, 1, 11},
         {"FF", "1", "11"}, filesOf({{1, 0}})},
        {"case 2: cards of two stations", Road::Line, {1, 0, 13}, {2, 0, 11}, {1, 0, 13}, 1, {2, 0, 11},
         {"02", "0", "11"}, filesOf({{1, 0}})},
        {"case 3: re-transmitted on the station", Road::Line, {1, 0, 11}, {1, 1, 12}, {1, 1, 12}, 1, {1, 0, 11},
         {"FF", "0", "11"}, {model::unitDataPath(1, 1), model::unitDataPath(1, 2), model::dconPath(1, 2)}},
        {"case 4: re-transmitted to another station", Road::Line, {1, 0, 13}, {2, 0, 12}, {2, 0, 12}, 1,
         {1, 0, 13}, {"01", "0", "13"}, {model::unitDataPath(1, 1), model::unitDataPath(2, 1), model::dconPath(2, 1)}},
        {"case 5: a card's input from the PC", Road::PcThenClick, {2, 0, 13}, {}, {2, 0, 13}, 2, {},
         {"FE", "0", "11"}, filesOf({{2, 0}})},
        {"case 6: a card into an RNH6", Road::Line, {2, 0, 11}, {3, -1, 11}, {3, -1, 11}, 1, {2, 0, 11},
         {"02", "0", "11"}, filesOf({{3, -1}})},
        {"case 7: an RNH6 into a card", Road::Line, {0, -1, 13}, {2, 0, 14}, {2, 0, 14}, 1, {0, -1, 13},
         {"00", "0", "13"}, filesOf({{2, 0}})},
        {"case 8: a station's input from the PC", Road::LineThenPc, {0, -1, 12}, {}, {0, -1, 12}, 2, {},
         {"FE", "0", "11"}, filesOf({{0, -1}})},
        {"case 5 by the drawn line's PC setting", Road::LineThenPc, {1, 0, 12}, {}, {1, 0, 12}, 2, {},
         {"FE", "0", "11"}, filesOf({{1, 0}})},
        {"case 8 by a click in PC mode", Road::PcThenClick, {3, -1, 12}, {}, {3, -1, 12}, 2, {}, {"FE", "0", "11"},
         filesOf({{3, -1}})},
        {"case 2 by jump labels", Road::Jump, {2, 0, 11}, {1, 0, 14}, {1, 0, 14}, 1, {2, 0, 11}, {"02", "0", "11"},
         filesOf({{1, 0}})},
    };
    // Every link takes the format set with nothing selected.
    view()->runCommand(wiring::comm::dencmd::LineFormat, QPoint(5, 5));
    ASSERT_EQ(view()->editor().lineFormat(), LinkDialogs::kDotThree);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto before = folderFiles(work());
        prompt.clearLog();
        switch (c.road) {
        case Road::Line:
            click(c.from);
            ASSERT_NE(view()->editor().linkMode(), 0);
            click(c.to);
            break;
        case Road::PcThenClick:
            pcSetting(c.from);
            ASSERT_EQ(view()->editor().linkMode(), 5);
            click(c.from);
            break;
        case Road::LineThenPc:
            click(c.from);
            ASSERT_NE(view()->editor().linkMode(), 0);
            pcSetting(c.from);
            break;
        case Road::Jump:
            view()->runCommand(wiring::comm::dencmd::AddJump, at(c.from));
            view()->runCommand(wiring::comm::dencmd::AddJump, at(c.to));
            break;
        }
        EXPECT_TRUE(prompt.ids().empty()) << ::testing::PrintToString(prompt.ids());
        EXPECT_EQ(view()->editor().linkMode(), 0);
        const model::CommLinkTerminal& r = *table().terminal(c.receiver.station, c.receiver.card, c.receiver.terminal);
        EXPECT_EQ(r.link, c.link);
        if (c.link == 1) {
            EXPECT_EQ(r.sourceStation, c.source.station);
            EXPECT_EQ(r.sourceCard, c.source.card);
            EXPECT_EQ(r.sourceTerminal, c.source.terminal);
        }
        std::vector<std::string> items;
        for (int i : {11, 12, 13}) items.push_back(item(c.receiver.station, c.receiver.card, c.receiver.terminal, i));
        EXPECT_EQ(items, c.items);
        // The drawn line is the receiver's, in the format set.
        const model::DconImage line = model::readDcon(c.receiver.station, c.receiver.card + 1, c.receiver.terminal,
                                                      work().string());
        EXPECT_EQ(line.value, LinkDialogs::kDotThree);
        EXPECT_EQ(std::string(line.text.data()), c.road == Road::Jump ? "J1" : "");
        expectOnlyChanged(before, c.files);
        // Station 00's terminal 11 keeps its source.
        EXPECT_EQ(table().terminal(0, -1, 11)->link, 1);
        EXPECT_EQ(table().terminal(0, -1, 11)->sourceStation, 2);
    }
}

// Deleting a line, or its receiving terminal, clears the receiver; the sender keeps
// its block, which may feed other lines.
TEST_F(DenTanLinkRoad, DeletingALineClearsTheReceiverAndKeepsTheSender)
{
    click({2, 0, 11});
    click({1, 0, 13});
    click({2, 0, 11});
    click({3, -1, 11});
    ASSERT_EQ(table().terminal(1, 0, 13)->link, 1);
    ASSERT_EQ(table().terminal(3, -1, 11)->link, 1);
    const auto before = folderFiles(work());
    // A hand takes the line where it is drawn: between the two boxes (rows 27 to 31
    // hold nothing else), down to the tip of the sender's symbol.
    const QPoint middle = inkOnRow(29.5, 3, 11);
    ASSERT_GE(middle.x(), 0) << "no line drawn between the boxes";
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, Qt::NoModifier, middle);
    ASSERT_EQ(view()->editor().selectedLine(), (wiring::comm::TerminalRef{{1, 0}, 2}));
    view()->runCommand(DeleteLine, middle);
    EXPECT_EQ(table().terminal(1, 0, 13)->link, 0);
    EXPECT_EQ(item(1, 0, 13, 13), "0");
    EXPECT_EQ(model::readDcon(1, 1, 13, work().string()).pointCount, 0);
    // The sender's block, and the other line it feeds, as they were.
    EXPECT_EQ(item(2, 0, 11, 0), "SENDER");
    EXPECT_EQ(item(2, 0, 11, 2), "2.000");
    EXPECT_EQ(table().terminal(3, -1, 11)->link, 1);
    expectOnlyChanged(before, filesOf({{1, 0}}));

    // Linked again, then Delete terminal on the receiver: its block and line go, the sender stays.
    click({2, 0, 11});
    click({1, 0, 13});
    ASSERT_EQ(table().terminal(1, 0, 13)->link, 1);
    const auto linked = folderFiles(work());
    view()->runCommand(wiring::comm::dencmd::DeleteTerminal, at({1, 0, 13}));
    EXPECT_EQ(table().terminal(1, 0, 13)->kind, 0);
    EXPECT_EQ(table().terminal(1, 0, 13)->link, 0);
    EXPECT_EQ(item(2, 0, 11, 0), "SENDER");
    EXPECT_EQ(table().terminal(3, -1, 11)->link, 1);
    expectOnlyChanged(linked, filesOf({{1, 0}}));
}

// At 50 %, a bend taken back by the right button or Escape leaves the rubber line
// horizontal or vertical from the new last point, before the mouse moves again.
TEST_F(DenTanLinkRoad, TheRubberLineStaysSquareWhenABendIsTakenBack)
{
    frame().applyZoomText(QStringLiteral("50%"));
    ASSERT_EQ(view()->pitch(), 8);
    QWidget* vp = view()->viewport();
    const auto px = [](double x, double y) { return QPoint(static_cast<int>(x * 8), static_cast<int>(y * 8)); };
    const auto move = [&](QPoint to) {
        QMouseEvent e(QEvent::MouseMove, QPointF(to), vp->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
        QApplication::sendEvent(vp, &e);
    };
    const auto green = [&](double x, double y) {
        QImage image(vp->size(), QImage::Format_RGB32);
        QPainter painter(&image);
        view()->render(painter, image.size());
        painter.end();
        return image.pixelColor(px(x, y)) == QColor(0, 255, 0);
    };
    // The CAO of 01/1 (box at (30, 22)) sends on terminal 11: its tip is at (32, 15).
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "right button");
        click({1, 1, 11});
        ASSERT_EQ(view()->editor().linkMode(), 2);
        move(px(32, 10));
        QTest::mouseClick(vp, Qt::LeftButton, Qt::NoModifier, px(32, 10));
        ASSERT_EQ(view()->editor().breakPoints().size(), 1u);
        // Diagonally away: the band runs on from the bend, along row 10.
        move(px(45, 4));
        ASSERT_TRUE(green(38.5, 10));
        if (escape) QTest::keyClick(view(), Qt::Key_Escape);
        else QTest::mouseClick(vp, Qt::RightButton, Qt::NoModifier, px(45, 4));
        ASSERT_TRUE(view()->editor().breakPoints().empty());
        ASSERT_EQ(view()->editor().linkMode(), 2);
        // From the tip, the larger way: along row 15 to column 45, not across to the band's old end.
        EXPECT_TRUE(green(38.5, 15));
        EXPECT_FALSE(green(38.5, 12.5));
        EXPECT_FALSE(green(38.5, 10));
        // Once more: the line is dropped.
        if (escape) QTest::keyClick(view(), Qt::Key_Escape);
        else QTest::mouseClick(vp, Qt::RightButton, Qt::NoModifier, px(45, 4));
        EXPECT_EQ(view()->editor().linkMode(), 0);
    }
}

}  // namespace
}  // namespace kravin::shell

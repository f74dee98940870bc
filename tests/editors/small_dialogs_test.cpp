// The card count, version, print, jump label, comment, line format, group and
// device layout dialogs: what they show, accept and refuse.
#include "dialogs/small_dialogs.h"
#include "qt_app.h"
#include "scripted_prompt.h"
#include "system_fixture.h"
#include "text_codec.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QPushButton>
#include <QTest>
#include <QTextCursor>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace kravin::editors {
namespace {

using res::Language;
using test::fixtureMasters;
using test::placeCard;
using test::placeStation;

// Each test gets a fresh prompt log; SetUp runs test::qtApp() before any widget is built.
class SmallDialogs : public ::testing::Test {
protected:
    void SetUp() override { test::qtApp(); }
    test::ScriptedPrompt prompt;
};

TEST_F(SmallDialogs, CardCountRefusesOutsideItsRangeAndKeepsTheDialog)
{
    // This range gives bounds 1..8 and an opening value of 4, as the messages and the edit below
    // show.
    const CardCountRange range = cardCountRange(1, 0, "V8RTU   ", "", 4);
    CardCountDialog d(range, prompt, Language::English);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Number of cards registration"));
    // Shown, the title bar has room for the whole title.
    d.show();
    EXPECT_GE(d.width(), titleBarWidth(d.windowTitle()));
    d.hide();
    EXPECT_EQ(d.edit()->text(), QStringLiteral("4"));
    // What is typed stays as typed: a number outside 1..8 gets the count's message, a text
    // that is no number the standard one; the dialog stays open.
    const struct {
        const char* typed;
        int message;
    } refused[] = {{"9", 7105}, {"170", 7105}, {"-5", 7105}, {"0", 7105}, {"99999999999", 7105}, {"5 5", 61712}, {"", 61712}};
    for (const auto& c : refused) {
        SCOPED_TRACE(c.typed);
        // Select-all and Delete empty the field, so each case is typed into a blank edit.
        d.edit()->selectAll();
        QTest::keyClick(d.edit(), Qt::Key_Delete);
        QTest::keyClicks(d.edit(), QString::fromLatin1(c.typed));
        EXPECT_EQ(d.edit()->text(), QString::fromLatin1(c.typed));
        // The log is cleared so ids() holds only what this accept() raised.
        prompt.clearLog();
        d.accept();
        // Rejected means the dialog was never accepted: it is still open, not cancelled.
        EXPECT_EQ(d.result(), QDialog::Rejected);  // still open
        ASSERT_EQ(prompt.ids(), std::vector<int>{c.message});
        if (c.message == 7105) {
            EXPECT_EQ(prompt.shown[0].args, (model::MessageArgs{std::int64_t{1}, std::int64_t{8}}));
        }
    }
    // The arrows stay in the range.
    d.edit()->setValue(8);
    d.edit()->stepUp();
    EXPECT_EQ(d.edit()->text(), QStringLiteral("8"));
    d.accept();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.count(), 8);

    // This range has the title "Specify virtual card", and a value of 1 is refused with 7104.
    CardCountDialog last(cardCountRange(0, 16, "QV200   ", "", 0), prompt, Language::English);
    EXPECT_EQ(last.windowTitle(), QStringLiteral("Specify virtual card"));
    last.edit()->setValue(1);
    last.accept();
    EXPECT_EQ(prompt.ids().back(), 7104);
}

TEST_F(SmallDialogs, SelectVersionShowsTheUnitAndItsVersions)
{
    const model::CardKindMasters m = fixtureMasters();
    model::SystemConfigTables t;
    // The station shows as lowercase hex, "1a". Card 12 shows as "0b", the hex of 11, one less
    // than the index passed.
    placeStation(t, 0x1A, 1, 1);
    placeCard(t, 0x1A, 12, 11, 1);  // KMQ 2.00
    SelectVersionDialog card(m, t, 0x1A, 12, Language::English);
    EXPECT_EQ(card.stationEdit()->text(), QStringLiteral("1a"));
    EXPECT_EQ(card.cardEdit()->text(), QStringLiteral("0b"));
    EXPECT_EQ(card.functionEdit()->text().trimmed(), QStringLiteral("KMQ"));
    // Two versions are listed with row 1 current; choosing row 0 returns "1.00".
    ASSERT_EQ(card.list()->count(), 2);
    EXPECT_EQ(card.list()->currentRow(), 1);
    card.list()->setCurrentRow(0);
    card.accept();
    EXPECT_EQ(card.version(), "1.00");

    // Card 0 leaves the card and function fields empty and lists versions with "1.10" current.
    SelectVersionDialog station(m, t, 0x1A, 0, Language::English);
    EXPECT_TRUE(station.cardEdit()->text().isEmpty());
    EXPECT_TRUE(station.functionEdit()->text().isEmpty());
    EXPECT_EQ(station.list()->currentItem()->text(), QStringLiteral("1.10"));

    // With -1 for both station and card, every field and the list stay empty.
    SelectVersionDialog none(m, t, -1, -1, Language::English);
    EXPECT_TRUE(none.stationEdit()->text().isEmpty());
    EXPECT_EQ(none.list()->count(), 0);
}

TEST_F(SmallDialogs, PrintScaleChecksTheMagnificationUnlessFitted)
{
    const struct {
        const char* text;
        bool fit;
        bool accepted;
        int scale;
    } cases[] = {
        {"55", false, true, 55}, {"10", false, true, 10},  {"100", false, true, 100}, {"9", false, false, 0},
        {"101", false, false, 0}, {"abc", false, false, 0}, {"", false, false, 0},    {"5a", false, false, 0},
        {"5", true, true, 100},  // fit ignores the edit
    };
    for (const auto& c : cases) {
        prompt.clearLog();
        PrintScaleDialog d(false, prompt, Language::English);
        d.edit()->setText(QString::fromLatin1(c.text));
        // Clicking fit disables both the edit and the spin box.
        if (c.fit) d.fitBox()->click();
        EXPECT_EQ(d.edit()->isEnabled(), !c.fit);
        EXPECT_EQ(d.spin()->isEnabled(), !c.fit);
        d.accept();
        EXPECT_EQ(d.result() == QDialog::Accepted, c.accepted) << c.text;
        if (c.accepted) {
            EXPECT_EQ(d.scale(), c.scale) << c.text;
            EXPECT_EQ(d.fit(), c.fit);
            EXPECT_TRUE(prompt.ids().empty());
        } else {
            EXPECT_EQ(prompt.ids(), std::vector<int>{9701}) << c.text;
        }
    }
}

TEST_F(SmallDialogs, PrintScaleSpinSetsTheMagnification)
{
    // The dialog opens at 100. The spin box writes its value into the edit, has a minimum of 10,
    // and the edit takes at most three characters.
    PrintScaleDialog d(false, prompt, Language::Japanese);
    EXPECT_EQ(d.edit()->text(), QStringLiteral("100"));
    d.spin()->setValue(40);
    EXPECT_EQ(d.edit()->text(), QStringLiteral("40"));
    EXPECT_EQ(d.spin()->minimum(), 10);
    EXPECT_EQ(d.edit()->maxLength(), 3);
    d.accept();
    EXPECT_EQ(d.scale(), 40);
}

TEST_F(SmallDialogs, JumpLabelKeepsSevenBytesWithoutHalfACharacter)
{
    // The label is passed by reference, and accept() writes the CP932 bytes back into it.
    std::string label = "OLD";
    JumpLabelDialog d(label, Language::English);
    EXPECT_EQ(d.edit()->text(), QStringLiteral("OLD"));
    // Three double-byte characters and a letter: 7 bytes would split the fourth.
    d.edit()->setText(QStringLiteral("ABアイウ"));
    d.accept();
    EXPECT_EQ(model::cp932ToQString(label), QStringLiteral("ABアイ"));
    EXPECT_LE(label.size(), kJumpLabelBytes);
    // Typed or pasted, the edit takes no more than the seven bytes OK stores: of a paste,
    // the start that fits.
    d.edit()->clear();
    // AB (2) and アイ (6 in total) fit, ウ would make 8 and is dropped, and C brings the total to 7.
    for (const QString& typed : {QStringLiteral("AB"), QStringLiteral("アイ"), QStringLiteral("ウ"), QStringLiteral("C")})
        d.edit()->insert(typed);
    EXPECT_EQ(d.edit()->text(), QStringLiteral("ABアイC"));
    d.edit()->clear();
    // A paste of 8 bytes keeps アイウ, 6 bytes. The one-byte X inserted at the front still fits,
    // reaching 7.
    d.edit()->insert(QStringLiteral("アイウエ"));
    EXPECT_EQ(d.edit()->text(), QStringLiteral("アイウ"));
    d.edit()->setCursorPosition(0);
    d.edit()->insert(QStringLiteral("X"));
    EXPECT_EQ(d.edit()->text(), QStringLiteral("Xアイウ"));
}

TEST_F(SmallDialogs, CommentNewAndEditedAndDeleted)
{
    // With 0 as the first argument the passed colour is replaced by (250, 244, 40) and Delete is
    // disabled. With 1, below, the text and colour are kept.
    CommentDialog fresh(0, "", QColor(1, 2, 3), prompt, Language::English);
    EXPECT_EQ(fresh.colour(), QColor(250, 244, 40));
    EXPECT_FALSE(fresh.deleteButton()->isEnabled());
    // Escape does not end the dialog wherever the focus is; Enter is a new line.
    fresh.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&fresh));
    fresh.edit()->setFocus();
    QTest::keyClick(fresh.edit(), Qt::Key_A);
    QTest::keyClick(fresh.edit(), Qt::Key_Return);
    QTest::keyClick(fresh.edit(), Qt::Key_B);
    QTest::keyClick(fresh.edit(), Qt::Key_Escape);
    EXPECT_TRUE(fresh.isVisible());
    // Delete is enabled and button 1129 is focused only to check that Escape is ignored from a
    // button as well.
    fresh.deleteButton()->setEnabled(true);
    fresh.findChild<QPushButton*>(QStringLiteral("1129"))->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(fresh.isVisible());
    EXPECT_EQ(fresh.edit()->toPlainText(), QStringLiteral("a\nb"));
    fresh.accept();
    // A line break shown as "\n" is stored as "\r\n".
    EXPECT_EQ(fresh.text(), "a\r\nb");
    EXPECT_FALSE(fresh.deleted());

    CommentDialog existing(1, "note", QColor(10, 20, 30), prompt, Language::English);
    EXPECT_EQ(existing.edit()->toPlainText(), QStringLiteral("note"));
    EXPECT_EQ(existing.colour(), QColor(10, 20, 30));
    // Delete ends the dialog as accepted and sets deleted() instead of a text.
    existing.deleteButton()->click();
    EXPECT_EQ(existing.result(), QDialog::Accepted);
    EXPECT_TRUE(existing.deleted());
}

TEST_F(SmallDialogs, CommentTextFitsTheLayerField)
{
    CommentDialog d(1, "", QColor(0, 0, 0), prompt, Language::English);
    // The text is set directly, so the cut happens on accept: 127 two-byte characters, 254 bytes.
    d.edit()->setPlainText(QString(200, QChar(0x3042)));  // 400 bytes in CP932
    d.accept();
    EXPECT_EQ(d.text().size(), 254u);  // 255 would split a character
}

// The comment edit takes no more than the layer's field holds (255 bytes, 100 lines), typed
// or pasted, so OK stores exactly what the dialog shows and nothing is cut without a word.
TEST_F(SmallDialogs, CommentEditTakesNoMoreThanItsFieldHolds)
{
    // 255 one-byte letters fill the field exactly.
    QString letters;
    for (int i = 0; i < 255; ++i) letters += QChar('A' + i % 26);
    const QString kanji(127, QChar(0x6F22));  // 254 bytes
    const QString hundredLines(99, QLatin1Char('\n'));  // 100 empty lines, 198 bytes
    struct Case {
        const char* name;
        QString before;
        std::function<void(QPlainTextEdit&)> hand;
        QString shown;
    };
    // Letters as key presses, a line break as Return, a kanji as an input method commits it.
    const auto type = [](const QString& keys) {
        return [keys](QPlainTextEdit& e) {
            for (const QChar ch : keys) {
                if (ch == QLatin1Char('\n')) {
                    QTest::keyClick(&e, Qt::Key_Return);
                } else if (ch.unicode() < 0x80) {
                    QTest::keyClicks(&e, QString(ch));
                } else {
                    // Non-ASCII characters arrive as a committed input-method string, a path
                    // separate from key events.
                    QInputMethodEvent commit;
                    commit.setCommitString(QString(ch));
                    QApplication::sendEvent(&e, &commit);
                }
            }
        };
    };
    // Each case gives the starting text, the action, and the expected text. With "ab" plus a
    // 255-letter paste there is room for 253 letters, placed between a and b.
    const std::vector<Case> cases = {
        {"letters typed past a full field", letters, type(QStringLiteral("XYZ")), letters},
        {"a letter fits beside 127 kanji, a kanji does not", kanji, type(QStringLiteral("A\u6F22B")),
         kanji + QStringLiteral("A")},
        {"a 101st line", hundredLines,
         [](QPlainTextEdit& e) { QTest::keyClick(&e, Qt::Key_Return); }, hundredLines},
        {"a paste keeps the start that fits", QStringLiteral("ab"),
         [&letters](QPlainTextEdit& e) {
             QTextCursor c = e.textCursor();
             c.setPosition(1);
             e.setTextCursor(c);
             e.insertPlainText(letters);
         },
         QStringLiteral("a") + letters.left(253) + QStringLiteral("b")},
        {"a line break counts two bytes", letters.left(254), type(QStringLiteral("\n")), letters.left(254)},
        {"a paste at the start keeps the text after it", QStringLiteral("0123456789"),
         [](QPlainTextEdit& e) {
             e.moveCursor(QTextCursor::Start);
             e.insertPlainText(QString(250, QLatin1Char('z')));
         },
         QString(245, QLatin1Char('z')) + QStringLiteral("0123456789")},
        {"a paste over a selection", QStringLiteral("0123456789"),
         [](QPlainTextEdit& e) {
             QTextCursor c = e.textCursor();
             c.setPosition(2);
             c.setPosition(4, QTextCursor::KeepAnchor);
             e.setTextCursor(c);
             e.insertPlainText(QString(300, QLatin1Char('z')));
         },
         QStringLiteral("01") + QString(247, QLatin1Char('z')) + QStringLiteral("456789")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CommentDialog d(1, model::qstringToCp932(c.before), QColor(0, 0, 0), prompt, Language::English);
        d.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
        d.edit()->setFocus();
        // The cursor is moved to the end so typed keys append to the starting text.
        d.edit()->moveCursor(QTextCursor::End);
        c.hand(*d.edit());
        EXPECT_EQ(d.edit()->toPlainText(), c.shown);
        d.accept();
        QString stored = c.shown;
        // What is stored equals the shown text with each line break as CRLF in CP932, so nothing
        // is cut on accept.
        stored.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
        EXPECT_EQ(d.text(), model::qstringToCp932(stored));
    }
    // None of the cases raises a message; excess input is dropped silently.
    EXPECT_TRUE(prompt.ids().empty()) << ::testing::PrintToString(prompt.ids());
}

TEST_F(SmallDialogs, LineFormatGivesTheChosenIndexes)
{
    // Index 1 shows "Dot" and thickness index 2 shows "3". The getters return indexes, not texts,
    // and the colour is returned as passed.
    LineFormatDialog d(QColor(0, 0, 255), 1, 2, Language::English);
    EXPECT_EQ(d.typeBox()->currentText(), QStringLiteral("Dot"));
    EXPECT_EQ(d.thicknessBox()->currentText(), QStringLiteral("3"));
    d.thicknessBox()->setCurrentIndex(0);
    d.accept();
    EXPECT_EQ(d.lineType(), 1);
    EXPECT_EQ(d.thickness(), 0);
    EXPECT_EQ(d.colour(), QColor(0, 0, 255));
}

TEST_F(SmallDialogs, CheckUploadVersionAsksForcedExecuteOrCancel)
{
    // The OK button is labelled "Forced Execute", and clicking it accepts the dialog.
    UploadVersionCheckDialog d(Language::English);
    EXPECT_EQ(d.objectName(), QStringLiteral("IDD_163"));
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Check Upload Version "));
    const auto labels = d.findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels[0]->text(),
              QStringLiteral("This ROM version is not supported. \nDo you want to upload the latest version?"));
    EXPECT_EQ(d.findChild<QPushButton*>("IDOK")->text(), QStringLiteral("Forced Execute"));
    EXPECT_EQ(d.findChild<QPushButton*>("IDCANCEL")->text(), QStringLiteral("Cancel"));
    d.findChild<QPushButton*>("IDOK")->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
}

TEST_F(SmallDialogs, EveryDialogIsAsWideAsItsTitleInBothLanguages)
{
    FitDialogsToTitles();
    const model::CardKindMasters masters = fixtureMasters();
    model::SystemConfigTables tables;
    placeCard(tables, 0, 1, 11);
    for (const Language l : {Language::English, Language::Japanese}) {
        std::string label = "J1";
        std::vector<std::unique_ptr<QDialog>> dialogs;
        dialogs.emplace_back(new ComErrorDialog(QStringLiteral("detail"), l));
        dialogs.emplace_back(new ItemMissingDialog(3, 7, l));
        dialogs.emplace_back(new UploadVersionCheckDialog(l));
        // All three count modes are built, each with its own title to fit.
        for (int mode : {0, 1, 2}) dialogs.emplace_back(new CardCountDialog(cardCountRange(mode, 3, "", "", 4), prompt, l));
        dialogs.emplace_back(new SelectVersionDialog(masters, tables, 0, 1, l));
        dialogs.emplace_back(new PrintScaleDialog(false, prompt, l));
        dialogs.emplace_back(new JumpLabelDialog(label, l));
        dialogs.emplace_back(new LineFormatDialog(QColor(0, 0, 0), 0, 0, l));
        for (auto& d : dialogs) {
            d->show();
            QCoreApplication::processEvents();
            EXPECT_GE(d->width(), titleBarWidth(d->windowTitle())) << d->windowTitle().toStdString();
            d->hide();
        }
    }
}

TEST(SmallDialogLogic, SelectGroupDefaultsToAFreeGroupOfTheRange)
{
    // Groups 11 to 26 offer both codes and every other group only "00SYS", so each code has a
    // 16-group range.
    const auto codes = [](int g) {
        return g >= 11 && g <= 26 ? std::vector<std::string>{"31CDI", "32CDO"} : std::vector<std::string>{"00SYS"};
    };
    const auto used = [](int g) { return g == 11 || g == 12; };
    // Groups 11 and 12 are used, so the first free one, 13, is preselected.
    const GroupChoice c = buildGroupChoice("32CDO", codes, used);
    ASSERT_EQ(c.groups.size(), 16u);
    EXPECT_EQ(c.groups[static_cast<std::size_t>(c.selected)], "13");
    // With every group used, the selection falls on 26, the range's last group. A code found in no
    // group gives no groups.
    const GroupChoice full = buildGroupChoice("31CDI", codes, [](int) { return true; });
    EXPECT_EQ(full.groups[static_cast<std::size_t>(full.selected)], "26");
    EXPECT_TRUE(buildGroupChoice("99XXX", codes, used).groups.empty());
}

TEST(SmallDialogLogic, DeviceLayoutPreselectsTheFirstFreeSlot)
{
    const model::CardKindMasters m = fixtureMasters();
    // Station 0's card 0 is in use: card "1" (entry 2 after "Y-Bus" and "0").
    const DeviceLayoutChoice c =
        buildDeviceLayout(m.card, " kmq ", "2.0", [](int s, int card) { return s == 0 && card == 0; });
    EXPECT_EQ(c.stationLine, 0);
    EXPECT_EQ(c.cards[static_cast<std::size_t>(c.cardLine)], "1");
    EXPECT_EQ(c.cards.front(), "Y-Bus");
    // Stations run up to hex "3F", and the card list starts with "Y-Bus".
    EXPECT_EQ(c.stations.back(), "3F");
    ASSERT_EQ(c.versions.size(), 2u);
    EXPECT_EQ(c.versionLine, 1);
    int station = -1, card = -1;
    // Both fields are read as hex. "3F" gives station 63, and card "A" gives 11 because card
    // entries are stored one higher: "0" gives 1 and "Y-Bus" gives 0.
    readDeviceLayout("3F", "A", &station, &card);
    EXPECT_EQ(station, 63);
    EXPECT_EQ(card, 11);
    readDeviceLayout("00", "Y-Bus", &station, &card);
    EXPECT_EQ(card, 0);  // the station unit itself
    readDeviceLayout("00", "0", &station, &card);
    EXPECT_EQ(card, 1);
}

}  // namespace
}  // namespace kravin::editors

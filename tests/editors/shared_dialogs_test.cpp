/*
 * Tests drive the shared editor dialogs directly through their widgets under a Qt application:
 * model and list selection, parameter, unit ID, step number, step timer, comment, key help, busy
 * box and colour swatch. They check what each dialog shows on opening, what it accepts, and which
 * prompt messages it raises when it refuses. A ScriptedPrompt logs every message a dialog shows,
 * so tests assert on its ids and arguments rather than on a message box. A DialogExchange carries
 * values into and out of the dialogs. Keyboard tests first show the dialog and wait until it is
 * active, so focus and key events reach the intended widget.
 */
#include "dialogs/busy_dialog.h"
#include "dialogs/shared_dialogs.h"
#include "qt_app.h"
#include "scripted_prompt.h"
#include "system_fixture.h"
#include "text_codec.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace kravin::editors {
namespace {

using res::Language;
using test::fixtureMasters;
using test::kindName;
using test::placeCard;

// Each test gets a fresh prompt log and exchange. SetUp runs test::qtApp() before the test body
// builds any widget.
class SharedDialogs : public ::testing::Test {
protected:
    void SetUp() override { test::qtApp(); }
    // Records each message a dialog raises; tests read shown[i].id and shown[i].args, and clear it
    // with clearLog() where needed.
    test::ScriptedPrompt prompt;
    // Dialogs read their opening values from this exchange (paramValue, paramKind, stepNoValue)
    // and write results back into it (targetStation, targetCard, unitIdBuffer).
    DialogExchange ex;
};

TEST_F(SharedDialogs, ModelSelectionListsAndFollowsTheModelLine)
{
    const model::CardKindMasters masters = fixtureMasters();
    model::SystemConfigTables tables;
    // The dialog opens on this card's model and preselects version row 1, as the checks below
    // confirm.
    placeCard(tables, 2, 5, 11, 1);  // KMQ 2.00, after the hidden TQRQ$ and TQRC$
    ModelSelectDialog d(masters, tables, 2, 5, Language::English);
    EXPECT_EQ(d.dialogId(), 138);
    // Eleven model rows are listed, and the current row follows the card placed above.
    EXPECT_EQ(d.modelList()->count(), 11);
    EXPECT_EQ(d.modelList()->currentItem()->text(), QString::fromLatin1(kindName("KMQ").c_str()));
    EXPECT_EQ(d.versionList()->currentRow(), 1);
    // model() and version() are read only after accept(), which copies the current list rows into
    // them.
    d.accept();
    EXPECT_EQ(d.model(), kindName("KMQ"));
    EXPECT_EQ(d.version(), "2.00");

    // Picking another model lists its versions and selects the first.
    ModelSelectDialog other(masters, tables, 2, 5, Language::English);
    // Changing the model row refills the version list and moves its selection to row 0.
    other.modelList()->setCurrentRow(0);  // QV200W
    EXPECT_EQ(other.versionList()->count(), 1);
    EXPECT_EQ(other.versionList()->currentRow(), 0);
    other.accept();
    EXPECT_EQ(other.model(), kindName("QV200W"));
    EXPECT_EQ(other.version(), "1.00");
}

TEST_F(SharedDialogs, ModelVersionDialogRecordsTheTargetAndListsNothing)
{
    // This constructor only records the target and leaves the model list empty. Card 3 is stored
    // as targetCard 4, one higher than passed.
    ModelSelectDialog d(9, 3, ex, Language::Japanese);
    EXPECT_EQ(d.dialogId(), 178);
    EXPECT_EQ(ex.targetStation, 9);
    EXPECT_EQ(ex.targetCard, 4);
    EXPECT_EQ(d.modelList()->count(), 0);
    d.accept();
    EXPECT_EQ(d.model(), "");
    EXPECT_EQ(d.result(), QDialog::Accepted);
}

TEST_F(SharedDialogs, ListSelections)
{
    // CardType ignores the empty line list and fills its own 17 rows; row 2 is "C1" and the last
    // is "U1".
    ListSelectDialog types(ListSelectDialog::Kind::CardType, {}, 5, Language::English);
    EXPECT_EQ(types.dialogId(), 148);
    ASSERT_EQ(types.list()->count(), 17);
    EXPECT_EQ(types.list()->item(16)->text(), "U1");
    EXPECT_EQ(types.list()->currentRow(), 0);
    types.list()->setCurrentRow(2);
    types.accept();
    EXPECT_EQ(types.line(), "C1");

    // cardNames() turns three names with 14 as its second argument into two rows.
    ListSelectDialog names(ListSelectDialog::Kind::CardName,
                           ListSelectDialog::cardNames({"NAME0001", "NAME0002", "NAME0003"}, 14), 0,
                           Language::English);
    EXPECT_EQ(names.list()->count(), 2);
    // index() stays -1 until accept() copies the current row, which here is the preselected row 0.
    EXPECT_EQ(names.index(), -1);
    names.accept();
    EXPECT_EQ(names.index(), 0);

    ListSelectDialog functions(ListSelectDialog::Kind::Function, {"PID(01)  PID", "ADD(03)  Adder"}, 1,
                               Language::English);
    EXPECT_EQ(functions.list()->currentRow(), 1);
    // A preselected index of 7 in a one-line list falls back to row 0 instead of leaving nothing
    // selected.
    ListSelectDialog bad(ListSelectDialog::Kind::Function, {"PID(01)  PID"}, 7, Language::English);
    EXPECT_EQ(bad.list()->currentRow(), 0);
    // With no rows, accept() leaves index -1 and an empty line.
    ListSelectDialog empty(ListSelectDialog::Kind::Function, {}, 0, Language::English);
    empty.accept();
    EXPECT_EQ(empty.index(), -1);
    EXPECT_EQ(empty.line(), "");
}

TEST_F(SharedDialogs, EnterParameterShowsKindAndChecksJumpDestinations)
{
    // paramValue 12345 is shown as its last four digits, "2345". paramKind 7 switches the label to
    // a jump destination and disables Browse.
    ex.paramValue = 12345;
    ex.paramKind = 7;
    ParamInputDialog d(ex, prompt, Language::English);
    EXPECT_EQ(d.edit()->text(), "2345");
    EXPECT_EQ(d.label()->text(), "Input jump destination");
    EXPECT_FALSE(d.browseButton()->isEnabled());
    // 8120 is refused with message 8116 and the dialog stays open; 8105 is then accepted and
    // returned as typed.
    d.edit()->setText("8120");
    d.accept();
    EXPECT_NE(d.result(), QDialog::Accepted);
    ASSERT_EQ(prompt.shown.size(), 1u);
    EXPECT_EQ(prompt.shown[0].id, 8116);
    d.edit()->setText("8105");
    d.accept();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.text(), "8105");
}

TEST_F(SharedDialogs, LargeValuesAreNotSelectedOnFocus)
{
    struct Case {
        int paramValue;
        bool selected;
    };
    // 12345 opens without its text selected, while 512 is selected when the edit gains focus.
    for (const Case c : {Case{12345, false}, Case{512, true}}) {
        ex.paramValue = c.paramValue;
        ex.paramKind = 0;
        ParamInputDialog d(ex, prompt, Language::English);
        d.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
        // Focus goes elsewhere first, so the next setFocus is a real tab-in that may select the
        // text.
        d.browseButton()->setFocus();
        d.edit()->setFocus(Qt::TabFocusReason);  // tabbing in selects the whole text
        QCoreApplication::processEvents();
        EXPECT_EQ(d.edit()->hasSelectedText(), c.selected) << c.paramValue;
    }
}

// As the operand dialogs open, what is typed replaces the operand they show;
// a digit typed on the element is followed by the next ones.
TEST_F(SharedDialogs, TypingReplacesTheOperandShownOnOpening)
{
    struct Case {
        bool step;  // Enter Step Number, else Enter Parameter
        int value;
        const char* typed;
        const char* text;
    };
    // Each case lists the final text after typing. 105 with "3" ends as "53" and 10003 with "001"
    // ends as "3001", so the result is not simply the typed keys.
    for (const Case c : {Case{true, 1, "05", "05"}, Case{true, 105, "3", "53"}, Case{false, 3001, "3002", "3002"},
                         Case{false, 10003, "001", "3001"}}) {
        SCOPED_TRACE(c.value);
        ex.stepNoValue = c.value;
        ex.paramValue = c.value;
        ex.paramKind = 0;
        // Both dialog types are owned through their QDialog base, and their edit is taken before
        // ownership passes to the pointer.
        std::unique_ptr<QDialog> d;
        QLineEdit* edit = nullptr;
        if (c.step) {
            auto* s = new StepNoInputDialog(ex, prompt, Language::English);
            edit = s->edit();
            d.reset(s);
        } else {
            auto* p = new ParamInputDialog(ex, prompt, Language::English);
            edit = p->edit();
            d.reset(p);
        }
        d->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(d.get()));
        QCoreApplication::processEvents();
        // The edit must hold focus as the dialog opens, or keyClicks would test a widget the user
        // would not be typing into.
        ASSERT_EQ(QApplication::focusWidget(), edit);
        QTest::keyClicks(edit, QString::fromLatin1(c.typed));
        EXPECT_EQ(edit->text().toStdString(), c.text);
    }
}

TEST_F(SharedDialogs, EnterStepTimerOpensWithItsSecondsSelected)
{
    // T, then 100 and Enter: the seconds typed replace those shown; the timer kind stays.
    for (const int cell : {-2, 141025}) {
        SCOPED_TRACE(cell);
        // Cell -2 gives timer kind 0 and 141025 gives kind 1. In both cases the seconds box gets
        // the focus, so typed digits replace the shown seconds.
        StepTimerDialog d(cell, prompt, Language::English);
        d.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
        QCoreApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), d.secondsBox());
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("100"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_EQ(d.result(), QDialog::Accepted);
        EXPECT_EQ(d.seconds(), 100);
        EXPECT_EQ(d.timerKind(), cell < 0 ? 0 : 1);
    }
}

// Typed as a hand types it: 1000 stays 1000 in the field, and Enter tells the
// range (0 to 999) and keeps the dialog open; 999 is taken. The arrows stay in the range.
TEST_F(SharedDialogs, EnterStepTimerRefusesSecondsOutsideItsRange)
{
    // Opens on the same cell -2 as above, so the seconds box is focused and holds the typed text.
    StepTimerDialog d(-2, prompt, Language::English);
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    QCoreApplication::processEvents();
    QWidget* field = QApplication::focusWidget();
    ASSERT_EQ(field, d.secondsBox());
    // The typed "1000" stays in the box. Return raises 61714 with the range 0..999 as its
    // arguments and keeps the dialog open.
    QTest::keyClicks(field, QStringLiteral("1000"));
    EXPECT_EQ(d.secondsBox()->text(), "1000");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(d.isVisible());
    EXPECT_NE(d.result(), QDialog::Accepted);
    ASSERT_EQ(prompt.shown.size(), 1u);
    EXPECT_EQ(prompt.shown[0].id, 61714);
    EXPECT_EQ(prompt.shown[0].args, (res::MessageArgs{std::int64_t{0}, std::int64_t{999}}));
    EXPECT_EQ(res::message(61714, Language::English, prompt.shown[0].args), "Please enter an integer between 0 and 999.");
    EXPECT_EQ(d.secondsBox()->text(), "1000");  // kept as typed, selected to be typed over
    // After the refusal the text is selected, so typing "999" replaces "1000" rather than
    // appending to it.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("999"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.seconds(), 999);
    // The accepted 999 raises no second message.
    EXPECT_EQ(prompt.shown.size(), 1u);

    // Stepping 5 up stops at the high end, 999, and stepping down from 0 stays at 0; only typed
    // values can leave the range.
    StepTimerDialog arrows(140998, prompt, Language::English);
    arrows.secondsBox()->stepBy(5);
    EXPECT_EQ(arrows.secondsBox()->text(), "999");
    arrows.secondsBox()->setValue(0);
    arrows.secondsBox()->stepBy(-1);
    EXPECT_EQ(arrows.secondsBox()->text(), "0");
}

TEST_F(SharedDialogs, SelectCardNamePlacesFixAndCancelAtTheLeftOfItsFoot)
{
    for (const Language l : {Language::English, Language::Japanese}) {
        // For CardName the IDOK and IDCANCEL buttons are 100 by 30 at x 10 and 120, 35 pixels
        // above the dialog's bottom edge, in both languages.
        ListSelectDialog d(ListSelectDialog::Kind::CardName, {"TQNH2   ", "TQGV2   "}, 0, l);
        d.show();
        QCoreApplication::processEvents();
        auto* fix = d.findChild<QPushButton*>("IDOK");
        auto* cancel = d.findChild<QPushButton*>("IDCANCEL");
        ASSERT_TRUE(fix && cancel);
        EXPECT_EQ(fix->geometry(), QRect(10, d.height() - 35, 100, 30));
        EXPECT_EQ(cancel->geometry(), QRect(120, d.height() - 35, 100, 30));
        // The other lists keep their buttons at the right.
        ListSelectDialog types(ListSelectDialog::Kind::CardType, {}, 0, l);
        types.show();
        QCoreApplication::processEvents();
        // The CardType list's button named 1066 ends within 20 pixels of the dialog's right edge.
        EXPECT_GT(types.findChild<QPushButton*>("1066")->geometry().right(), types.width() - 20);
    }
}

TEST_F(SharedDialogs, EveryDialogIsAsWideAsItsTitleInBothLanguages)
{
    // Called twice to check that a repeated call installs nothing more.
    FitDialogsToTitles();
    FitDialogsToTitles();  // installed once
    const model::CardKindMasters masters = fixtureMasters();
    model::SystemConfigTables tables;
    placeCard(tables, 0, 1, 11);
    for (const Language l : {Language::English, Language::Japanese}) {
        std::vector<std::unique_ptr<QDialog>> dialogs;
        dialogs.emplace_back(new ModelSelectDialog(masters, tables, 0, 1, l));
        // The exchange constructor's dialog is checked too, even though its list is empty.
        dialogs.emplace_back(new ModelSelectDialog(0, 0, ex, l));
        for (auto kind : {ListSelectDialog::Kind::CardName, ListSelectDialog::Kind::CardType,
                          ListSelectDialog::Kind::Function})
            dialogs.emplace_back(new ListSelectDialog(kind, {}, 0, l));
        dialogs.emplace_back(new ParamInputDialog(ex, prompt, l));
        dialogs.emplace_back(new IdInputDialog(ex, prompt, l));
        dialogs.emplace_back(new StepNoInputDialog(ex, prompt, l));
        dialogs.emplace_back(new StepTimerDialog(0, prompt, l));
        dialogs.emplace_back(new EnterCommentDialog("", prompt, l));
        dialogs.emplace_back(new LadderKeyHelpDialog(l));
        for (auto& d : dialogs) {
            d->show();
            QCoreApplication::processEvents();
            // Both the current and the minimum width must cover the title-bar width; the object
            // name identifies the dialog that fails.
            EXPECT_GE(d->width(), titleBarWidth(d->windowTitle())) << d->objectName().toStdString();
            EXPECT_GE(d->minimumWidth(), titleBarWidth(d->windowTitle())) << d->objectName().toStdString();
            d->hide();
        }
    }
}

TEST_F(SharedDialogs, ReturnAfterBrowseConfirmsTheEnterParameterDialog)
{
    ex.paramValue = 512;
    ex.paramKind = 0;
    int browsed = 0;
    // The browse callback receives group and item by reference, returns them changed, and returns
    // true.
    ParamInputDialog d(ex, prompt, Language::English, [&](int& group, int& item) {
        ++browsed;
        group = 12;
        item = 3;
        return true;
    });
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    QTest::mouseClick(d.browseButton(), Qt::LeftButton);
    ASSERT_EQ(browsed, 1);
    // The focus stays where the click left it; Return is OK, not a second Browse.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(browsed, 1);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    // Group 12 and item 3 are written back as two digits each: "1203".
    EXPECT_EQ(d.text(), "1203");
}

TEST_F(SharedDialogs, EnterParameterRefusesSignsAndBrowsesContacts)
{
    ex.paramValue = 512;
    ex.paramKind = 0;
    int seenGroup = -1, seenItem = -1;
    // The callback is handed the current value split into two-digit parts: "0512" gives group 5
    // and item 12.
    ParamInputDialog d(ex, prompt, Language::English, [&](int& group, int& item) {
        seenGroup = group;
        seenItem = item;
        group = 12;
        item = 3;
        return true;
    });
    EXPECT_EQ(d.edit()->text(), "0512");
    EXPECT_EQ(d.label()->text(), "N.O. Contact input");
    d.browseButton()->click();
    EXPECT_EQ(seenGroup, 5);
    EXPECT_EQ(seenItem, 12);
    EXPECT_EQ(d.edit()->text(), "1203");
    // A minus sign is refused with message 9402, while 9999 is accepted.
    d.edit()->setText("-12");
    d.accept();
    EXPECT_NE(d.result(), QDialog::Accepted);
    EXPECT_EQ(prompt.shown.at(0).id, 9402);
    d.edit()->setText("9999");
    d.accept();
    EXPECT_EQ(d.result(), QDialog::Accepted);
}

TEST_F(SharedDialogs, IdInputStepNumberTimerAndComment)
{
    // The edit stops at four characters: the fifth key and the tail of a paste are dropped.
    IdInputDialog id(ex, prompt, Language::English);
    // The field takes four characters, typed or pasted.
    QTest::keyClicks(id.edit(), "AB123");
    EXPECT_EQ(id.edit()->text(), "AB12");
    id.edit()->clear();
    id.edit()->insert("XY3456");
    EXPECT_EQ(id.edit()->text(), "XY34");
    // "123" is refused with message 9400; "AB12" is accepted and copied as a NUL-terminated string
    // into ex.unitIdBuffer.
    id.edit()->setText("123");
    id.accept();
    EXPECT_NE(id.result(), QDialog::Accepted);
    EXPECT_EQ(prompt.shown.at(0).id, 9400);
    id.edit()->setText("AB12");
    id.accept();
    EXPECT_EQ(id.result(), QDialog::Accepted);
    EXPECT_STREQ(ex.unitIdBuffer.data(), "AB12");

    // Step value 107 opens as "7". "20" is refused with 8226, and "07" is accepted and returned as
    // typed.
    ex.stepNoValue = 107;
    StepNoInputDialog step(ex, prompt, Language::English);
    EXPECT_EQ(step.edit()->text(), "7");
    step.edit()->setText("20");
    step.accept();
    EXPECT_NE(step.result(), QDialog::Accepted);
    EXPECT_EQ(prompt.shown.at(1).id, 8226);
    step.edit()->setText("07");
    step.accept();
    EXPECT_EQ(step.text(), "07");

    // Cell 141025 opens with 25 seconds, a high end of 999, and radio 1006 checked.
    StepTimerDialog timer(141025, prompt, Language::English);
    EXPECT_EQ(timer.secondsBox()->text(), "25");
    EXPECT_EQ(timer.secondsBox()->high(), 999);
    EXPECT_TRUE(timer.findChild<QRadioButton*>("1006")->isChecked());
    // After 1200 is refused with 61714, seconds() still reports 25. Accepting 999 with radio 1005
    // checked gives timer kind 0.
    timer.secondsBox()->setValue(1200);  // refused by the range validation, not cut to the range
    timer.findChild<QRadioButton*>("1005")->setChecked(true);
    timer.accept();
    EXPECT_NE(timer.result(), QDialog::Accepted);
    EXPECT_EQ(prompt.shown.at(2).id, 61714);
    EXPECT_EQ(timer.seconds(), 25);
    timer.secondsBox()->setValue(999);
    timer.accept();
    EXPECT_EQ(timer.seconds(), 999);
    EXPECT_EQ(timer.timerKind(), 0);

    // Thirty x's set directly are cut to 20 bytes on accept, with no message, so the prompt log
    // stays at three.
    EnterCommentDialog comment("old comment", prompt, Language::English);
    EXPECT_EQ(comment.edit()->text(), "old comment");
    comment.edit()->setText(QString(30, QChar('x')));
    comment.accept();
    EXPECT_EQ(comment.comment().size(), 20u);
    EXPECT_EQ(prompt.shown.size(), 3u);
    // Typed or pasted, the edit takes no more than the 20 bytes OK stores: ten kanji, not eleven.
    comment.edit()->clear();
    // Nine kanji take 18 bytes, so only the first of the pasted pair fits and the last single
    // insert is dropped: ten kanji, 20 bytes.
    comment.edit()->insert(QString(9, QChar(0x6F22)));
    comment.edit()->insert(QStringLiteral("\u6F22\u6F22"));
    comment.edit()->insert(QStringLiteral("\u6F22"));
    EXPECT_EQ(comment.edit()->text(), QString(10, QChar(0x6F22)));
    comment.edit()->clear();
    // "AB" uses 2 bytes, leaving room for nine two-byte kanji out of the eleven pasted.
    comment.edit()->insert(QStringLiteral("AB"));
    comment.edit()->insert(QString(11, QChar(0x6F22)));
    EXPECT_EQ(comment.edit()->text(), QStringLiteral("AB") + QString(9, QChar(0x6F22)));
    comment.edit()->clear();
    // Eleven kanji pasted at once are cut to ten, and comment() returns them as 20 CP932 bytes.
    comment.edit()->insert(QString(11, QChar(0x6F22)));
    comment.accept();
    EXPECT_EQ(model::cp932ToQString(comment.comment()), QString(10, QChar(0x6F22)));
}

TEST_F(SharedDialogs, BusyBoxKeyHelpAndSwatch)
{
    // step() counts up to 33 and stays there on later calls.
    BusyDialog busy(nullptr, Language::English);
    for (int i = 0; i < 33; ++i) busy.step();
    EXPECT_EQ(busy.value(), 33);
    busy.step();
    EXPECT_EQ(busy.value(), 33);

    // Key help is modeless and built from at least 40 labels.
    LadderKeyHelpDialog help(Language::Japanese);
    EXPECT_FALSE(help.isModal());
    EXPECT_GE(help.findChildren<QLabel*>().size(), 40);

    // The swatch starts white, and after setColour it paints its whole area: both corner pixels of
    // the 20 by 10 grab match.
    ColorSwatch swatch;
    swatch.resize(20, 10);
    EXPECT_EQ(swatch.colour(), QColor(255, 255, 255));
    swatch.setColour(QColor(10, 20, 30));
    const QImage img = swatch.grab().toImage();
    EXPECT_EQ(img.pixelColor(0, 0), QColor(10, 20, 30));
    EXPECT_EQ(img.pixelColor(19, 9), QColor(10, 20, 30));
}

}  // namespace
}  // namespace kravin::editors

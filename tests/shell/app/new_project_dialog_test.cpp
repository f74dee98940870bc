/*
 * Drives the new-project dialog, the Qt prompt and the theme directly, without the main frame. The
 * dialog tests give it a ScriptedPrompt, which records the message ids shown and answers file
 * choices from a script. They also give it a ProjectDialogData that the dialog reads on
 * construction and fills with name, comment and location after a successful accept(), but not
 * after a refused accept() or a reject(). QtPrompt tests open real message boxes and close them
 * from a zero-delay timer that fires inside the box's own event loop. Theme tests pin drawing
 * values.
 */
#include "new_project_dialog.h"
#include "qt_prompt.h"
#include "scripted_prompt.h"
#include "shared_dialogs.h"
#include "shell_fixture.h"
#include "text_codec.h"
#include "theme.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QMessageBox>
#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>

namespace kravin::shell {
namespace {

class NewProjectDialogTest : public ::testing::Test {
protected:
    void SetUp() override { test::qtApp(); }
    test::ScriptedPrompt prompt;
    model::ProjectDialogData data;
};

TEST_F(NewProjectDialogTest, EmptyNameOrLocationKeepsTheDialogOpen)
{
    struct Row {
        const char* name;
        const char* location;
    };
    for (const Row& r : {Row{"", "/tmp/a.KRA"}, Row{"Plant", ""}, Row{"", ""}}) {
        // The prompt is shared by all rows, so its log is cleared to make ids() show only this
        // row's messages.
        prompt.clearLog();
        model::ProjectDialogData d;
        d.name = "old";
        NewProjectDialog dialog(d, prompt, res::Language::English);
        // Shown so that isVisible() below can tell a dialog kept open from one that accept()
        // closed.
        dialog.show();
        dialog.nameEdit()->setText(QString::fromUtf8(r.name));
        dialog.locationEdit()->setText(QString::fromUtf8(r.location));
        dialog.accept();
        // One message, id 7014, whichever field is empty; both empty still gives it just once.
        EXPECT_EQ(prompt.ids(), std::vector<int>{7014});
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        // A refused accept() writes nothing back into the data.
        EXPECT_EQ(d.name, "old");  // nothing taken
    }
}

TEST_F(NewProjectDialogTest, OkReturnsCp932NameAndCommentAndTheLocation)
{
    // The data holds the name in CP932; the edit shows it decoded, and accept() encodes the edit's
    // text back to CP932.
    data.name = model::utf8ToCp932("旧名");
    NewProjectDialog dialog(data, prompt, res::Language::English);
    EXPECT_EQ(dialog.nameEdit()->text(), QString::fromUtf8("旧名"));
    EXPECT_EQ(dialog.windowTitle(), "Create a New Project File");
    EXPECT_TRUE(dialog.locationEdit()->isEnabled());
    dialog.nameEdit()->setText(QString::fromUtf8("ポンプ制御"));
    dialog.commentEdit()->setText(QStringLiteral("line 2"));
    dialog.locationEdit()->setText(QStringLiteral("/data/pump.KRA"));
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(data.name, model::utf8ToCp932("ポンプ制御"));
    // The comment is ASCII, so its CP932 bytes equal the typed text.
    EXPECT_EQ(data.comment, "line 2");
    EXPECT_EQ(data.location, "/data/pump.KRA");
    EXPECT_TRUE(prompt.ids().empty());
}

TEST_F(NewProjectDialogTest, PropertiesModeLocksTheLocation)
{
    data.propertiesMode = true;
    data.location = "/data/pump.KRA";
    NewProjectDialog dialog(data, prompt, res::Language::English);
    EXPECT_EQ(dialog.windowTitle(), "Project file properties");
    // In properties mode the location comes from the data, and neither the edit nor the browse
    // button can change it, yet the empty-name check below still applies.
    EXPECT_FALSE(dialog.locationEdit()->isEnabled());
    EXPECT_FALSE(dialog.browseButton()->isEnabled());
    dialog.nameEdit()->clear();
    dialog.accept();
    EXPECT_EQ(prompt.ids(), std::vector<int>{7014});
}

TEST_F(NewProjectDialogTest, BrowseSetsLocationAndFileTitleEvenWhenCancelled)
{
    NewProjectDialog dialog(data, prompt, res::Language::English);
    // The next file dialog answers with this path; fileChoices records the options each call
    // passed.
    prompt.file(std::string("/work/plans/line3.KRA"));
    dialog.browse();
    ASSERT_EQ(prompt.fileChoices.size(), 1u);
    EXPECT_EQ(prompt.fileChoices[0].defaultName, "Untitled.KRA");
    EXPECT_EQ(prompt.fileChoices[0].defaultExtension, "KRA");
    EXPECT_TRUE(prompt.fileChoices[0].newFile);
    EXPECT_EQ(dialog.locationEdit()->text(), "/work/plans/line3.KRA");
    dialog.reject();
    // Browsing already set fileTitle to the chosen file's name, and reject() leaves it, while
    // location stays empty because the dialog was rejected.
    EXPECT_EQ(data.fileTitle, "line3.KRA");
    EXPECT_TRUE(data.location.empty());

    prompt.file(std::nullopt);  // cancelled file dialog changes nothing
    dialog.browse();
    EXPECT_EQ(dialog.locationEdit()->text(), "/work/plans/line3.KRA");
    // The file dialog starts where the location stands: the desktop for a bare name, where
    // such a project is saved, else the location's folder.
    EXPECT_EQ(prompt.fileChoices[0].folder, model::GetDesktopFolder());
    EXPECT_EQ(prompt.fileChoices[1].folder, "/work/plans");
}

TEST(QtPrompt, NameFiltersFromTheFilterText)
{
    // Each description|pattern pair becomes one Qt filter, joined by ";;". The first description
    // already shows its pattern and stays as is, "Text" gains " (*.txt)", and the closing "||"
    // adds nothing.
    EXPECT_EQ(QtPrompt::nameFilters("KRAV File (*.KRA)|*.KRA||"), "KRAV File (*.KRA)");
    EXPECT_EQ(QtPrompt::nameFilters("Text|*.txt|All (*.*)|*.*||"), "Text (*.txt);;All (*.*)");
    EXPECT_EQ(QtPrompt::nameFilters(""), "");
}

TEST(QtPrompt, MessageBoxAnswersByButton)
{
    test::qtApp();
    QtPrompt prompt(res::Language::English);
    struct Row {
        model::Buttons buttons;
        QMessageBox::StandardButton press;
        model::Answer answer;
    };
    const Row rows[] = {{model::Buttons::YesNoCancel, QMessageBox::Yes, model::Answer::Yes},
                        {model::Buttons::YesNoCancel, QMessageBox::No, model::Answer::No},
                        {model::Buttons::YesNoCancel, QMessageBox::Cancel, model::Answer::Cancel},
                        {model::Buttons::OkCancel, QMessageBox::Ok, model::Answer::Ok},
                        {model::Buttons::Ok, QMessageBox::Ok, model::Answer::Ok}};
    for (const Row& r : rows) {
        QString shownText, shownTitle;
        // message() blocks in the box's modal loop, so the click has to come from a zero-delay
        // timer that fires inside that loop. r is captured by reference, which holds because
        // message() returns before the row ends.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            shownText = box->text();
            shownTitle = box->windowTitle();
            // The button clicked decides the Answer that message() returns, checked for each set
            // of buttons offered.
            box->button(r.press)->click();
        });
        EXPECT_EQ(prompt.message(7001, {}, r.buttons, model::Icon::Question), r.answer);
        EXPECT_EQ(shownText, "Do you want to save changes of the current project?");
        EXPECT_EQ(shownTitle, "KRAVin3");
    }
}

TEST(QtPrompt, AShortMessageStillShowsItsTitleWhole)
{
    test::qtApp();
    for (const res::Language l : {res::Language::English, res::Language::Japanese}) {
        QtPrompt prompt(l);
        // Both start at zero, so a box never found leaves needed at 0 and fails the EXPECT_GT
        // below.
        int width = 0, needed = 0;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            width = box->width();
            needed = editors::titleBarWidth(box->windowTitle());
            box->button(QMessageBox::Ok)->click();
        });
        prompt.message(7003, {}, model::Buttons::Ok, model::Icon::Information);
        EXPECT_GT(needed, 0);
        // A one-line message could give a narrow box; the box must still be at least as wide as
        // its title bar needs, in either language.
        EXPECT_GE(width, needed);
    }
}

TEST(Theme, DrawingSetValues)
{
    test::qtApp();
    const Theme theme;
    EXPECT_EQ(theme.font16.pixelSize(), 16);
    EXPECT_EQ(theme.font7.pixelSize(), 7);
    EXPECT_EQ(theme.font14b.pixelSize(), 14);
    EXPECT_EQ(theme.penSelect.width(), 3);
    EXPECT_EQ(theme.penSelect.color(), QColor(0, 255, 0));
    EXPECT_EQ(theme.penLadderMagenta.width(), 3);
    EXPECT_EQ(theme.penLadderYellow.width(), 2);
    EXPECT_EQ(theme.penLadderYellow.color(), QColor(255, 255, 0));
    EXPECT_EQ(theme.brushOlive.color(), QColor(192, 192, 0));
    EXPECT_EQ(theme.gray127, QColor(127, 127, 127));
    EXPECT_EQ(theme.brushOlive.style(), Qt::SolidPattern);
    // Only the first, tenth and last codes are pinned.
    EXPECT_STREQ(Theme::kRnh6TypeCodes.front(), "A1");
    EXPECT_STREQ(Theme::kRnh6TypeCodes[9], "H2");
    EXPECT_STREQ(Theme::kRnh6TypeCodes.back(), "U1");
}

// The name and the comment take no more than the project header holds (31 and 159
// bytes of CP932), so what OK stores is what the edits show: nothing typed past the
// limit is dropped unseen, in letters or in kanji (two bytes each).
TEST_F(NewProjectDialogTest, TheEditsTakeNoMoreThanTheHeaderHolds)
{
    // 16 times ten letters plus XYZ makes 163 characters, past both limits; each letter is one
    // CP932 byte, so 31 and 159 characters fit.
    const QString letters = QString(QStringLiteral("ABCDEFGHI-")).repeated(16) + QStringLiteral("XYZ");
    // Each kanji is two CP932 bytes: 15 fit in 31 bytes (16 would need 32), and 79 fit in 159 (80
    // would need 160).
    const QString kanji = QString::fromUtf8("漢").repeated(100);
    struct Row {
        QString typed;
        int nameChars, commentChars;
    };
    // Each character as a key press carrying it, as a keyboard or an input method gives it.
    const auto type = [](QLineEdit* edit, const QString& text) {
        for (const QChar c : text) {
            // Key_unknown with a text inserts that text as typed input, so the limits the edits
            // apply to typing are exercised.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(edit, &press);
        }
    };
    for (const Row& r : {Row{letters, 31, 159}, Row{kanji, 15, 79}}) {
        model::ProjectDialogData d;
        // Properties mode with a set location lets accept() succeed with only the name and comment
        // typed.
        d.propertiesMode = true;
        d.location = "/tmp/plant.KRA";
        NewProjectDialog dialog(d, prompt, res::Language::English);
        dialog.show();
        dialog.nameEdit()->clear();
        type(dialog.nameEdit(), r.typed);
        type(dialog.commentEdit(), r.typed);
        EXPECT_EQ(dialog.nameEdit()->text(), r.typed.left(r.nameChars));
        EXPECT_EQ(dialog.commentEdit()->text(), r.typed.left(r.commentChars));
        dialog.accept();
        ASSERT_EQ(dialog.result(), QDialog::Accepted);
        // What is stored equals the shown text encoded, so nothing past the limit was kept.
        EXPECT_EQ(d.name, model::qstringToCp932(dialog.nameEdit()->text()));
        EXPECT_EQ(d.comment, model::qstringToCp932(dialog.commentEdit()->text()));
    }
}

}  // namespace
}  // namespace kravin::shell

// Every text the user types for the project files refuses a character CP932 cannot
// hold, naming it, before anything is stored: one table runs each input.
#include "anatan_dialogs.h"
#include "block_setting_dialog.h"
#include "new_project_dialog.h"
#include "shared_dialogs.h"
#include "shell_fixture.h"
#include "small_dialogs.h"
#include "text_codec.h"
#include "typed_text.h"

#include <QLineEdit>
#include <QPlainTextEdit>

namespace kravin::shell {
namespace {

using test::ShellFixture;

class TypedTextInputs : public ShellFixture {
protected:
    struct SettingHost : editors::blocks::BlockSettingHost {
        void setModified() override {}
    };

    // The value cell of an item (or a terminal) of group 1 of the QV200 on card 1
    // takes text; the cell's text afterwards, CP932.
    std::optional<std::string> typeIntoBlockSetting(const QString& text, bool terminal)
    {
        model::UnitContext& u = app->unitContext();
        u.g_curStation = 0;
        u.g_curCard = 1;
        u.SelectCurrentUnit();
        u.LoadUnitBlocks(1);
        u.g_curGroup = 11;
        u.g_specialGroupMode = 0;
        EXPECT_EQ(u.LoadBlockItemList(), 0);
        u.g_blockEditMode = terminal ? 1 : 0;
        editors::blocks::BlockSettingDialog d(u, prompt, res::Language::English, host);
        // The first row: the tag name (CHAR08), or terminal 00's comment.
        const QModelIndex cell = d.gridModel()->index(0, editors::blocks::kValueColumn);
        const std::string before = d.editor().rows()[0].cells[editors::blocks::kValueColumn];
        if (!d.gridModel()->setData(cell, text, Qt::EditRole)) {
            EXPECT_EQ(d.editor().rows()[0].cells[editors::blocks::kValueColumn], before);
            return std::nullopt;
        }
        return d.editor().rows()[0].cells[editors::blocks::kValueColumn];
    }

    SettingHost host;
};

TEST_F(TypedTextInputs, ACharacterCp932CannotHoldIsRefusedByEveryInput)
{
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(writeQv200Unit({{0, "00SYS"}, {11, "33CAI"}}));
    const res::Language en = res::Language::English;
    // Each input: the text typed, OK; what it took (CP932), nothing when it stayed open.
    using Input = std::function<std::optional<std::string>(const QString&)>;
    const std::vector<std::pair<const char*, Input>> inputs = {
        {"project name",
         [&](const QString& t) -> std::optional<std::string> {
             model::ProjectDialogData data;
             NewProjectDialog d(data, prompt, en);
             d.nameEdit()->setText(t);
             d.locationEdit()->setText(QStringLiteral("/tmp/x.KRA"));
             d.accept();
             if (d.result() != QDialog::Accepted) return std::nullopt;
             return data.name;
         }},
        {"project comment",
         [&](const QString& t) -> std::optional<std::string> {
             model::ProjectDialogData data;
             NewProjectDialog d(data, prompt, en);
             d.nameEdit()->setText(QStringLiteral("Plant"));
             d.commentEdit()->setText(t);
             d.locationEdit()->setText(QStringLiteral("/tmp/x.KRA"));
             d.accept();
             if (d.result() != QDialog::Accepted) return std::nullopt;
             return data.comment;
         }},
        {"item value", [&](const QString& t) { return typeIntoBlockSetting(t, false); }},
        {"terminal comment", [&](const QString& t) { return typeIntoBlockSetting(t, true); }},
        {"ladder comment",
         [&](const QString& t) -> std::optional<std::string> {
             editors::EnterCommentDialog d("old", prompt, en);
             d.edit()->setText(t);
             d.accept();
             if (d.result() != QDialog::Accepted) return std::nullopt;
             return d.comment();
         }},
        {"jump label",
         [&](const QString& t) -> std::optional<std::string> {
             wiring::JumpLabelDialog d(prompt, en);
             d.edit()->setText(t);
             d.accept();
             if (d.result() != QDialog::Accepted) return std::nullopt;
             return d.label();
         }},
        {"comment layer",
         [&](const QString& t) -> std::optional<std::string> {
             editors::CommentDialog d(1, "old", QColor(1, 2, 3), prompt, en);
             d.edit()->setPlainText(t);
             d.accept();
             if (d.result() != QDialog::Accepted) return std::nullopt;
             return d.text();
         }},
        {"unit ID",
         [&](const QString& t) -> std::optional<std::string> {
             editors::DialogExchange ex;
             editors::IdInputDialog d(ex, prompt, en);
             d.edit()->setText(t);
             d.accept();
             if (d.result() != QDialog::Accepted) return std::nullopt;
             return std::string(ex.unitIdBuffer.data(), ::strnlen(ex.unitIdBuffer.data(), 4));
         }},
    };
    struct Typed {
        const char* utf8;
        const char* named;  // the character the message names; nullptr: taken
    } typed[] = {
        {"Caf\u00e9", "\u00e9 (U+00E9)"},
        {"X\U0001F600", "\U0001F600 (U+1F600)"},
        {"\u0394\u00c5", "\u00c5 (U+00C5)"},  // a Greek capital CP932 holds, then one it lacks
        {"\u03a9\u3042", nullptr},  // Greek and kana: taken (four bytes, as an ID has)
    };
    for (const auto& [name, input] : inputs) {
        for (const Typed& t : typed) {
            SCOPED_TRACE(std::string(name) + ": " + t.utf8);
            prompt.clearLog();
            const std::optional<std::string> taken = input(QString::fromUtf8(t.utf8));
            if (t.named) {
                EXPECT_FALSE(taken.has_value());
                ASSERT_EQ(prompt.ids(), std::vector<int>{model::kMsgNotCp932});
                EXPECT_EQ(prompt.shown[0].args, (model::MessageArgs{std::string(t.named)}));
            } else {
                EXPECT_TRUE(prompt.ids().empty()) << ::testing::PrintToString(prompt.ids());
                ASSERT_TRUE(taken.has_value());
                EXPECT_EQ(*taken, model::utf8ToCp932(t.utf8));
            }
        }
    }
    // The message names the character in both languages.
    for (const res::Language l : {res::Language::English, res::Language::Japanese}) {
        const std::string text = res::message(model::kMsgNotCp932, l, {std::string("\u00e9 (U+00E9)")});
        EXPECT_NE(text.find("\u00e9 (U+00E9)"), std::string::npos) << text;
    }
}

// The name typed at the first save goes into the header only when the files can hold
// it: "CaféΩ" is refused in the New Project dialog on the save's road, and nothing is saved.
TEST_F(TypedTextInputs, ASaveAsksAgainForANameTheHeaderCannotHold)
{
    ASSERT_NO_FATAL_FAILURE(start());
    const std::string path = dir / "plant.KRA";
    int shown = 0;
    QString secondName;
    const auto fillRealDialog = [&](const QString& name) {
        prompt.dialog([&, name](model::ProjectDialogData& data) {
            ++shown;
            NewProjectDialog d(data, prompt, res::Language::English);
            d.nameEdit()->setText(name);
            d.locationEdit()->setText(QString::fromStdString(path));
            d.accept();
            return d.result() == QDialog::Accepted;
        });
    };
    fillRealDialog(QString::fromUtf8("Caf\u00e9\u03a9"));
    frame().trigger(cmd::FileSave);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(prompt.ids().front(), model::kMsgNotCp932);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(session().projectRecord.path.find(path), std::string::npos);

    fillRealDialog(QString::fromUtf8("Cafe\u03a9"));
    ASSERT_TRUE(frame().trigger(cmd::FileSave));
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(model::cp932ToUtf8(session().g_projectName), "Cafe\u03a9");
    EXPECT_NE(title().find("Cafe\u03a9"), std::string::npos) << title();
}

// The wiring views' jump label is kept in seven CP932 bytes: typed or pasted, the edit
// takes no more (of a paste, the start that fits), so OK stores what it shows.
TEST_F(TypedTextInputs, AJumpLabelTakesNoMoreThanItsSevenBytes)
{
    wiring::JumpLabelDialog d(prompt, res::Language::English);
    d.edit()->insert(QString::fromUtf8("\u30a2\u30a4\u30a6\u30a8"));  // four kana, eight bytes
    EXPECT_EQ(d.edit()->text(), QString::fromUtf8("\u30a2\u30a4\u30a6"));
    d.edit()->setCursorPosition(0);
    d.edit()->insert(QStringLiteral("XY"));
    EXPECT_EQ(d.edit()->text(), QString::fromUtf8("X\u30a2\u30a4\u30a6"));
    d.accept();
    ASSERT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.label(), model::qstringToCp932(d.edit()->text()));
}

}  // namespace
}  // namespace kravin::shell

/*
 * A Qt dialog that edits a ProjectDialogData it holds by reference: a name, a comment and a
 * location. The constructor fills the fields from the data, converting the name and comment from
 * CP932, and limits their length. browse asks the prompt for a file and writes the location and
 * fileTitle. accept checks that the name and location are not empty, then converts both texts to
 * CP932. It writes the data back only when both conversions succeed, then closes. In properties
 * mode the location cannot be changed.
 */
#include "new_project_dialog.h"

#include "dialog_parts.h"
#include "project.h"
#include "text_codec.h"
#include "typed_text.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace kravin::shell {

namespace {

QString label(const char* english, const char* japanese, res::Language language)
{
    return QString::fromUtf8(language == res::Language::Japanese ? japanese : english);
}

}  // namespace

NewProjectDialog::NewProjectDialog(model::ProjectDialogData& data, model::Prompt& prompt, res::Language language,
                                   QWidget* parent)
    : QDialog(parent), data_(data), prompt_(prompt), language_(language)
{
    // The properties title comes from table entry 6008. A new project uses a fixed caption in two
    // languages.
    setWindowTitle(data.propertiesMode ? res::qmessage(6008, language)
                                       : label("Create a New Project File", "新規プロジェクトファイルの作成", language));
    auto* grid = new QGridLayout(this);
    // Every widget has the dialog as its parent, so Qt deletes them with it.
    name_ = new QLineEdit(model::cp932ToQString(data.name), this);
    name_->setObjectName(QStringLiteral("name"));
    comment_ = new QLineEdit(model::cp932ToQString(data.comment), this);
    comment_->setObjectName(QStringLiteral("comment"));
    location_ = new QLineEdit(QString::fromStdString(data.location), this);
    location_->setObjectName(QStringLiteral("location"));
    browse_ = new QPushButton(QStringLiteral("..."), this);
    browse_->setObjectName(QStringLiteral("browse"));
    grid->addWidget(new QLabel(label("Project Name", "プロジェクト名", language), this), 0, 0);
    // The fields span columns 1–2. The location shares its row with the browse button in column 2,
    // and the buttons span all three columns in row 3.
    grid->addWidget(name_, 0, 1, 1, 2);
    grid->addWidget(new QLabel(label("Comment", "コメント", language), this), 1, 0);
    grid->addWidget(comment_, 1, 1, 1, 2);
    grid->addWidget(new QLabel(label("Location", "保存場所", language), this), 2, 0);
    grid->addWidget(location_, 2, 1);
    grid->addWidget(browse_, 2, 2);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    grid->addWidget(buttons, 3, 0, 1, 3);
    connect(buttons, &QDialogButtonBox::accepted, this, &NewProjectDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &NewProjectDialog::reject);
    connect(browse_, &QPushButton::clicked, this, &NewProjectDialog::browse);
    // Input is limited to one less than the header field widths.
    name_->setValidator(new editors::Cp932Limit(model::headcopy::nameWidth - 1, name_));
    comment_->setValidator(new editors::Cp932Limit(model::headcopy::commentWidth - 1, comment_));
    name_->setMinimumWidth(320);
    // An existing project keeps its location, so both the field and the button are turned off.
    if (data.propertiesMode) {
        location_->setEnabled(false);
        browse_->setEnabled(false);
    }
}

void NewProjectDialog::browse()
{
    model::FileChoice choice;
    choice.mode = model::FileMode::Open;
    choice.filter = "KRAV File (*.KRA)|*.KRA||";
    choice.defaultExtension = "KRA";
    // The default name is table text 61449 with ".KRA" added.
    choice.defaultName = res::message(61449, language_) + ".KRA";
    // Where the location stands: its folder, or the desktop, where a name without one lands.
    const QFileInfo location(location_->text());
    // An empty or relative location is not absolute, so the dialog opens on the desktop.
    choice.folder = location.isAbsolute() ? location.absolutePath().toStdString() : model::GetDesktopFolder();
    // Asked about at OK, with a typed location, once the extension is added.
    choice.newFile = true;
    const std::optional<std::string> chosen = prompt_.chooseFile(choice);
    // On cancel, the field and the data stay as they were.
    if (!chosen) return;
    location_->setText(QString::fromStdString(*chosen));
    // Only the name part is kept, so "/p/a.KRA" gives "a.KRA". A location typed by hand does not
    // update fileTitle.
    data_.fileTitle = QFileInfo(QString::fromStdString(*chosen)).fileName().toStdString();
}

void NewProjectDialog::accept()
{
    // A warning (message 7014) is shown and the dialog stays open.
    if (name_->text().isEmpty() || location_->text().isEmpty()) {
        prompt_.message(7014, {}, model::Buttons::Ok, model::Icon::Warning);
        return;
    }
    // Both texts go into the project header as CP932; nothing is taken before both can be.
    const std::optional<std::string> name = model::TypedCp932(prompt_, name_->text().toStdString());
    if (!name) {
        name_->setFocus();
        return;
    }
    const std::optional<std::string> comment = model::TypedCp932(prompt_, comment_->text().toStdString());
    if (!comment) {
        comment_->setFocus();
        return;
    }
    data_.name = *name;
    data_.comment = *comment;
    // The location is stored as UTF-8, with no CP932 conversion.
    data_.location = location_->text().toStdString();
    // This closes the dialog with Accepted, which projectDialog reports as true.
    QDialog::accept();
}

}  // namespace kravin::shell

#include "qt_prompt.h"

#include "new_project_dialog.h"
#include "shared_dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <algorithm>

namespace kravin::shell {

namespace {

QMessageBox::Icon boxIcon(model::Icon icon)
{
    switch (icon) {
    case model::Icon::Information: return QMessageBox::Information;
    case model::Icon::Question: return QMessageBox::Question;
    case model::Icon::Warning: return QMessageBox::Warning;
    case model::Icon::Error: return QMessageBox::Critical;
    case model::Icon::None: break;
    }
    return QMessageBox::NoIcon;
}

// How wide a detail may make its box.
constexpr int kDetailWidth = 560;

// A long run without a space (a path, an entry name) gets a place to break after each
// "/" and every few characters, so the box wraps it instead of running past its edge.
QString wrappableText(const QString& text)
{
    constexpr int kLongestRun = 24;
    const QChar breakHere(0x200B);  // zero width space
    QString out;
    out.reserve(text.size() + text.size() / 8);
    int run = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        out += c;
        if (c.isSpace()) {
            run = 0;
            continue;
        }
        ++run;
        const bool last = i + 1 == text.size() || text.at(i + 1).isSpace();
        if (!last && !c.isHighSurrogate() && (c == QLatin1Char('/') || c == QLatin1Char('\\') || run >= kLongestRun)) {
            out += breakHere;
            run = 0;
        }
    }
    return out;
}

// The folder a file dialog opens in: the one asked for, or the nearest folder of its path
// that is there (a new project's location, a project folder renamed since it was opened),
// never the folder a dialog happened to show last.
QString nearestExistingFolder(const std::string& folder)
{
    QString path = QDir::cleanPath(QDir(QString::fromStdString(folder)).absolutePath());
    while (!QFileInfo(path).isDir() && QFileInfo(path).path() != path) path = QFileInfo(path).path();
    return path;
}

}  // namespace

QWidget* QtPrompt::owner() const
{
    // The window that asked: an open modal dialog, else a dialog of the tool's that stays
    // open while it asks (the registry monitor), else the main frame. Never a window that
    // a command may take away while the box is open, such as a floating toolbox of a view.
    // Closing the box gives the front back to it.
    // A window being closed (a dialog whose exec has just returned) is no owner: a box
    // of a hidden window is nobody's to the window manager, which may put it beneath the
    // maximised main frame.
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible()) return modal;
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeWindow()); dialog && dialog->isVisible()) return dialog;
    return parent_;
}

int QtPrompt::exec(const std::function<QMessageBox*(QWidget*)>& make)
{
    // On the heap: should the window that asked go while the box is open, the box goes
    // with it unanswered, and comes again on the main frame.
    QWidget* parent = owner();
    for (;;) {
        if (parent && !parent->isVisible()) parent = parent_;
        QPointer<QMessageBox> box = make(parent);
        // In front of its owner, and the window that takes the keys, once it is shown.
        QTimer::singleShot(0, box, [b = box.data()] {
            b->raise();
            b->activateWindow();
        });
        const int pressed = box->exec();
        if (box) {
            delete box.data();
            return pressed;
        }
        if (parent == parent_) return -1;
        parent = parent_;
    }
}

model::Answer QtPrompt::message(int id, const model::MessageArgs& args, model::Buttons buttons, model::Icon icon)
{
    return ask(res::qmessage(id, language_, args), QString(), buttons, icon);
}

model::Answer QtPrompt::detailed(int id, const model::MessageArgs& args, const model::MessageDetail& detail,
                                 model::Buttons buttons, model::Icon icon)
{
    return ask(res::qmessage(id, language_, args), res::qmessage(detail.id, language_, detail.args), buttons, icon);
}

model::Answer QtPrompt::ask(const QString& text, const QString& detail, model::Buttons buttons, model::Icon icon)
{
    const int pressed = exec([&](QWidget* parent) {
        auto* box = new QMessageBox(boxIcon(icon), res::qmessage(57344, language_), text, QMessageBox::NoButton, parent);
        // A long path or entry name wraps inside the box.
        if (!detail.isEmpty()) box->setInformativeText(wrappableText(detail));
        switch (buttons) {
        case model::Buttons::Ok: box->setStandardButtons(QMessageBox::Ok); break;
        case model::Buttons::OkCancel: box->setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
        case model::Buttons::YesNo: box->setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
        case model::Buttons::YesNoCancel:
            box->setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            break;
        }
        // A box is never narrower than its title, and a detail naming a file gets the room to
        // show a usual path on one line.
        int width = editors::titleBarWidth(box->windowTitle());
        if (!detail.isEmpty())
            width = std::max(width, std::min(box->fontMetrics().horizontalAdvance(detail) + 80, kDetailWidth));
        if (auto* grid = qobject_cast<QGridLayout*>(box->layout()))
            grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0,
                          1, grid->columnCount());
        return box;
    });
    switch (pressed) {
    case QMessageBox::Ok: return model::Answer::Ok;
    case QMessageBox::Yes: return model::Answer::Yes;
    case QMessageBox::No: return model::Answer::No;
    default: return buttons == model::Buttons::Ok ? model::Answer::Ok : model::Answer::Cancel;
    }
}

void QtPrompt::text(const std::string& utf8, model::Icon icon)
{
    exec([&](QWidget* parent) {
        return new QMessageBox(boxIcon(icon), res::qmessage(57344, language_), QString::fromStdString(utf8),
                               QMessageBox::Ok, parent);
    });
}

QString QtPrompt::nameFilters(const std::string& filter)
{
    // Pairs of description and pattern separated by '|', ended by "||".
    const QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty()) break;
        QString description = parts[i];
        const QString pattern = parts[i + 1];
        if (!description.contains(QLatin1Char('('))) description += QStringLiteral(" (%1)").arg(pattern);
        filters << description;
    }
    return filters.join(QStringLiteral(";;"));
}

std::optional<std::string> QtPrompt::chooseFile(const model::FileChoice& choice)
{
    QFileDialog dialog(parent_);
    dialog.setNameFilter(nameFilters(choice.filter));
    dialog.setDefaultSuffix(QString::fromStdString(choice.defaultExtension));
    if (choice.mode == model::FileMode::Save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        // A new project's location may not exist yet.
        dialog.setFileMode(choice.newFile ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    }
    // The replace question is the writer's, about the name it writes (an extension added).
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (!choice.folder.empty()) dialog.setDirectory(nearestExistingFolder(choice.folder));
    if (!choice.defaultName.empty()) dialog.selectFile(QString::fromStdString(choice.defaultName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().first().toStdString();
}

bool QtPrompt::projectDialog(model::ProjectDialogData& data)
{
    NewProjectDialog dialog(data, *this, language_, parent_);
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace kravin::shell

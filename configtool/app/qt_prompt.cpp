#include "qt_prompt.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>

namespace qvcfg {

QString QtFilter(const QString& filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty()) break;
        out << parts[i] + QStringLiteral(" (") + QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' ')) +
                   QLatin1Char(')');
    }
    return out.join(QStringLiteral(";;"));
}

void QtPrompt::ShowError(const QString& text)
{
    QMessageBox::critical(parent_, QStringLiteral("QVCFG"), text);
}

void QtPrompt::ShowInfo(const QString& text)
{
    QMessageBox::information(parent_, QStringLiteral("QVCFG"), text);
}

bool QtPrompt::AskYesNo(const QString& text)
{
    return QMessageBox::question(parent_, QStringLiteral("QVCFG"), text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

QString QtPrompt::OpenFileName(const QString& filter, const QString& initial)
{
    // Without option flags: a typed name is handed on whether or not the file is
    // there, and the read says what is wrong with it. Qt's own dialog, since a
    // desktop's open dialog would refuse a name it cannot find.
    QFileDialog dialog(parent_, QString(), initial, filter);
    dialog.setObjectName(QStringLiteral("openDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
}

QString QtPrompt::SaveFileName(const QString& filter, const QString& initial)
{
    // The overwrite question is the caller's.
    return QFileDialog::getSaveFileName(parent_, QString(), initial, filter, nullptr,
                                        QFileDialog::DontConfirmOverwrite);
}

}  // namespace qvcfg

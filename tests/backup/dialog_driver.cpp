// The driver of dialog_driver.h: a start-up routine of every application object polls
// for the modal dialog and answers it.
#include "dialog_driver.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <string>

namespace {

std::string g_file;
std::string g_seen, g_taken;

void click(QWidget* dialog, const char* name)
{
    if (auto* b = dialog->findChild<QPushButton*>(QString::fromLatin1(name))) b->click();
}

// Start, and Cancel when the dialog stays open (a refusal or a failure it told of).
void startOrCancel(QWidget* dialog)
{
    click(dialog, "startButton");
    if (dialog->isVisible()) click(dialog, "cancelButton");
}

void answer(QWidget* dialog)
{
    const QString name = dialog->objectName();
    g_seen += (g_seen.empty() ? "" : " ") + name.toStdString();
    // A window system wakes the event dispatcher of the thread Qt holds for its main
    // one: a dialog run on any other thread never sees a click, and is left so.
    if (QCoreApplication::eventDispatcher() != QAbstractEventDispatcher::instance()) {
        g_seen += "(out of the window system's reach)";
        return;
    }
    const QString file = QString::fromStdString(g_file);
    if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
        g_seen += "(" + box->text().toStdString() + ")";
        for (QMessageBox::StandardButton b : {QMessageBox::Ok, QMessageBox::Yes, QMessageBox::Cancel}) {
            if (QAbstractButton* button = box->button(b)) {
                button->click();
                return;
            }
        }
        box->reject();
    } else if (name == QLatin1String("cardBackupDialog")) {
        dialog->findChild<QLineEdit*>(QStringLiteral("backupPath"))->setText(file);
        startOrCancel(dialog);
    } else if (name == QLatin1String("cardRestoreDialog")) {
        auto* source = dialog->findChild<QLineEdit*>(QStringLiteral("sourceFolder"));
        source->setText(QFileInfo(file).absolutePath());
        source->setModified(true);
        QTest::keyClick(source, Qt::Key_Return);
        auto* list = dialog->findChild<QTreeWidget*>(QStringLiteral("backupList"));
        if (list->topLevelItemCount() > 0) list->setCurrentItem(list->topLevelItem(0));
        startOrCancel(dialog);
    } else if (name == QLatin1String("backupDone")) {
        click(dialog, "endButton");
    } else if (auto* d = qobject_cast<QDialog*>(dialog)) {
        d->reject();
    }
}

void startDriving()
{
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || w->property("driven").toBool()) return;
        w->setProperty("driven", true);
        // Out of the timer's own call: an answer may run the next dialog's loop.
        QTimer::singleShot(0, w, [w] { answer(w); });
    });
    timer->start();
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(startDriving)

extern "C" void dialog_driver_use(const char* backupFile) { g_file = backupFile; }

extern "C" const char* dialog_driver_seen(void)
{
    g_taken = std::move(g_seen);
    g_seen.clear();
    return g_taken.c_str();
}

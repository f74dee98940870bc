// Starts a transfer dialog's run as its Start button does, once the dialog is up: the
// run's end is kept in `outcome`, and the dialog is closed when the run did not finish
// (or whatever the end, with CloseWhen::Ended), as a hand would close it.
#pragma once

#include "transfer_dialog_frame.h"

#include <QDialog>
#include <QMetaObject>

#include <gtest/gtest.h>

namespace kravin::test {

enum class CloseWhen { NotFinished, Ended };

template <typename Dialog = online::TransferDialogFrame>
Dialog* startTransferRun(QDialog& d, online::TransferOutcome& outcome, CloseWhen close = CloseWhen::NotFinished)
{
    auto* dialog = qobject_cast<Dialog*>(&d);
    EXPECT_NE(dialog, nullptr) << "a " << Dialog::staticMetaObject.className() << " was expected, not "
                               << d.metaObject()->className();
    if (dialog == nullptr) return nullptr;
    QObject::connect(dialog, &online::TransferDialogFrame::runEnded, dialog, [&outcome, dialog, close](auto o) {
        outcome = o;
        if (close == CloseWhen::Ended || o != online::TransferOutcome::Finished) dialog->reject();
    });
    QMetaObject::invokeMethod(dialog, [dialog] { dialog->startStop(); }, Qt::QueuedConnection);
    return dialog;
}

}  // namespace kravin::test

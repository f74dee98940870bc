// A dialog that stays open while its run goes on: Esc, Cancel and the close box
// are refused until the run has ended. Its title bar shows the caption whole.
#pragma once

#include "dialog_parts.h"

#include <QCloseEvent>
#include <QDialog>
#include <QEvent>

#include <algorithm>

namespace kravin::online {

class RunDialog : public QDialog {
public:
    using QDialog::QDialog;
    virtual bool running() const = 0;
    void reject() override
    {
        if (!running()) QDialog::reject();
    }

protected:
    void closeEvent(QCloseEvent* event) override
    {
        if (running())
            event->ignore();
        else
            QDialog::closeEvent(event);
    }
    void changeEvent(QEvent* event) override
    {
        if (event->type() == QEvent::WindowTitleChange)
            setMinimumWidth(std::max(minimumWidth(), editors::titleBarWidth(windowTitle())));
        QDialog::changeEvent(event);
    }
};

}  // namespace kravin::online

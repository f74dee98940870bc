// Answers the questions a placement asks after the model: the ID (typed "0042"), the
// number of cards or virtual cards (the dialog's own, or the count given) and the RNH6
// type (its first choice).
#pragma once

#include "shared_dialogs.h"
#include "small_dialogs.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>

namespace kravin::test {

class PlacementQuestions {
public:
    explicit PlacementQuestions(int count = -1)
    {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [count] {
            QWidget* w = QApplication::activeModalWidget();
            if (auto* id = qobject_cast<editors::IdInputDialog*>(w)) {
                id->edit()->setText(QStringLiteral("0042"));
                id->accept();
            } else if (auto* cards = qobject_cast<editors::CardCountDialog*>(w)) {
                if (count >= 0) cards->edit()->setValue(count);
                cards->accept();
            } else if (auto* type = qobject_cast<editors::ListSelectDialog*>(w)) {
                type->list()->setCurrentRow(0);
                type->accept();
            }
        });
        timer_.start();
    }

private:
    QTimer timer_;
};

}  // namespace kravin::test

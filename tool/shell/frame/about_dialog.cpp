#include "main_frame.h"

#include "dialog_parts.h"
#include "string_table.h"

#include <QCoreApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kravin::shell {

void MainFrame::showAbout()
{
    const res::Language l = context_.language;
    // The box lives on the stack with the frame as parent; exec blocks until OK or close, and the
    // box and its child widgets go when the method returns.
    QDialog box(this);
    box.setObjectName(QStringLiteral("aboutBox"));
    box.setWindowTitle(res::qtext(l, "KRAVin3 Version Information", "KRAVin3 のバージョン情報"));
    auto* layout = new QVBoxLayout(&box);
    auto* label = new QLabel(res::qtext(l, "%1 Version %2\n\n%3", "%1 バージョン %2\n\n%3")
                                 .arg(QCoreApplication::applicationName(), QCoreApplication::applicationVersion(),
                                      QStringLiteral("Copyright (C) KRAVin developers")),
                             &box);
    label->setObjectName(QStringLiteral("versionText"));
    layout->addWidget(label);
    auto* ok = new QPushButton(res::qtext(l, "OK", "OK"), &box);
    ok->setObjectName(QStringLiteral("IDOK"));
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, &box, &QDialog::accept);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(ok);
    layout->addLayout(row);
    // Never narrower than its caption.
    box.setMinimumWidth(editors::titleBarWidth(box.windowTitle()));
    box.exec();
}

}  // namespace kravin::shell

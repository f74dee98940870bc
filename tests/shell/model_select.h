// Answers the next Model Selection dialog with a model and version line.
#pragma once

#include "modal_script.h"
#include "shared_dialogs.h"
#include "system_config.h"

#include <QListWidget>

#include <gtest/gtest.h>

#include <string>

namespace kravin::test {

// Picks a model and version line in the Model Selection dialog.
inline void chooseModel(const std::string& model, const std::string& version)
{
    answerNextDialog([model, version](QDialog* d) {
        auto* dialog = qobject_cast<editors::ModelSelectDialog*>(d);
        ASSERT_NE(dialog, nullptr);
        const auto models = dialog->modelList()->findItems(QString::fromStdString(model), Qt::MatchStartsWith);
        ASSERT_FALSE(models.isEmpty());
        // The model itself before a longer name it begins ("TQNW" before "TQNW2").
        QListWidgetItem* chosen = models.front();
        for (QListWidgetItem* m : models)
            if (m->text().trimmed() == QString::fromStdString(model)) chosen = m;
        dialog->modelList()->setCurrentItem(chosen);
        const auto versions = dialog->versionList()->findItems(QString::fromStdString(version), Qt::MatchExactly);
        ASSERT_FALSE(versions.isEmpty());
        dialog->versionList()->setCurrentItem(versions.front());
        dialog->accept();
    });
}

// The first card kind of the master whose name keep accepts; -1 when none does.
template <class Keep>
int firstKind(const model::CardKindMaster& master, Keep keep)
{
    for (int k = 1; k < model::kKindEntries; ++k)
        if (!master.name[k].empty() && keep(master.name[k])) return k;
    return -1;
}

}  // namespace kravin::test

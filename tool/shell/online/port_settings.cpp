/*
 * Registers the Port Setting Delete command. After the user confirms message 9307 with OK, the
 * command blanks each remembered port's profile keys, zeroes the stored count, empties the
 * in-memory list and writes the profile.
 */
#include "port_settings.h"

#include "command_ids.h"
#include "command_table.h"
#include "prompt.h"
#include "settings.h"
#include "settings_sync.h"

#include <QSettings>

namespace kravin::shell {

PortSettings::PortSettings(model::UserSettings& settings, QSettings& profile, model::Prompt& prompt,
                           CommandTable& commands)
    : settings_(settings), profile_(profile)
{
    commands.add(cmd::PortSettingDelete, [this, &prompt] {
        if (prompt.message(9307, {}, model::Buttons::OkCancel, model::Icon::Question) == model::Answer::Ok)
            deletePortSettings(&prompt);
    });
}

bool PortSettings::deletePortSettings(model::Prompt* prompt)
{
    QSettings& s = profile_;
    // The keys are numbered from 0, so a list of three entries blanks COM0 to COM2; this must run
    // before clear(), which would leave the loop with nothing to visit.
    for (std::size_t i = 0; i < settings_.portList.size(); ++i) {
        s.setValue(QStringLiteral("KRAVin/COM%1_PORT_STR").arg(i), QString());
        s.setValue(QStringLiteral("KRAVin/COM%1_PORT_NUM").arg(i), QString());
    }
    s.setValue(QStringLiteral("KRAVin/COM_PORT_NUM"), 0);
    settings_.portList.clear();
    return model::WriteSettingsFile(s, prompt);
}

}  // namespace kravin::shell

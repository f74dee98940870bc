// A prompt for benchmarks: one-button and OK/Cancel boxes are answered OK, questions No,
// and every file or project dialog is cancelled.
#pragma once

#include "prompt.h"

namespace kravin::bench {

class SilentPrompt final : public model::Prompt {
public:
    model::Answer message(int, const model::MessageArgs&, model::Buttons buttons, model::Icon) override
    {
        return buttons == model::Buttons::Ok || buttons == model::Buttons::OkCancel ? model::Answer::Ok
                                                                                   : model::Answer::No;
    }
    model::Answer detailed(int id, const model::MessageArgs& args, const model::MessageDetail&,
                           model::Buttons buttons, model::Icon icon) override
    {
        return message(id, args, buttons, icon);
    }
    void text(const std::string&, model::Icon) override {}
    std::optional<std::string> chooseFile(const model::FileChoice&) override { return std::nullopt; }
    bool projectDialog(model::ProjectDialogData&) override { return false; }
};

}  // namespace kravin::bench

/*
 * Holds the sequential control editor's state for one unit, together with the rules both views
 * share; it does no drawing. The free functions read a step table through DecodeStep and stop at
 * the first code that fails to decode or is an end code. From that walk they build the step boxes,
 * hit results, branch lines and content height the view uses. SequenceSession owns the step table
 * with its group markers and the ladder context. EnableGroup, DisableGroup, StoreGroupBlock and
 * CommitPending wrap their unit file write in seqUndo.Record(2) before and Record(1) after. The
 * ladder view's Confirm, Close and Cancel all work against the backup taken in PrepareLadderView.
 */
#include "seq_session.h"

#include "KRAVinA.h"
#include "ladder_commit.h"
#include "ladder_convert.h"

#include <algorithm>
#include <cstring>

namespace kravin::sequence {

using ladder::DecodedStep;
using ladder::DecodeStep;
using model::kFirstSeqGroup;
using model::kLastSeqGroup;
using model::kSeqGroupCount;
using model::kStepsPerGroup;

namespace {

// A group counts as enabled only when its two marker characters equal kEnabled exactly;
// EnableGroup and DisableGroup write these two arrays.
constexpr std::array<char, 2> kEnabled{'9', '5'};
constexpr std::array<char, 2> kDisabled{'*', '*'};

// Left edge of a group's tab and of its box column. With kTabLeft 10 and kTabPitch 64, group
// kFirstSeqGroup+1 starts at x = 74.
int tabLeft(int group) { return kTabLeft + kTabPitch * (group - kFirstSeqGroup); }

}  // namespace

// Keeps only the type-step codes. index counts the kept boxes and so gives the box's row in the
// column, while slot is where the code sits in the row. A missing row gives an empty list.
std::vector<StepBox> StepBoxes(const model::StepTable& table, int group)
{
    std::vector<StepBox> boxes;
    const auto* row = table.Row(group);
    if (!row) return boxes;
    for (int s = 0; s < kStepsPerGroup; ++s) {
        const DecodedStep d = DecodeStep((*row)[static_cast<std::size_t>(s)]);
        // Codes after the first undecodable or end code are never shown.
        if (!d.ok || d.end) break;
        if (d.type == ladder::kTypeStep) boxes.push_back({d.nn, static_cast<int>(boxes.size()), s});
    }
    return boxes;
}

// Tabs are tested first, so a point inside a tab always reports Tab. Example: x = 80, y = 40 is
// below the tabs and in column kFirstSeqGroup+1 (x 74..118). If that group has a box, this hits
// its first box, which spans y 39..67. With no hit, a default SeqHit of kind None is returned.
SeqHit HitTestSeq(const model::StepTable& table, int x, int y)
{
    for (int g = kFirstSeqGroup; g <= kLastSeqGroup; ++g) {
        const int left = tabLeft(g);
        if (x >= left && x <= left + kTabWidth && y >= kTabTop && y < kTabTop + kTabHeight + 1)
            return {SeqHit::Tab, g, -1};
    }
    for (int g = kFirstSeqGroup; g <= kLastSeqGroup; ++g) {
        const int left = tabLeft(g);
        if (x < left || x > left + kBoxWidth) continue;
        for (const StepBox& b : StepBoxes(table, g)) {
            const int top = kBoxTop + kBoxPitch * b.index;
            if (y >= top && y <= top + kBoxHeight) return {SeqHit::Step, g, b.step};
        }
    }
    return {};
}

// Keeps only branches that start or end in currentGroup, so the view links just the selected
// group. holder counts the step codes seen so far, so a branch belongs to the nearest step box
// before it. A branch that comes before any step is skipped.
std::vector<BranchLine> BranchLines(const model::StepTable& table, int currentGroup)
{
    std::vector<BranchLine> lines;
    auto indexOfStep = [&](int group, int step) {
        for (const StepBox& b : StepBoxes(table, group))
            if (b.step == step) return b.index;
        return -1;
    };
    for (int g = kFirstSeqGroup; g <= kLastSeqGroup; ++g) {
        const auto* row = table.Row(g);
        int holder = -1;  // list index of the step that holds the code
        for (int s = 0; s < kStepsPerGroup; ++s) {
            const DecodedStep d = DecodeStep((*row)[static_cast<std::size_t>(s)]);
            if (!d.ok || d.end) break;
            if (d.type == ladder::kTypeStep) ++holder;
            if (d.type != ladder::kTypeBranch || holder < 0) continue;
            // A kk of 0 points into the branch's own group.
            const int target = d.kk == 0 ? g : d.kk;
            // Branches are dropped when the target group is outside the sequential groups or nn is
            // outside 1..19.
            if (target < kFirstSeqGroup || target > kLastSeqGroup || d.nn < 1 || d.nn > 19) continue;
            if (g != currentGroup && target != currentGroup) continue;
            // The target group's boxes are rebuilt for each branch. A target step that has no box
            // gives -1 and draws no line.
            const int to = indexOfStep(target, d.nn);
            if (to >= 0) lines.push_back({g, holder, target, to});
        }
    }
    return lines;
}

int SeqContentHeight(const model::StepTable& table)
{
    std::size_t most = 0;
    for (int g = kFirstSeqGroup; g <= kLastSeqGroup; ++g) most = std::max(most, StepBoxes(table, g).size());
    // The tallest column plus 10 spare pixels, never less than 719. Example: 20 boxes give 39 +
    // 34*20 + 10 = 729.
    return std::max(719, kBoxTop + kBoxPitch * static_cast<int>(most) + 10);
}

// ---- prompts ----

void LadderPromptAdapter::ShowMessage(int messageId, const std::string& text)
{
    // If the id has an English resource text, the message is shown by id. Otherwise the caller's
    // text is shown directly.
    if (res::lookup(messageId, res::Language::English))
        prompt_.message(messageId, {}, model::Buttons::Ok, model::Icon::Warning);
    else
        prompt_.text(text, model::Icon::Warning);
}

bool LadderPromptAdapter::AskOkCancel(int messageId, const std::string& text)
{
    // Without a resource text, the caller's text is shown first. The OK/Cancel question by id
    // follows in every case, and its answer is the result.
    if (!res::lookup(messageId, res::Language::English)) prompt_.text(text, model::Icon::Question);
    return prompt_.message(messageId, {}, model::Buttons::OkCancel, model::Icon::Question) == model::Answer::Ok;
}

bool LadderPromptAdapter::SeqConnection(bool ask, int slot, const model::StepCode& code)
{
    // The message arguments are the item number kFirstStepItem + slot and the step code as a
    // string.
    const model::MessageArgs args{std::int64_t{model::kFirstStepItem + slot}, std::string(code.data(), code.size())};
    // Report mode only informs, and it always lets the connection pass.
    if (!ask) {
        prompt_.message(ladder::kMsgSeqConnectionReport, args, model::Buttons::Ok, model::Icon::Warning);
        return true;
    }
    return prompt_.message(ladder::kMsgSeqConnectionAsk, args, model::Buttons::OkCancel, model::Icon::Question) ==
           model::Answer::Ok;
}

// ---- session ----

SequenceSession::SequenceSession(model::UnitContext& unit, model::Prompt& prompt, std::function<void()> setModified)
    : seqUndo(*this),
      unit_(unit),
      prompt_(prompt),
      setModified_(std::move(setModified)),
      ladderPrompt_(prompt),
      check_(unit)
{
}

// Undo snapshot holding the selection, each group's two marker bytes and the whole step table as
// raw bytes. restoreSteps copies them back in the same layout.
model::SeqImage SequenceSession::captureSteps() const
{
    model::SeqImage image;
    image.group = ladder.g_seqGroup;
    image.selectedStep = ladder.g_seqSelectedStep;
    for (int k = 0; k < kSeqGroupCount; ++k)
        std::memcpy(&image.markers[static_cast<std::size_t>(k)], steps.g_seqMarkers[static_cast<std::size_t>(k)].data(),
                    2);
    // The byte count comes from the image, so the table rows must be contiguous and at least that
    // long.
    std::memcpy(image.steps.data(), steps.g_stepTable.rows.data(), image.steps.size());
    return image;
}

bool SequenceSession::restoreSteps(const model::SeqImage& image)
{
    ladder.g_seqGroup = image.group;
    ladder.g_seqSelectedStep = image.selectedStep;
    for (int k = 0; k < kSeqGroupCount; ++k)
        std::memcpy(steps.g_seqMarkers[static_cast<std::size_t>(k)].data(), &image.markers[static_cast<std::size_t>(k)],
                    2);
    std::memcpy(steps.g_stepTable.rows.data(), image.steps.data(), image.steps.size());
    // The restored table goes to the unit file at once; true only when the save returns 0.
    return model::SaveSeqSteps(unit_, steps) == 0;
}

model::BlockImage SequenceSession::captureBlock(int group) const
{
    std::array<char, model::kUnitHeadSize> head;
    // A failed unit image read yields an empty block image.
    if (unit_.ReadUnitImage(head) == -1) return {};
    return model::readBlock(group);
}

bool SequenceSession::restoreBlock(int group, const model::BlockImage& image)
{
    std::array<char, model::kUnitHeadSize> head;
    if (unit_.ReadUnitImage(head) == -1) return false;
    // putBlock changes the loaded data, and the head read just before is written with it; true
    // only when the write returns 0.
    model::putBlock(group, image);
    return KRAVinA_Data_Write(unit_.g_curStation, unit_.libraryCard(), head.data(), unit_.workFolder.c_str()) == 0;
}

void SequenceSession::PrepareSeqView()
{
    unit_.LoadUnitBlocks(1);
    model::LoadSeqSteps(unit_, steps);
    // -1 and -2 mean nothing is selected. DrawSeqBlocks draws no branch lines while the step is
    // -2.
    ladder.g_seqGroup = -1;
    ladder.g_seqSelectedStep = -2;
    seqUndo.Clear(false);
}

void SequenceSession::ReloadSteps()
{
    unit_.LoadUnitBlocks(1);
    model::LoadSeqSteps(unit_, steps);
}

bool SequenceSession::StoreGroupBlock(int group, const model::BlockItemData& data)
{
    // Range and unit image are checked before anything is recorded, so a refusal leaves no history
    // step.
    if (group < kFirstSeqGroup || group > kLastSeqGroup) return false;
    std::array<char, model::kUnitHeadSize> head;
    if (unit_.ReadUnitImage(head) == -1) return false;
    // The group's block before the change, paired with Record(1) after the write so that undo and
    // redo move between them.
    seqUndo.Record(2, group);
    for (int i = 0; i < model::kItems; ++i) KRAVinA_Data_Item_Set(group, i, data.items[static_cast<std::size_t>(i)].data());
    for (int j = 0; j < model::kTerminals; ++j)
        KRAVinA_Data_Term_Set(group, j, data.terminals[static_cast<std::size_t>(j)].data());
    // Items and terminals are set in the loaded data one at a time, then the unit is written once.
    if (!model::writeUnit(unit_.g_curStation, unit_.g_curCard, model::HeadOfCodes(unit_.g_unitBlocks),
                          unit_.workFolder)) {
        prompt_.message(seqmsg::StepsNotWritten, {}, model::Buttons::Ok, model::Icon::Error);
        // On a failed write the steps are reloaded and no after-image is recorded.
        ReloadSteps();
        return false;
    }
    ReloadSteps();
    seqUndo.Record(1, group);
    return true;
}

void SequenceSession::PrepareLadderView()
{
    ladder.g_ladderCursor = {};
    ladder.g_ladderScrollRequest = 0;
    ladder.g_ladderEdited = false;
    ladder.g_ladderErrorPos = {};
    // convertResult keeps the result for the ladder view, which shows its message once through
    // convertMessageShown.
    convertResult = ladder::ConvertSeqToLadder(ladder, steps.g_stepTable);
    convertMessageShown = false;
    // Cancel and an unedited Close restore the table from this copy.
    ladder.g_stepTableBackup = steps.g_stepTable;
}

int SequenceSession::SaveSteps()
{
    if (model::SaveSeqSteps(unit_, steps) == 0) return 0;
    prompt_.message(seqmsg::StepsNotWritten, {}, model::Buttons::Ok, model::Icon::Error);
    return -1;
}

bool SequenceSession::WriteBlockDefaults(int group, model::EditWrites& writes)
{
    std::array<char, model::kUnitHeadSize> head;
    // If the unit image or the SEQ block definition cannot be read, this returns true as if
    // nothing needed writing.
    if (unit_.ReadUnitImage(head) == -1) return true;
    if (unit_.LoadBlockDefinition(unit_.model(), unit_.version(), "SEQ") != 0) return true;
    bool set = false;
    for (int i = 0; i < model::kSeqMarkerItem; ++i) {
        const model::ItemDefinition& d = unit_.itemDefinitions[static_cast<std::size_t>(i)];
        const std::string_view type = model::fieldView(d.type);
        // Only typed items are filled: a type that is empty or starts with NON is skipped.
        if (type.empty() || type.rfind("NON", 0) == 0) continue;
        // The extra byte leaves room for a terminating zero.
        char value[KRAVINA_UNIT_ITEM_SIZE + 1] = {};
        KRAVinA_Data_Item_Get(group, i, value);
        if (value[0] != 0) continue;   // a value the group kept while disabled stays
        // The default is cut to KRAVINA_UNIT_ITEM_SIZE bytes.
        std::memcpy(value, d.defaultValue, std::min<std::size_t>(KRAVINA_UNIT_ITEM_SIZE, model::fieldView(d.defaultValue).size()));
        KRAVinA_Data_Item_Set(group, i, value);
        set = true;
    }
    // SaveSeqSteps reads the file again: the defaults go into it first.
    return !set || writes.Data_Write(unit_.g_curStation, unit_.libraryCard(), head.data(), unit_.workFolder);
}

bool SequenceSession::GroupEnabled(int group) const
{
    if (group < kFirstSeqGroup || group > kLastSeqGroup) return false;
    // Markers are indexed from kFirstSeqGroup; any group out of range counts as disabled.
    return steps.g_seqMarkers[static_cast<std::size_t>(group - kFirstSeqGroup)] == kEnabled;
}

bool SequenceSession::LadderAllowed() const { return GroupEnabled(ladder.g_seqGroup); }

void SequenceSession::Select(const SeqHit& hit)
{
    if (hit.kind == SeqHit::None) return;
    ladder.g_seqGroup = hit.group;
    // A tab selects the whole group (step -1), and a step selects its SS. A None hit leaves the
    // selection unchanged.
    ladder.g_seqSelectedStep = hit.kind == SeqHit::Tab ? -1 : hit.step;
}

bool SequenceSession::EnableGroup()
{
    const int group = ladder.g_seqGroup;
    // Refused while online, when out of range or already enabled, and for any other group while
    // kFirstSeqGroup is still disabled.
    if (isOnline() || group < kFirstSeqGroup || group > kLastSeqGroup || GroupEnabled(group)) return false;
    if (group != kFirstSeqGroup && !GroupEnabled(kFirstSeqGroup)) return false;
    // Recorded before any change, so undo returns the group to disabled.
    seqUndo.Record(2);
    // A group its unit file did not take stays disabled, as the file has it.
    model::EditWrites writes({&prompt_, [this] { setModified(); }});
    if (WriteBlockDefaults(group, writes)) {
        steps.g_seqMarkers[static_cast<std::size_t>(group - kFirstSeqGroup)] = kEnabled;
        auto& row = *steps.g_stepTable.Row(group);
        // The new row holds only empty codes apart from two starting codes in slots 0 and 1.
        row.fill(model::MakeStepCode(model::kEmptyCode));
        row[0] = model::MakeStepCode("130000");
        row[1] = model::MakeStepCode("000000");
        writes.take(model::SaveSeqSteps(unit_, steps) == 0);
    }
    // Any failed write reloads from the file, so the marker and row show what the file holds.
    if (!writes.ok()) {
        ReloadSteps();
        return false;
    }
    seqUndo.Record(1);
    return true;
}

bool SequenceSession::DisableGroup()
{
    const int group = ladder.g_seqGroup;
    if (isOnline() || group < kFirstSeqGroup || group > kLastSeqGroup) return false;
    // Disabling kFirstSeqGroup disables every group, under its own warning. Example: group
    // kFirstSeqGroup+2 clears only its own marker and row.
    const bool all = group == kFirstSeqGroup;
    if (prompt_.message(all ? seqmsg::DisableGroup81 : seqmsg::DisableGroup, {}, model::Buttons::OkCancel,
                        model::Icon::Question) != model::Answer::Ok)
        return false;
    // Recorded only after the user's OK, so Cancel leaves no history step.
    seqUndo.Record(2);
    for (int g = kFirstSeqGroup; g <= kLastSeqGroup; ++g) {
        if (!all && g != group) continue;
        steps.g_seqMarkers[static_cast<std::size_t>(g - kFirstSeqGroup)] = kDisabled;
        steps.g_stepTable.Row(g)->fill(model::MakeStepCode(model::kEmptyCode));
    }
    // Groups their unit file did not let go stay enabled, as the file has them.
    model::EditWrites writes({&prompt_, [this] { setModified(); }});
    if (!writes.take(model::SaveSeqSteps(unit_, steps) == 0)) {
        ReloadSteps();
        return false;
    }
    seqUndo.Record(1);
    return true;
}

std::vector<int> SequenceSession::ContextMenu(const SeqHit& hit, bool isOnlineNow) const
{
    // A step offers Ladder, plus Mnemonic when offline.
    if (hit.kind == SeqHit::Step)
        return isOnlineNow ? std::vector<int>{seqcmd::Ladder} : std::vector<int>{seqcmd::Ladder, seqcmd::Mnemonic};
    if (hit.kind != SeqHit::Tab) return {};
    // An enabled tab offers Ladder; offline it also offers Mnemonic, a separator (0) and Disable.
    if (GroupEnabled(hit.group))
        return isOnlineNow ? std::vector<int>{seqcmd::Ladder}
                           : std::vector<int>{seqcmd::Ladder, seqcmd::Mnemonic, 0, seqcmd::DisableSetting};
    // Enable appears under the same rule EnableGroup checks: offline, and either the first group
    // or with the first group enabled.
    if (!isOnlineNow && (hit.group == kFirstSeqGroup || GroupEnabled(kFirstSeqGroup))) return {seqcmd::EnableSetting};
    return {};
}

// ---- ladder settle path ----

void SequenceSession::pointAtError() { ladder::PointCursorAtLadderError(ladder); }

void SequenceSession::LadderConfirm()
{
    // The selected step is set to 0 before translating.
    ladder.g_seqSelectedStep = 0;
    const int result =
        ladder::TranslateLadder(ladder, steps.g_stepTable, check_, ladderPrompt_, ladder::kTranslateReport);
    // A result of 0 redraws the ladder from the new codes and scrolls to the top. A negative
    // result moves the cursor to the error, and a positive one changes nothing here.
    if (result == 0) {
        ladder::ConvertSeqToLadder(ladder, steps.g_stepTable);
        ladder.g_ladderScrollRequest = 0;
    } else if (result < 0) {
        pointAtError();
    }
}

bool SequenceSession::LadderClose()
{
    // An unedited ladder restores the backup and may close. An edited one may close only when
    // CommitPending succeeds.
    if (!ladder.g_ladderEdited) {
        RestoreBackup();
        return true;
    }
    return CommitPending();
}

bool SequenceSession::CommitPending()
{
    // The steps as the unit holds them: the backup the commit refreshes.
    model::StepTable stored = ladder.g_stepTableBackup;
    // Nothing means no pending edit, and Refused keeps the ladder open; only Committed goes on to
    // save.
    switch (ladder::SettleLadderEdit(ladder, steps.g_stepTable, check_, ladderPrompt_)) {
    case ladder::LadderSettle::Nothing: return true;
    case ladder::LadderSettle::Refused: return false;
    case ladder::LadderSettle::Committed: break;
    }
    setModified();
    if (SaveSteps() != 0) {
        // The unit does not hold the translation yet: the edit stays pending,
        // and Cancel goes back to the steps the unit holds.
        ladder.g_stepTableBackup = stored;
        ladder.g_ladderEdited = true;
        return false;
    }
    // The stored translation is one step of the sequential history: from the
    // steps before the ladder's edit to the ones now stored.
    std::swap(steps.g_stepTable, stored);
    seqUndo.Record(2);
    std::swap(steps.g_stepTable, stored);
    seqUndo.Record(1);
    return true;
}

bool SequenceSession::LadderEditRejected(bool ladderOpen)
{
    ladder::LadderCommitHook hook(ladder, steps.g_stepTable, check_, ladderPrompt_);
    hook.viewOpen = ladderOpen;
    // Only a result of 1 counts as rejected.
    return model::IsLadderEditPending(&hook) == 1;
}

bool SequenceSession::LadderCancel()
{
    // An unedited ladder closes without asking.
    if (ladder.g_ladderEdited && !ConfirmDiscard()) return false;
    RestoreBackup();
    return true;
}

bool SequenceSession::ConfirmDiscard()
{
    return prompt_.message(seqmsg::DiscardLadder, {}, model::Buttons::OkCancel, model::Icon::Question) ==
           model::Answer::Ok;
}

void SequenceSession::RestoreBackup() { steps.g_stepTable = ladder.g_stepTableBackup; }

void SequenceSession::ToggleComments()
{
    ladder.g_ladderShowComments = !ladder.g_ladderShowComments;
    // Showing comments leaves 6 visible rows and hiding them leaves 10. Example: when comments are
    // hidden, a scroll of kLadderRows-8 is clamped to kLadderRows-10.
    const int visible = ladder.g_ladderShowComments ? 6 : 10;
    if (ladder.g_ladderScrollRequest + visible > ladder::kLadderRows)
        ladder.g_ladderScrollRequest = ladder::kLadderRows - visible;
}

}  // namespace kravin::sequence

#include "controller.h"

#include <charconv>

namespace qvsim {

namespace {

// Upper-case digits, so a sum always goes out as two upper-case hex characters.
constexpr char kHex[] = "0123456789ABCDEF";

// Only exactly two ASCII decimal digits pass: "07" gives 7, while "7" and "0A" fail and leave out
// untouched.
bool twoDigits(std::string_view s, int& out)
{
    if (s.size() != 2 || s[0] < '0' || s[0] > '9' || s[1] < '0' || s[1] > '9') return false;
    out = (s[0] - '0') * 10 + (s[1] - '0');
    return true;
}

}  // namespace

// Adds every byte as unsigned, keeps the low 8 bits and writes them high nibble first; for
// "0001G01" the bytes add to 361 (0x169), leaving 0x69, so the sum is "69".
std::string FrameSum(std::string_view addressAndText)
{
    unsigned sum = 0;
    for (unsigned char c : addressAndText) sum += c;
    sum &= 0xFF;
    return {kHex[sum >> 4], kHex[sum & 15]};
}

// The sum covers the address and text only, not the STX.
std::string EncodeFrame(std::string_view address, std::string_view text)
{
    std::string body(address);
    body.append(text);
    return std::string(1, kStx) + body + FrameSum(body) + kCr;
}

std::string Answer::bytes() const
{
    // An unframed answer goes back bare, as the text and a CR with no address or sum.
    return framed ? EncodeFrame(address, text) : text + kCr;
}

Controller::Controller(std::vector<SimCard> cards) : cards_(std::move(cards))
{
    // An empty list still yields one default card, so index 0 always exists for active_ and the
    // lookups below.
    if (cards_.empty()) cards_.push_back(DefaultCard());
    // operator[] inserts an empty group 0 when it is absent, so a later G00 finds it.
    for (SimCard& c : cards_) c.bank0[0];  // group 0 is always there
}

int Controller::holder(int card, int group) const
{
    auto v8rtu = [](const SimCard& c) { return c.model.rfind("V8RTU", 0) == 0; };
    // card must be a valid index here; every caller either checks it or passes active_.
    if (group > 1 || !v8rtu(cards_[static_cast<std::size_t>(card)])) return card;
    for (std::size_t i = 0; i < cards_.size(); ++i)
        if (v8rtu(cards_[i])) return static_cast<int>(i);
    return card;
}

ItemTable& Controller::table(int card, int group)
{
    // The bank comes from the controller-wide bank_, and a card without a second bank always uses
    // bank0.
    SimCard& c = cards_[static_cast<std::size_t>(holder(card, group))];
    // Group 0 holds the selectors and stays reachable in the second bank.
    return group != 0 && bank_ == 2 && c.hasBank2() ? c.bank2 : c.bank0;
}

// Reads without creating entries: nullopt for an out-of-range card, a missing group or a missing
// item. Bank 2 picks bank2 and any other number bank0; unlike table, group 0 is not kept in bank0
// here.
std::optional<std::string> Controller::value(int card, int bank, int group, int item) const
{
    if (card < 0 || card >= static_cast<int>(cards_.size())) return std::nullopt;
    const SimCard& c = cards_[static_cast<std::size_t>(holder(card, group))];
    const ItemTable& t = bank == 2 ? c.bank2 : c.bank0;
    auto g = t.find(group);
    if (g == t.end()) return std::nullopt;
    auto i = g->second.find(item);
    if (i == g->second.end()) return std::nullopt;
    return i->second;
}

// An out-of-range card is ignored; otherwise the group and item are created as needed and
// overwritten.
void Controller::setValue(int card, int bank, int group, int item, std::string value)
{
    if (card < 0 || card >= static_cast<int>(cards_.size())) return;
    SimCard& c = cards_[static_cast<std::size_t>(holder(card, group))];
    (bank == 2 ? c.bank2 : c.bank0)[group][item] = std::move(value);
}

std::optional<std::string> Controller::value0(int card, int item) const { return value(card, 0, 0, item); }

std::pair<int, int> Controller::target(std::string_view line) const
{
    if (line.empty() || line.back() != kCr) return {-1, -1};
    std::string_view text = line.substr(0, line.size() - 1);
    if (!text.empty() && text.front() == kStx) {
        if (text.size() < 7) return {-1, -1};
        text = text.substr(5, text.size() - 7);
    }
    int n = 0;
    if (text.size() == 3 && text[0] == 'I' && twoDigits(text.substr(1), n)) return {group_, n};
    if (!text.empty() && text[0] == 'D') return {group_, item_};
    return {-1, -1};
}

// A card's own unit ID is matched first; an extra address answers for whichever card is active, so
// it never switches cards.
std::optional<int> Controller::cardForAddress(std::string_view address) const
{
    for (std::size_t i = 0; i < cards_.size(); ++i)
        if (cards_[i].unitId() == address) return static_cast<int>(i);
    for (const std::string& a : extraAddresses_)
        if (a == address) return active_;
    return std::nullopt;
}

// nullopt means no reply at all: no trailing CR, a frame under 7 bytes, a wrong sum or an unknown
// address.
std::optional<Answer> Controller::handle(std::string_view line)
{
    if (line.empty() || line.back() != kCr) return std::nullopt;
    Answer answer;
    std::string_view text = line.substr(0, line.size() - 1);
    if (!text.empty() && text.front() == kStx) {
        // STX, 4 address bytes, text, 2 sum digits.
        if (text.size() < 7) return std::nullopt;
        std::string_view body = text.substr(1, text.size() - 3);
        if (text.substr(text.size() - 2) != FrameSum(body)) return std::nullopt;
        answer.framed = true;
        answer.address = std::string(body.substr(0, 4));
        auto card = cardForAddress(answer.address);
        if (!card) return std::nullopt;
        // A framed command makes the addressed card active before its text runs; an unframed line
        // goes to whatever card is already active.
        active_ = *card;
        text = body.substr(4);
    }
    answer.card = active_;
    answer.text = handleText(active_, text);
    return answer;
}

std::string Controller::handleText(int card, std::string_view text)
{
    int n = 0;
    if (text.size() == 3 && text[0] == 'G' && twoDigits(text.substr(1), n)) {
        ItemTable& t = table(card, n);
        item_ = -1;
        // A blank card holds the groups of its kind (groups 1..14 in the second bank).
        const SimCard& c = cards_[static_cast<std::size_t>(card)];
        // t[n] creates the group on a blank card so that the find below succeeds.
        if (c.blank && (n == 0 || (bank_ == 0 ? BlankCardHoldsGroup(c.model, n) : n <= 14))) t[n];
        if (t.find(n) == t.end()) {
            group_ = -1;
            return "CNG";
        }
        group_ = n;
        return "COK";
    }
    if (text.size() == 3 && text[0] == 'I' && twoDigits(text.substr(1), n)) {
        if (group_ < 0) return "CNG";
        auto& items = table(card, group_)[group_];
        auto it = items.find(n);
        const SimCard& c = cards_[static_cast<std::size_t>(card)];
        if (it == items.end() && c.blank) {
            // An item of a blank device comes to be when it is written.
            item_ = n;
            // Item 10 of a blank card reads as the model's block number for the group and any
            // other unwritten item reads empty; item_ is set so a following D can write it.
            return n == 10 ? "D" + BlankBlockNumber(c.model, group_) : "D";
        }
        if (it == items.end() && c.sampleBlocks && bank_ == 0 && SampleBlockTakesItem(group_, n)) {
            // The group holds the items of the block written into it; unwritten, one reads empty.
            item_ = n;
            return "D";
        }
        if (it == items.end()) {
            item_ = -1;
            return "CNG";
        }
        item_ = n;
        return "D" + it->second;
    }
    if (!text.empty() && text[0] == 'D') {
        // Both a group and an item must be selected. DU and DD read through operator[], so on an
        // unwritten item they answer a bare "D" and leave an empty entry behind.
        if (group_ < 0 || item_ < 0) return "CNG";
        // The hand-held unit's UP and DOWN in data entry: the value is shown, never changed.
        if (text == "DU" || text == "DD") return "D" + table(card, group_)[group_][item_];
        std::string value(text.substr(1));
        // A value over 19 characters is refused and the stored value stays as it was.
        if (value.size() > 19) return "CNG";
        return writeItem(card, std::move(value));
    }
    return "CNG";
}

std::string Controller::writeItem(int card, std::string value)
{
    // With more than one card, writing a card's selector to group 0 item 0 in bank 0 makes that
    // card active and stores the value in its group 0; this returns before the bank switch below
    // is tried.
    if (group_ == 0 && item_ == 0 && bank_ == 0 && cards_.size() > 1) {
        // The selector picks another card: its own selection starts empty.
        for (std::size_t i = 0; i < cards_.size(); ++i) {
            if (cards_[i].selector == value) {
                active_ = static_cast<int>(i);
                table(active_, 0)[0][0] = value;
                return "D" + value;
            }
        }
    }
    // On a card with a second bank, "0" or "2" switches bank_ for all later lookups and is stored
    // straight into bank0, where group 0 always lives; any other value falls through to a plain
    // write.
    if (group_ == 0 && item_ == 0 && cards_[static_cast<std::size_t>(card)].hasBank2() && (value == "0" || value == "2")) {
        bank_ = value == "2" ? 2 : 0;
        cards_[static_cast<std::size_t>(card)].bank0[0][0] = value;
        return "D" + value;
    }
    // The "1" itself is not stored; the clear only rewrites items that already exist, and clears_
    // counts each clear.
    if (group_ == 0 && item_ == 95 && bank_ == 0 && value == "1") {
        // A cleared card holds no block: item 10 reads "**" (no block), every other item 0.
        SimCard& c = cards_[static_cast<std::size_t>(card)];
        for (ItemTable* t : {&c.bank0, &c.bank2})
            for (auto& [g, items] : *t)
                if (g != 0)
                    for (auto& [i, v] : items) v = i == 10 ? "**" : "0";
        ++clears_;
        return "D1";
    }
    // A strict card refuses writes outside group 0 unless group 0 item 1 reads "1"; a missing item
    // counts as a refusal.
    if (cards_[static_cast<std::size_t>(card)].strict && group_ != 0) {
        const auto mode = value0(card, 1);
        if (!mode || *mode != "1") return "CNG";
    }
    // Plain write: creates the item if needed and echoes the stored value.
    auto& slot = table(card, group_)[group_][item_];
    slot = std::move(value);
    return "D" + slot;
}

}  // namespace qvsim

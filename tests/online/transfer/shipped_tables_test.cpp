// The shipped master tables agree with every rule of the transfers and the monitor that
// reads them, over every kind and version they define: a later change of the tables that
// breaks one is caught here.
#include "KRAVinA.h"
#include "monitor_engine.h"
#include "online_commands.h"
#include "services.h"
#include "shipped_upload.h"
#include "upload_model.h"
#include "upload_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kravin::online {
namespace {

std::string trimmedKind(const std::string& name)
{
    const std::size_t end = name.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : name.substr(0, end + 1);
}

class ShippedTables : public ::testing::Test {
protected:
    void SetUp() override
    {
        model::LoadCardKindMasters(masters, KRAVIN_SAMPLE_TABLES "/");
        test::UseShippedTables(setup, masters);
        ASSERT_GT(masters.card.find("QV200"), 0);
    }

    // The kinds of a master (trimmed names) with their versions.
    static std::vector<std::pair<std::string, std::vector<std::string>>> kindsOf(const model::CardKindMaster& m)
    {
        std::vector<std::pair<std::string, std::vector<std::string>>> out;
        for (int k = 1; k < model::kKindEntries && !m.name[static_cast<std::size_t>(k)].empty(); ++k) {
            std::vector<std::string> versions;
            for (const std::string& v : m.versions[static_cast<std::size_t>(k)])
                if (!v.empty()) versions.push_back(v);
            out.emplace_back(trimmedKind(m.name[static_cast<std::size_t>(k)]), versions);
        }
        return out;
    }

    UploadModelInfo describe(const std::string& kind, const std::string& version)
    {
        const std::optional<UploadModelInfo> info = setup.describe(kind, version);
        EXPECT_TRUE(info) << kind << " " << version;
        return info.value_or(UploadModelInfo{});
    }

    // Every group a version of the card kind lists a block for.
    std::set<int> groupsOf(const std::string& kind)
    {
        std::set<int> groups;
        for (const std::string& v : masters.card.versions[static_cast<std::size_t>(masters.card.find(kind))]) {
            if (v.empty()) break;
            const UploadModelInfo info = describe(kind, v);
            for (int g = 0; g < 100; ++g)
                if (!info.validCodes[static_cast<std::size_t>(g)].empty()) groups.insert(g);
        }
        return groups;
    }

    // Each kind version of both masters once, with its tables.
    template <class Visit>
    void forEachKindVersion(Visit visit)
    {
        std::set<std::string> seen;
        for (const auto* master : {&masters.station, &masters.card})
            for (const auto& [kind, versions] : kindsOf(*master))
                for (const std::string& v : versions)
                    if (seen.insert(kind + " " + v).second) visit(kind, v, describe(kind, v));
    }

    model::CardKindMasters masters;
    UploadSetup setup;
};

// A device reports its card type code (group 0 item 96); the upload names the new unit from
// it and the download checks it. Every card kind is listed under one code, which names it
// back: a special code by whether the kind answers group 98 (its tables list that group);
// code 0 by group 1's block number ("**", no block: a TQRW; "31": a 63WH, the only two the
// download's check lets through); any other code through the card type table.
TEST_F(ShippedTables, EveryCardKindIsNamedByTheCodeItReports)
{
    for (const auto& [kind, versions] : kindsOf(masters.card)) {
        if (kind.back() == '$') continue;  // a virtual card is no device of its own
        SCOPED_TRACE(kind);
        std::string padded = kind;
        padded.resize(8, ' ');
        std::vector<int> codes;
        for (int c = 0; c < static_cast<int>(setup.cardTypes.size()); ++c)
            for (const std::string& n : setup.cardTypes[static_cast<std::size_t>(c)])
                if (n == padded) codes.push_back(c);
        ASSERT_EQ(codes.size(), 1u) << ::testing::PrintToString(codes);
        const int code = codes.front();
        const std::set<int> groups = groupsOf(kind);
        if (code == 0) {
            std::set<std::string> numbers;
            for (const std::string& v : versions) {
                const UploadModelInfo info = describe(kind, v);
                for (const std::string& c : info.validCodes[1]) numbers.insert(c.substr(0, 2));
            }
            if (numbers.empty()) {
                EXPECT_EQ(kind, "TQRW") << "group 1 without a block reads \"**\"";
            } else {
                EXPECT_EQ(kind, "63WH");
                EXPECT_EQ(numbers, std::set<std::string>{"31"});
            }
        } else if (!SpecialCardName(code, true).empty()) {
            const std::string named = SpecialCardName(code, groups.count(98) != 0);
            // Code 14 without group 98 lets the user choose among its names.
            if (!(code == 14 && named.empty())) {
                EXPECT_EQ(named, padded) << "code " << code;
            }
        }
    }
    // A kind the special-code table names is listed under that code, and answers group 98
    // as the name asks.
    for (const int code : {14, 24, 26, 27, 28, 29, 31, 32, 33})
        for (const bool group98 : {false, true}) {
            const std::string named = SpecialCardName(code, group98);
            if (named.empty() || masters.card.find(named) <= 0) continue;
            SCOPED_TRACE(named);
            const auto& listed = setup.cardTypes[static_cast<std::size_t>(code)];
            EXPECT_NE(std::find(listed.begin(), listed.end(), named), listed.end()) << "code " << code;
            EXPECT_EQ(groupsOf(trimmedKind(named)).count(98), group98 ? 1u : 0u);
        }
    // Every name the card type table gives is a card kind an upload can create.
    for (std::size_t c = 0; c < setup.cardTypes.size(); ++c)
        for (const std::string& n : setup.cardTypes[c]) EXPECT_GT(masters.card.find(n), 0) << c << " " << n;
}

// The upload creates a unit of a kind and version of the card master, in a station slot as
// well: every station kind and version is one.
TEST_F(ShippedTables, EveryStationKindAndVersionIsOneTheUploadCreates)
{
    for (const auto& [kind, versions] : kindsOf(masters.station)) {
        const int card = masters.card.find(kind);
        ASSERT_GT(card, 0) << kind;
        for (const std::string& v : versions) EXPECT_GE(masters.card.findVersion(card, v), 0) << kind << " " << v;
    }
}

// A transfer talks at the speed of its port row's device kind (a QVxxx row at the QV100's),
// the monitor at the card kind's own: every kind a row that has a kind of its own serves runs
// at that speed.
TEST_F(ShippedTables, EveryKindRunsAtTheSpeedOfTheRowsThatServeIt)
{
    int served = 0;
    for (const char* device : {"QVxxx(JOV-US)", "QVxxx(JOV-IRDA)", "TJK5(JOV-US)", "TJK5(JOV-IRU)", "TJW(JOV-US)",
                               "V8RTU(JOV-US)", "TQN(JOV-UM)"}) {
        const std::vector<int> speeds = DeviceKindBaudIndexes(masters, device);
        if (speeds.size() != 1) continue;  // a row of several speeds finds the device's
        for (const auto* master : {&masters.station, &masters.card})
            for (int k = 1; k < model::kKindEntries && !master->name[static_cast<std::size_t>(k)].empty(); ++k) {
                if (!model::IsDeviceUsableForModel(master->name[static_cast<std::size_t>(k)], device)) continue;
                ++served;
                EXPECT_EQ(master->speedCode[static_cast<std::size_t>(k)], speeds.front())
                    << master->name[static_cast<std::size_t>(k)] << " on " << device;
            }
    }
    EXPECT_GT(served, 12);
}

// Every ladder cycle of the monitor reads two items of the ladder's group: every block a
// sequence group takes defines them, so a card holds them.
TEST_F(ShippedTables, EverySequenceBlockHoldsTheItemsTheLadderMonitorReads)
{
    int sequenceBlocks = 0;
    forEachKindVersion([&](const std::string& kind, const std::string& version, const UploadModelInfo& info) {
        std::set<std::string> codes;
        for (int g = 81; g <= 92; ++g)
            for (const std::string& c : info.validCodes[static_cast<std::size_t>(g)]) codes.insert(c);
        for (const std::string& code : codes) {
            ++sequenceBlocks;
            ASSERT_EQ(info.blocks.count(code), 1u) << kind << " " << version << " " << code;
            for (int item : {kFirstLadderItem, kSecondLadderItem}) {
                const std::string& type = info.blocks.at(code)[static_cast<std::size_t>(item)].type;
                EXPECT_FALSE(type.empty() || type.rfind("NON", 0) == 0)
                    << kind << " " << version << " " << code << " item " << item;
            }
        }
    });
    EXPECT_GT(sequenceBlocks, 0);
}

// Select Contact lists every digital terminal of a block, and the ladder refuses terminal
// 00 ("Cannot specify terminal number 00."): no block has a digital terminal there.
TEST_F(ShippedTables, NoBlockHasADigitalTerminalTheLadderRefuses)
{
    int digital = 0;
    forEachKindVersion([&](const std::string& kind, const std::string& version, const UploadModelInfo& info) {
        std::string model = kind;
        model.resize(8, ' ');
        for (const auto& [code, items] : info.blocks) {
            ASSERT_EQ(KRAVinA_Block_Inf_Select(model.c_str(), version.c_str(), code.substr(2).c_str(),
                                               KRAVIN_SAMPLE_TABLES "/"),
                      0)
                << kind << " " << version << " " << code;
            for (int t = 0; t < KRAVINA_DEF_LINES; ++t) {
                char type[KRAVINA_DEF_TYPE_SIZE] = {};
                KRAVinA_Block_Inf_Get(1, t, type, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
                if (type[0] != 'D') continue;
                ++digital;
                EXPECT_NE(t, 0) << kind << " " << version << " " << code;
            }
        }
    });
    EXPECT_GT(digital, 0);
}

// A ladder contact or coil, and the monitor of a terminal, read the item its terminal
// names: a digital terminal names a state (a flag, the controller's own too) or a digital
// link, an analog terminal a number or an analog link. A block definition whose terminal
// names its block number or a step code reads no state.
TEST_F(ShippedTables, EveryTerminalNamesAnItemOfItsKind)
{
    // The type without the controller's own "FA_"; "INTn" and "FLOATn" with a digit count.
    auto base = [](std::string_view t) {
        if (t.rfind("FA_", 0) == 0) t.remove_prefix(3);
        return std::string(t);
    };
    auto counted = [](const std::string& t, std::string_view prefix) {
        return t.size() > prefix.size() && t.rfind(prefix, 0) == 0 &&
               std::all_of(t.begin() + static_cast<std::ptrdiff_t>(prefix.size()), t.end(),
                           [](char c) { return c >= '0' && c <= '9'; });
    };
    auto fits = [&](char kind, const std::string& itemType) {
        const std::string t = base(itemType);
        if (kind == 'D') return t == "FLAG" || t == "HEX_FLAG" || t == "ITEMCOM";
        return counted(t, "INT") || counted(t, "FLOAT") || t == "ANACOM";
    };
    std::map<char, int> terminals;
    forEachKindVersion([&](const std::string& kind, const std::string& version, const UploadModelInfo& info) {
        std::string model = kind;
        model.resize(8, ' ');
        for (const auto& [code, items] : info.blocks) {
            SCOPED_TRACE(kind + " " + version + " " + code);
            ASSERT_EQ(KRAVinA_Block_Inf_Select(model.c_str(), version.c_str(), code.substr(2).c_str(),
                                               KRAVIN_SAMPLE_TABLES "/"),
                      0);
            for (int t = 0; t < KRAVINA_DEF_LINES; ++t) {
                char type[KRAVINA_DEF_TYPE_SIZE] = {}, name[KRAVINA_DEF_NAME_SIZE] = {};
                char number[KRAVINA_DEF_EXTRA_SIZE] = {};
                KRAVinA_Block_Inf_Get(1, t, type, name, nullptr, nullptr, nullptr, nullptr, number);
                const std::string_view ty(type);
                if (ty.empty() || ty.rfind("NON", 0) == 0) continue;
                ASSERT_TRUE(ty == "A" || ty == "D") << "terminal " << t << " of type " << ty;
                const std::string_view n(number);
                ASSERT_TRUE(n.size() >= 1 && n.size() <= 2 && std::all_of(n.begin(), n.end(), [](char c) {
                                return c >= '0' && c <= '9';
                            }))
                    << "terminal " << t << " names item \"" << n << "\"";
                const int item = std::stoi(std::string(n));
                const std::string& itemType = items[static_cast<std::size_t>(item)].type;
                EXPECT_TRUE(fits(ty[0], itemType))
                    << ty << " terminal " << t << " \"" << name << "\" names item " << item << " of type \""
                    << itemType << "\"";
                ++terminals[ty[0]];
            }
        }
    });
    EXPECT_GT(terminals['D'], 0);
    EXPECT_GT(terminals['A'], 0);
}

}  // namespace
}  // namespace kravin::online

// The bus library calls the online functions make, as a table that tests can replace and
// the unit-link lookup narrows (a close that leaves the bus to its other users, requests
// that take their turns). Only the link hub hands out the library's own functions.
#pragma once

#include "vuken.h"

#include <functional>
#include <optional>

namespace kravin::online {

struct BusApi {
    std::function<void()> cycle;
    std::function<void()> close;
    std::function<int()> status;
    std::function<int(int operation, int address, BusItemRequest* request, char** reply)> items;
    // Cyclic values at a cyclic-data address: an analog terminal's value, a digital
    // terminal's width low bits; none when refused.
    std::function<std::optional<short>(int address)> analogCycle;
    std::function<std::optional<unsigned>(int address, int width)> digitalCycle;

private:
    friend class LinkHub;
    friend struct LinkTestAccess;
    // The library's own functions.
    static BusApi Vuken()
    {
        return {&kilnbus_cycle,
                &kilnbus_close,
                &get_kilnbus_status,
                &rw_dcs_items,
                [](int address) -> std::optional<short> { return get_ax_cycdata(address); },
                [](int address, int width) -> std::optional<unsigned> { return get_dx_cycdata(address, width); }};
    }
};

}  // namespace kravin::online

// The bus library calls the online functions make, as a table that tests can replace and
// the unit-link lookup narrows (a close that leaves the bus to its other users, requests
// that take their turns). Only the link hub hands out the library's own functions.
#pragma once

#include "vuken.h"

#include <functional>

namespace kravin::online {

struct BusApi {
    std::function<void()> cycle;
    std::function<void()> close;
    std::function<int()> status;
    std::function<int(int operation, int address, BusItemRequest* request, char** reply)> items;

private:
    friend class LinkHub;
    friend struct LinkTestAccess;
    // The library's own functions.
    static BusApi Vuken() { return {&kilnbus_cycle, &kilnbus_close, &get_kilnbus_status, &rw_dcs_items}; }
};

}  // namespace kravin::online

// The tests' own way past the unit-link lookup: a key to make a serial link of their own,
// the bus library's calls, and a hub's link of a port, for the runs and the monitor they
// drive directly.
#pragma once

#include "bus_api.h"
#include "link_hub.h"
#include "monitor_engine.h"
#include "serial_link.h"

#include <memory>
#include <string>

namespace kravin::online {

struct LinkTestAccess {
    static LinkKey Key() { return {}; }
    static BusApi Bus() { return BusApi::Vuken(); }
    static std::shared_ptr<SerialLink> Serial(LinkHub& hub, const std::string& port) { return hub.Serial(port); }
    // A monitor start with the link of state's hub it names.
    static MonitorStart Start(OnlineState& state, OnlineLink link, std::string port = {}, int baudIndex = 1)
    {
        LinkHub& hub = *state.Links();
        MonitorStart start;
        start.link = link;
        start.portName = std::move(port);
        start.baudIndex = baudIndex;
        if (start.link == OnlineLink::Bus)
            start.bus = Bus();
        else
            start.serial = hub.Serial(start.portName);
        start.queue = hub.Queue(start.Link());
        return start;
    }
};

}  // namespace kravin::online

// The HT-9 simulation in the running tool: the connection chosen before the view opens
// (serial: the connection device row; bus: the current unit), the link taken for it and
// given back when it closes, and "Network HT-9" (40419).
#pragma once

#include "online_services.h"

#include "ht9_view.h"
#include "monitor_engine.h"

#include <memory>
#include <string>

class QWidget;

namespace kravin::shell {

class OnlineShell;

namespace ht9cmd {
constexpr int NetworkHt9 = 40419;
}

class Ht9Shell {
public:
    Ht9Shell(const OnlineServices& services, OnlineShell& online);
    ~Ht9Shell();

    // Before the view is made: the connection is chosen and the link taken; false = none.
    bool prepare();
    // The view over the prepared connection.
    QWidget* makeView();
    // "Network HT-9": the view in bus mode, or the open one brought to the top.
    void openNetwork();
    // The open view, or null.
    online::ht9::Ht9View* view() const;
    // The open view is the network one ("Network HT-9").
    bool networkOpen() const;
    // Closes the view's frame and waits (bounded) until the view has let go of its link.
    void closeView();
    // The network view, when open, gets its READ key and the unit goes back to reading
    // before a network transfer starts beside it; waits (bounded) for the key's exchange.
    void readBeforeNetworkTransfer();

private:
    // Serial: the port the view opens on and its device kind, kept as the HT-9's own;
    // false = none.
    bool choosePort();
    // The link the view uses.
    online::LinkId viewLink() const;

    OnlineServices s_;
    OnlineShell& online_;
    bool network_ = false;        // the next opening is the network one
    bool openedNetwork_ = false;  // the view was opened as the network one
    online::ht9::Ht9Mode mode_ = online::ht9::Ht9Mode::Serial;
    std::string port_;
    online::ht9::Ht9Target target_;
    // The address framed kinds use: an IR card's own unit ID; empty: the programming-unit ID.
    std::string unitId_;
    bool irCard_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kravin::shell

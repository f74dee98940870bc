// The running shell beside the controller simulator on a pseudo-terminal, whose port the
// tool is offered as an extra serial port, as ./run.sh offers it.
#pragma once

#include "pty_server.h"
#include "shell_fixture.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kravin::test {

class SimulatorShellFixture : public ShellFixture {
protected:
    std::unique_ptr<qvsim::PtyServer> server;

    // The simulator serves these cards, instead of those it served; a running tool is
    // offered its port.
    void serve(std::vector<qvsim::SimCard> cards)
    {
        if (server) server->stop();
        server = std::make_unique<qvsim::PtyServer>(std::move(cards));
        std::string error;
        ASSERT_TRUE(server->start(error)) << error;
        if (profile) offerPort();
    }

    // The simulator serves these cards, then the tool starts and is offered its port.
    void startBeside(std::vector<qvsim::SimCard> cards)
    {
        ASSERT_NO_FATAL_FAILURE(serve(std::move(cards)));
        ASSERT_NO_FATAL_FAILURE(start());
        offerPort();
    }

    // The tool lists the simulator's port among its serial ports.
    void offerPort()
    {
        profile->setValue(QStringLiteral("KRAVin/EXTRA_PORTS"), QString::fromStdString(server->devicePath()));
    }
};

}  // namespace kravin::test

/*
 * Keeps one SerialLink and one ExchangeQueue for each serial port, keyed by PortDevicePath, plus
 * one queue shared by every bus user. All maps are guarded by one mutex, and entries are made
 * lazily and never removed. PortRun brackets a run on a shared port. Begin takes the port's queue
 * turn and records whether the port was open, its baud index and its name. End reopens the port at
 * that speed if the run left it otherwise, then releases the turn.
 */
#include "link_hub.h"

namespace kravin::online {

// The path goes through PortDevicePath, the same key Serial and Find use, so a LinkId always
// matches its hub entry.
LinkId LinkId::Serial(const std::string& portName) { return {OnlineLink::Serial, PortDevicePath(portName)}; }

LinkHub::LinkHub(SerialLinkSettings settings) : settings_(std::move(settings)) {}

std::shared_ptr<SerialLink> LinkHub::Serial(const std::string& portName)
{
    const std::string path = PortDevicePath(portName);
    std::lock_guard lock(mutex_);
    // operator[] inserts a null entry on the first lookup, and the next line fills it while the
    // lock is still held.
    std::shared_ptr<SerialLink>& link = serial_[path];
    // A new link takes the hub's current settings; later SetSettings calls reach it through the
    // loop over serial_.
    if (!link) link = std::make_shared<SerialLink>(LinkKey(), settings_);
    return link;
}

std::shared_ptr<const SerialLink> LinkHub::Find(const std::string& portName) const
{
    const std::string path = PortDevicePath(portName);
    std::lock_guard lock(mutex_);
    const auto it = serial_.find(path);
    // Find never creates anything, so an unused port stays absent.
    return it == serial_.end() ? nullptr : it->second;
}

std::shared_ptr<ExchangeQueue> LinkHub::Queue(const LinkId& id)
{
    std::lock_guard lock(mutex_);
    // path is ignored for the bus: every bus LinkId gets the same queue.
    if (id.kind == OnlineLink::Bus) return busQueue_;
    std::shared_ptr<ExchangeQueue>& queue = serialQueues_[id.path];
    if (!queue) queue = std::make_shared<ExchangeQueue>();
    return queue;
}

void LinkHub::SetSettings(SerialLinkSettings settings)
{
    std::lock_guard lock(mutex_);
    settings_ = std::move(settings);
    for (auto& [path, link] : serial_) link->setSettings(settings_);
}

bool LinkHub::AnySerialOpen() const
{
    std::lock_guard lock(mutex_);
    for (const auto& [path, link] : serial_)
        if (link->isOpen()) return true;
    return false;
}

PortRun::PortRun(std::shared_ptr<SerialLink> link, std::shared_ptr<ExchangeQueue> queue)
    : link_(std::move(link)), queue_(std::move(queue))
{
}

bool PortRun::Begin(std::chrono::milliseconds bound, const std::function<bool()>& giveUp)
{
    if (queue_) {
        turn_ = queue_->Take(this, bound, giveUp);
        if (!turn_) return false;
    }
    begun_ = true;
    wasOpen_ = link_->isOpen();
    baudIndex_ = link_->baudIndex();
    portName_ = link_->portName();
    return true;
}

void PortRun::End()
{
    if (!begun_) return;
    begun_ = false;
    // The other user goes on at its own speed.
    if (wasOpen_ && !(link_->isOpen() && link_->baudIndex() == baudIndex_)) link_->OpenComPort(baudIndex_, portName_);
    turn_.Release();
}

}  // namespace kravin::online

#pragma once
// The process's default notification centre: named notifications with a text dictionary,
// delivered synchronously to every observer of the name, in the order they subscribed.
// Main thread only, like the window's notifications it carries ("addImage", "sizeChange",
// "CloseImages", ...).

#include <functional>
#include <map>
#include <string>

namespace platform {

using NotificationInfo = std::map<std::string, std::string>;
using NotificationHandler = std::function<void(const std::string& object, const NotificationInfo& info)>;

class NotificationCenter {
public:
    static NotificationCenter& defaultCenter();

    // `owner` identifies the subscription for removeObserver; one owner may subscribe to a
    // name several times, and each subscription is called.
    void addObserver(const void* owner, const std::string& name, NotificationHandler handler);
    void removeObserver(const void* owner, const std::string& name);
    void removeObserver(const void* owner);
    // `object` stands for the sender object (a text here, such as a theme name).
    void postNotificationName(const std::string& name, const std::string& object = {},
                              const NotificationInfo& info = {});

private:
    struct Subscription {
        const void* owner;
        std::string name;
        NotificationHandler handler;
    };
    unsigned long m_order = 0;
    std::map<unsigned long, Subscription> m_subscriptions;
};

}  // namespace platform

/*
 * Stores subscriptions in a map keyed by a rising counter and delivers a posted name by calling
 * the matching handlers before returning. The map has no lock.
 */
#include "platform/notification_center.h"

#include <vector>

namespace platform {

NotificationCenter& NotificationCenter::defaultCenter() {
    static auto* center = new NotificationCenter();
    return *center;
}

void NotificationCenter::addObserver(const void* owner, const std::string& name,
                                     NotificationHandler handler) {
    // The key is never reused: with 0, 1 and 2 taken and 1 removed, the next is still 3, so map
    // order stays subscription order.
    m_subscriptions.emplace(m_order++, Subscription{owner, name, std::move(handler)});
}

void NotificationCenter::removeObserver(const void* owner, const std::string& name) {
    for (auto it = m_subscriptions.begin(); it != m_subscriptions.end();) {
        if (it->second.owner == owner && it->second.name == name)
            it = m_subscriptions.erase(it);
        else
            ++it;
    }
}

void NotificationCenter::removeObserver(const void* owner) {
    for (auto it = m_subscriptions.begin(); it != m_subscriptions.end();) {
        if (it->second.owner == owner)
            it = m_subscriptions.erase(it);
        else
            ++it;
    }
}

void NotificationCenter::postNotificationName(const std::string& name, const std::string& object,
                                              const NotificationInfo& info) {
    // Observers may subscribe or leave while the notification is delivered.
    std::vector<NotificationHandler> handlers;
    for (const auto& [order, subscription] : m_subscriptions) {
        // Copying keeps this loop's iterators out of reach of handlers that change the map. A
        // handler removed during delivery is still called this once; one added waits for the next
        // post.
        if (subscription.name == name) handlers.push_back(subscription.handler);
    }
    for (const auto& handler : handlers) handler(object, info);
}

}  // namespace platform

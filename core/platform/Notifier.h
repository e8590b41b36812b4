#pragma once

#include <functional>
#include <string>

namespace keldra {

// Local desktop notifications. A later notification with the same identifier replaces the earlier one.
class Notifier {
public:
    virtual ~Notifier() = default;
    // Silent, shown at once; dropped quietly when the desktop does not show notifications.
    virtual void postNotification(const std::string& identifier, const std::string& title,
                                  const std::string& body) = 0;
    // What a click on a notification runs, with the identifier it was posted with (on the thread that made
    // the notifier); an empty one clears it. Notifiers that learn of no clicks never call it.
    virtual void setActivationHandler(std::function<void(const std::string& identifier)> handler) {
        (void)handler;
    }
};

} // namespace keldra

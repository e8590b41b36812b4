#include "platform/notify/DBusNotifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

namespace keldra {

namespace {
// A service that never answers must not hold later posts of the same identifier for long.
constexpr int callTimeoutMs = 10000;
const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");
const QString interfaceName = QStringLiteral("org.freedesktop.Notifications");
// The installed desktop entry (org.orlivane.keldra.desktop, without ".desktop") and its icon.
const QString applicationEntry = QStringLiteral("org.orlivane.keldra");
const QString defaultAction = QStringLiteral("default");

// Receives the service's signals on the owning thread.
class ActionWatch final : public QObject {
    Q_OBJECT
public:
    explicit ActionWatch(std::function<void(uint, const QString&)> invoked, QObject* parent)
        : QObject(parent), invoked_(std::move(invoked)) {}

public slots:
    void actionInvoked(uint id, const QString& action) { invoked_(id, action); }

private:
    std::function<void(uint, const QString&)> invoked_;
};

} // namespace

DBusNotifier::DBusNotifier(QDBusConnection connection, QString service)
    : connection_(std::move(connection)), service_(std::move(service)) {
    auto* watch =
        new ActionWatch([this](uint id, const QString& action) { actionInvoked(id, action); }, &context_);
    connection_.connect(service_, objectPath, interfaceName, QStringLiteral("ActionInvoked"), watch,
                        SLOT(actionInvoked(uint, QString)));
}

void DBusNotifier::setActivationHandler(std::function<void(const std::string& identifier)> handler) {
    activated_ = std::move(handler);
}

void DBusNotifier::actionInvoked(uint32_t id, const QString& action) {
    if (action != defaultAction || id == 0 || !activated_) {
        return;
    }
    for (const auto& [identifier, entry] : entries_) {
        if (entry.shownId == id) {
            // A copy: the handler may replace itself.
            const auto handler = activated_;
            handler(identifier);
            return;
        }
    }
}

// Deleting context_ deletes the watchers of calls still in flight, so no answer reaches a dead notifier.
DBusNotifier::~DBusNotifier() = default;

void DBusNotifier::postNotification(const std::string& identifier, const std::string& title,
                                    const std::string& body) {
    Post post{QString::fromStdString(title), QString::fromStdString(body)};
    // Runs at once on the owning thread, else queued to it: all bookkeeping stays on one thread.
    QMetaObject::invokeMethod(
        &context_,
        [this, identifier, post = std::move(post)]() mutable { enqueue(identifier, std::move(post)); },
        Qt::AutoConnection);
}

void DBusNotifier::enqueue(const std::string& identifier, Post post) {
    Entry& entry = entries_[identifier];
    if (entry.awaitingAnswer) {
        entry.waiting.push_back(std::move(post));
        return;
    }
    send(identifier, post);
}

void DBusNotifier::send(const std::string& identifier, const Post& post) {
    Entry& entry = entries_[identifier];
    QDBusMessage call =
        QDBusMessage::createMethodCall(service_, objectPath, interfaceName, QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("suppress-sound"), true);
    hints.insert(QStringLiteral("desktop-entry"), applicationEntry);
    // The default action is the click on the notification itself; its label is not shown as a button.
    const QStringList actions{defaultAction, QStringLiteral("Open")};
    call << QStringLiteral("Orlivane Keldra Backup") << uint{entry.shownId} << applicationEntry << post.title
         << post.body << actions << hints << int{-1};
    entry.awaitingAnswer = true;
    auto* watcher = new QDBusPendingCallWatcher(connection_.asyncCall(call, callTimeoutMs), &context_);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &context_,
                     [this, identifier](QDBusPendingCallWatcher* finished) {
                         finished->deleteLater();
                         const QDBusPendingReply<uint> reply = *finished;
                         // Without a service (or with an error) the notification is dropped quietly, as the
                         // desktop would; the number of an earlier one is kept.
                         answered(identifier, reply.isValid() ? reply.value() : 0);
                     });
}

void DBusNotifier::answered(const std::string& identifier, uint32_t id) {
    Entry& entry = entries_[identifier];
    entry.awaitingAnswer = false;
    if (id != 0) {
        entry.shownId = id;
    }
    if (!entry.waiting.empty()) {
        const Post next = std::move(entry.waiting.front());
        entry.waiting.pop_front();
        send(identifier, next);
    }
}

} // namespace keldra

#include "DBusNotifier.moc"

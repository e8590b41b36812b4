/*
 * Runs a Notifications server on a thread of its own. The constructor starts the Server thread and
 * blocks until run() has connected, registered and published the outcome under the owner's mutex.
 * The Service virtual object records each Notify call into the owner and schedules its reply on
 * that thread's event loop, which runs until the destructor quits it. The accessors and
 * invokeAction read the same mutex-guarded fields from the test's thread.
 */
#include "tests/support/NotificationRecorder.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QTimer>
#include <atomic>

namespace keldra::test {

namespace {
const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");
const QString desktopName = QStringLiteral("org.freedesktop.Notifications");
} // namespace

class NotificationRecorder::Server final : public QThread {
public:
    explicit Server(NotificationRecorder& owner) : owner_(owner) {}

    void run() override {
        // Each recorder in the process gets its own connection name, so the disconnectFromBus at
        // the end of run() drops only this recorder's connection.
        static std::atomic<int> counter{0};
        const QString connectionName = QStringLiteral("keldra-notification-recorder-%1").arg(++counter);
        {
            Service service(owner_);
            auto connection = QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName);
            const bool desktop = owner_.name_ == Name::desktop;
            const bool ok = connection.isConnected() &&
                            connection.registerVirtualObject(objectPath, &service) &&
                            (!desktop || connection.registerService(desktopName));
            {
                // ready_ is set even when setup failed, so the constructor's wait always ends.
                // serving_ then tells the test whether anything answers.
                std::lock_guard guard(owner_.mutex_);
                owner_.serving_ = ok;
                owner_.service_ = connection.baseService();
                owner_.connectionName_ = connectionName;
                owner_.ready_ = true;
            }
            owner_.started_.notify_all();
            if (ok) {
                // The event loop delivers the delayed replies until the destructor calls quit().
                // The registrations are then undone before the connection goes.
                exec();
                if (desktop) {
                    connection.unregisterService(desktopName);
                }
                connection.unregisterObject(objectPath);
            }
        }
        QDBusConnection::disconnectFromBus(connectionName);
    }

private:
    class Service final : public QDBusVirtualObject {
    public:
        explicit Service(NotificationRecorder& owner) : owner_(owner) {}

        bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
            // Only a Notify with all eight arguments is taken, and anything else is left
            // unhandled. The eighth argument is not kept.
            if (message.member() != QStringLiteral("Notify") || message.arguments().size() != 8) {
                return false;
            }
            const auto arguments = message.arguments();
            Notification received{arguments[0].toString(),
                                  arguments[1].toUInt(),
                                  arguments[2].toString(),
                                  arguments[3].toString(),
                                  arguments[4].toString(),
                                  arguments[5].toStringList(),
                                  qdbus_cast<QVariantMap>(arguments[6]),
                                  0};
            // A replacement answers with the number it names. Otherwise numbering continues from
            // lastId_, so the first new notification gets 41 and the next 42.
            received.id = received.replacesId != 0 ? received.replacesId : ++lastId_;
            {
                std::lock_guard guard(owner_.mutex_);
                owner_.received_.push_back(received);
            }
            const QDBusMessage reply = message.createReply(QVariant::fromValue(received.id));
            NotificationRecorder& owner = owner_;
            // The reply waits answerDelay_ on this thread's event loop instead of blocking here,
            // so a later Notify is recorded at once. answered_ rises only once a reply has been
            // sent.
            QTimer::singleShot(owner_.answerDelay_, this, [connection, reply, &owner]() mutable {
                connection.send(reply);
                std::lock_guard guard(owner.mutex_);
                ++owner.answered_;
            });
            return true;
        }
        QString introspect(const QString&) const override { return {}; }

    private:
        NotificationRecorder& owner_;
        uint lastId_ = 40;
    };

    NotificationRecorder& owner_;
};

NotificationRecorder::NotificationRecorder(std::chrono::milliseconds answerDelay, Name name)
    : answerDelay_(answerDelay), name_(name) {
    thread_ = new Server(*this);
    thread_->start();
    std::unique_lock guard(mutex_);
    // Once this returns, serving() and service() no longer change.
    started_.wait(guard, [&] { return ready_; });
}

NotificationRecorder::~NotificationRecorder() {
    // quit() stops the loop in run(). wait() joins the thread before the Server is deleted, since
    // run() still refers to this object.
    thread_->quit();
    thread_->wait();
    delete thread_;
}

bool NotificationRecorder::serving() const {
    std::lock_guard guard(mutex_);
    return serving_;
}

QString NotificationRecorder::service() const {
    std::lock_guard guard(mutex_);
    return service_;
}

std::vector<NotificationRecorder::Notification> NotificationRecorder::received() const {
    std::lock_guard guard(mutex_);
    return received_;
}

void NotificationRecorder::invokeAction(uint id, const QString& action) const {
    QString name;
    {
        std::lock_guard guard(mutex_);
        name = connectionName_;
    }
    // Sent through the server's own connection, looked up by name, so the signal's sender is the
    // recorder, as it would be the desktop. The desktop's interface name is used in either naming
    // mode.
    QDBusMessage signal =
        QDBusMessage::createSignal(objectPath, desktopName, QStringLiteral("ActionInvoked"));
    signal << id << action;
    QDBusConnection(name).send(signal);
}

std::size_t NotificationRecorder::answered() const {
    std::lock_guard guard(mutex_);
    return answered_;
}

} // namespace keldra::test

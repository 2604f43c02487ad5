#pragma once

#include "helper/discovery.h"

#include <QString>

#include <memory>
#include <optional>

// One GATT link of a run: the client, the disconnect bookkeeping that the
// connect and session commands share, and the release of the link however
// the run ends.
class ClientScope
{
public:
    explicit ClientScope(const QString &address);
    ~ClientScope();

    ClientScope(const ClientScope &) = delete;
    ClientScope &operator=(const ClientScope &) = delete;

    // Creates the client; false with the library's reason.
    bool create(const HelperContext &context, const ClientTarget &target, double timeout, std::optional<int> mtu,
                BleOutcome *failure);
    BleOutcome connect(double timeout);

    BleClient &client() { return *m_client; }
    bool disconnected() const { return m_disconnected; }
    bool link_down() const;
    void mark_own_disconnect() { m_own_disconnect = true; }

    BleOutcome write_without_response(const QString &uuid, const QByteArray &bytes);
    // After a batch of writes without response: the link still up and no
    // write failed late. Gives the reason otherwise.
    std::optional<QString> writes_failed_late();
    BleOutcome stop_notify(const QString &uuid);
    BleOutcome disconnect();

    // Ends the link (bounded) and drops the client; the scope's own doing.
    void release();

private:
    void on_disconnected();

    QString m_address;
    std::unique_ptr<BleClient> m_client;
    bool m_disconnected = false;
    bool m_own_disconnect = false;
};

// The target of a connect or session run: on Windows a resolved system
// device when there is one, on macOS a system peripheral, else the address.
ResolvedTarget resolve_client_target(const HelperContext &context, const QString &address, const QString &device_id);

// A failure's diagnostic trace: where in the run it arose.
QString failure_trace(const char *command, const char *step, const QString &address);

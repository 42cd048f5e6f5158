#pragma once
// Which devices may push punches: those registered in DEVICE, from the
// address registered for them (DEVIIP; a host name there is resolved), of
// the registered model, presenting their communication password (DEVPAS).

#include "devices/frame.h"

#include "data/connection.h"

#include <QDateTime>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace horalog::realtime {

class DeviceGate {
public:
    struct Registration {
        int machine = 0;
        QString model; // DEVTYP
        QString address; // DEVIIP
        std::int32_t password = 0;
    };
    // A host name to its addresses (QHostInfo by default; tests may fix it).
    using Resolver = std::function<QList<QHostAddress>(const QString& name)>;

    explicit DeviceGate(Resolver resolver = {});

    // Reads the DEVICE rows.
    void reload(data::Connection& db);
    void setRegistrations(const QList<Registration>& rows);

    // The password the device must prove when it may push from this peer;
    // nullopt with the reason otherwise.
    std::optional<std::int32_t> admit(devices::Family family, int machine, const QHostAddress& peer, QString* why);

    // The same address, an IPv4 address mapped into IPv6 counting as itself.
    static bool sameAddress(const QHostAddress& a, const QHostAddress& b);

private:
    QList<QHostAddress> addressesOf(const QString& text);

    Resolver m_resolver;
    QHash<int, Registration> m_devices;
    struct Resolved {
        QList<QHostAddress> addresses;
        QDateTime at;
    };
    QHash<QString, Resolved> m_names;
};

} // namespace horalog::realtime

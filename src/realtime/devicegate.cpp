/*
 * Decides whether a pushing device is let in, and hands back the password it must then prove.
 * Registrations are loaded from DEVICE and keyed by machine number. admit checks the registration,
 * then the model, then the peer address. Host names are resolved through a replaceable resolver
 * and cached by lower-case name.
 */
#include "devicegate.h"

#include "data/devicetables.h"

#include <QHostInfo>

namespace horalog::realtime {

namespace {

// How long a resolved host name is trusted.
constexpr int kNameCacheSecs = 60;

// Covers the three families; any other value gives an empty string, which never equals a
// registered model.
QString familyName(devices::Family f)
{
    switch (f) {
    case devices::Family::M6:
        return QStringLiteral("M6");
    case devices::Family::M7:
        return QStringLiteral("M7");
    case devices::Family::M9:
        return QStringLiteral("M9");
    }
    return {};
}

} // namespace

// The default resolver calls QHostInfo::fromName, which blocks until the lookup ends.
DeviceGate::DeviceGate(Resolver resolver)
    : m_resolver(resolver ? std::move(resolver)
                          : Resolver([](const QString& name) { return QHostInfo::fromName(name).addresses(); }))
{
}

void DeviceGate::reload(data::Connection& db)
{
    QList<Registration> rows;
    for (const auto& r : data::deviceRows(db)) {
        Registration g;
        bool ok = false;
        // Rows whose DEVIID is not an integer are skipped. A DEVPAS that is not a number becomes
        // password 0.
        g.machine = QString::fromStdString(r.DEVIID).toInt(&ok);
        if (!ok)
            continue;
        g.model = QString::fromStdString(r.DEVTYP).trimmed();
        g.address = QString::fromStdString(r.DEVIIP).trimmed();
        g.password = QString::fromStdString(r.DEVPAS).toInt();
        rows << g;
    }
    setRegistrations(rows);
}

void DeviceGate::setRegistrations(const QList<Registration>& rows)
{
    m_devices.clear();
    // QHash::insert replaces, so with duplicate machine numbers the last row wins.
    for (const auto& r : rows)
        m_devices.insert(r.machine, r);
}

bool DeviceGate::sameAddress(const QHostAddress& a, const QHostAddress& b)
{
    return a.isEqual(b, QHostAddress::TolerantConversion);
}

QList<QHostAddress> DeviceGate::addressesOf(const QString& text)
{
    QHostAddress literal;
    // A literal IP address is returned directly and never cached.
    if (literal.setAddress(text))
        return {literal};
    const QDateTime now = QDateTime::currentDateTimeUtc();
    auto it = m_names.find(text.toLower());
    // Resolves again when the name is uncached, older than kNameCacheSecs, or last resolved to
    // nothing, so a failed lookup is retried on every call.
    if (it == m_names.end() || it->at.secsTo(now) > kNameCacheSecs || it->addresses.isEmpty())
        it = m_names.insert(text.toLower(), {m_resolver(text), now});
    return it->addresses;
}

std::optional<std::int32_t> DeviceGate::admit(
    devices::Family family, int machine, const QHostAddress& peer, QString* why)
{
    auto say = [&](const QString& text) -> std::optional<std::int32_t> {
        if (why)
            *why = text;
        return std::nullopt;
    };
    const auto it = m_devices.constFind(machine);
    if (it == m_devices.constEnd())
        return say(QStringLiteral("%1号考勤机未登记").arg(machine));
    const QString model = it->model.toUpper();
    // The family is checked only when the registered model is M6, M7 or M9 in any letter case. Any
    // other model, including an empty one, accepts every family.
    if ((model == QLatin1String("M6") || model == QLatin1String("M7") || model == QLatin1String("M9"))
        && model != familyName(family))
        return say(
            QStringLiteral("%1号考勤机登记的型号是 %2, 不是 %3").arg(machine).arg(it->model, familyName(family)));
    if (it->address.isEmpty())
        return say(QStringLiteral("%1号考勤机没有登记IP地址").arg(machine));
    const QList<QHostAddress> allowed = addressesOf(it->address);
    for (const QHostAddress& a : allowed)
        if (sameAddress(a, peer))
            return it->password;
    // Tested after the loop so that an unresolvable name gets its own reason.
    if (allowed.isEmpty())
        return say(QStringLiteral("%1号考勤机的地址 %2 无法解析").arg(machine).arg(it->address));
    return say(QStringLiteral("%1号考勤机登记的地址是 %2").arg(machine).arg(it->address));
}

} // namespace horalog::realtime

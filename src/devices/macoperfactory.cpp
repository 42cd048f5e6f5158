/*
 * Keeps a process-wide table from model text to creator function, guarded by one mutex. create
 * copies the creator out under the lock and calls it after the lock is released. loadEntry turns a
 * DEVICE row into a list entry together with its operation object.
 */
#include "macoperfactory.h"

#include <QHash>
#include <QStringList>

#include <mutex>

namespace horalog::devices {

namespace {
std::mutex g_mutex;
QHash<QString, MacOperCreator>& creators()
{
    static QHash<QString, MacOperCreator> map;
    return map;
}
} // namespace

void MacOperFactory::registerModel(const QString& model, MacOperCreator creator)
{
    std::lock_guard guard(g_mutex);
    // Registering a model again replaces its creator.
    creators().insert(model, std::move(creator));
}

bool MacOperFactory::knowsModel(const QString& model)
{
    std::lock_guard guard(g_mutex);
    return creators().contains(model);
}

QStringList MacOperFactory::models()
{
    QStringList known;
    {
        std::lock_guard guard(g_mutex);
        known = creators().keys();
    }
    known.sort();
    // M9, M7 and M6 come first in that order, then the rest sorted, so {M6, X1, A2} gives M6, A2,
    // X1.
    QStringList out;
    for (const QString& m : {QStringLiteral("M9"), QStringLiteral("M7"), QStringLiteral("M6")})
        if (known.removeAll(m) > 0)
            out.append(m);
    return out + known;
}

std::shared_ptr<TMacOperBase> MacOperFactory::create(const TMacInfo& info, const DeviceContext& context)
{
    MacOperCreator creator;
    {
        std::lock_guard guard(g_mutex);
        // Exact text: "m6" or " M6" is not a model we know.
        const auto it = creators().constFind(info.Model);
        if (it == creators().constEnd())
            return nullptr;
        creator = *it;
    }
    return creator(info, context);
}

TMacRec MacOperFactory::loadEntry(const DeviceRowTexts& row, const DeviceContext& context)
{
    TMacRec rec = makeDeviceEntry(row);
    // Oper stays null when the model is unknown.
    rec.Oper = create(macInfoFromRec(rec), context);
    return rec;
}

} // namespace horalog::devices

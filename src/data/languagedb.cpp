/*
 * Keeps the fixed list of renamable leave types and writes a new name to the database. A leave
 * code's last two digits tie together its BASE row ("Lv" + digits) and its DEFINE item ("DAYC" +
 * digits). defineNameColumn picks which DEFINE column receives the name, and saveLeaveTypeName
 * writes both rows in one transaction.
 */
#include "data/languagedb.h"

namespace horalog::data {

const QVector<LeaveTypeName>& leaveTypeNames()
{
    // A function-local static, built once on first call; callers get a reference to the same list
    // every time.
    static const QVector<LeaveTypeName> names = {
        {QStringLiteral("lv01"), QStringLiteral("GloRs_AffairsLeave")},
        {QStringLiteral("lv02"), QStringLiteral("GloRs_SickLeave")},
        {QStringLiteral("lv03"), QStringLiteral("GloRs_AnnualLeave")},
        {QStringLiteral("lv04"), QStringLiteral("GloRs_WeddingLeave")},
        {QStringLiteral("lv05"), QStringLiteral("GloRs_MaternityLeave")},
        {QStringLiteral("lv06"), QStringLiteral("GloRs_SickLeaveOnWork")},
        {QStringLiteral("lv07"), QStringLiteral("GloRs_CustomLeave1")},
        {QStringLiteral("lv08"), QStringLiteral("GloRs_CustomLeave2")},
        {QStringLiteral("lv09"), QStringLiteral("GloRs_CustomLeave3")},
        {QStringLiteral("lv10"), QStringLiteral("GloRs_CustomLeave4")},
        {QStringLiteral("lv11"), QStringLiteral("GloRs_CustomLeave5")},
    };
    return names;
}

QString defineNameColumn(const QString& language)
{
    // Trimmed and upper-cased first, so " chs" matches "CHS". "EN" and every unknown code fall
    // through to DEFENG.
    const QString l = language.trimmed().toUpper();
    if (l == QLatin1String("CHS"))
        return QStringLiteral("DEFCHS");
    if (l == QLatin1String("CHT") || l.isEmpty())
        return QStringLiteral("DEFCHT");
    return QStringLiteral("DEFENG");
}

void saveLeaveTypeName(Connection& c, const QString& code, const QString& name, const QString& language)
{
    // The code is not checked: only its last two characters count, e.g. "lv07" gives BASE row
    // "Lv07" and DEFINE item "DAYC07".
    const QString digits = code.right(2);
    const std::string baseId = (QLatin1String("Lv") + digits).toStdString();
    const std::string item = (QLatin1String("DAYC") + digits).toStdString();
    const std::string n = name.toStdString();
    // The column comes from the fixed choice above, never from input.
    const std::string column = defineNameColumn(language).toStdString();
    Transaction tx(c);
    // BASE always gets the name in BASCHS, whatever the language; only the DEFINE column depends
    // on it.
    c.execute("UPDATE " + c.dialect().ident("BASE") + " SET BASCHS=? WHERE BASMOD='LEAV' AND BASTYP='0' AND BASEID=?",
        {text(n), text(baseId)});
    c.execute("UPDATE " + c.dialect().ident("DEFINE") + " SET " + column + "=? WHERE DEFNAM=?", {text(n), text(item)});
    // Commit is reached only when both updates have succeeded.
    tx.commit();
}

} // namespace horalog::data

/*
 * Describes the four report kinds: the window, rights group, stored statement, employee column,
 * title and template each uses, the columns each shows, and the conditions the quick search and
 * the personnel tree put on them. Titles and captions are looked up through gloRs each time they
 * are built, so they follow the language loaded. reportDef, quickFilter and employeeFilter share
 * the kind's employee column.
 */
#include "reports/reportdefs.h"

#include "texts/language.h"

namespace horalog::reports {

namespace {

using texts::gloRs;

// The title of a daily or monthly column: the group caption above, the
// column's own caption below.
QString twoLevel(const char* upperKey, const char* lowerKey)
{
    // The two captions are joined by '|'.
    return gloRs(QString::fromLatin1(upperKey)) + QLatin1Char('|') + gloRs(QString::fromLatin1(lowerKey));
}

// Width 60, decimals -1 and no sum unless given. The field name is copied into a QString, so a
// temporary char buffer from the caller is enough.
ReportColumn col(const char* field, QString caption, int width = 60, int decimals = -1, bool sum = false)
{
    return ReportColumn{QString::fromLatin1(field), std::move(caption), width, decimals, sum};
}

// The eleven leave columns, titled by the leave names of the operator's
// language (the leave-type names window writes them into the language file).
const char* const kLeaveKeys[11] = {"GloRs_AffairsLeave", "GloRs_SickLeave", "GloRs_AnnualLeave", "GloRs_WeddingLeave",
    "GloRs_MaternityLeave", "GloRs_SickLeaveOnWork", "GloRs_CustomLeave1", "GloRs_CustomLeave2", "GloRs_CustomLeave3",
    "GloRs_CustomLeave4", "GloRs_CustomLeave5"};

// The four employee columns that every daily and monthly report starts with, under one group
// caption.
void addEmployeeColumns(std::vector<ReportColumn>& out)
{
    out.push_back(col("DAYEMP", twoLevel("GloRs_RepEmployeeInfo", "GloRs_EmplID")));
    out.push_back(col("EMPNAM", twoLevel("GloRs_RepEmployeeInfo", "GloRs_EMPNAM")));
    out.push_back(col("EMPCAR", twoLevel("GloRs_RepEmployeeInfo", "GloRs_RepCardNo")));
    out.push_back(col("DEPNAM", twoLevel("GloRs_RepEmployeeInfo", "GloRs_DEPNAM")));
}

void addResultColumns(std::vector<ReportColumn>& out)
{
    // Hours columns carry 2 decimals and count columns pass -1; both are summed.
    const auto hours = [&](const char* field, const char* key) {
        out.push_back(col(field, twoLevel("GloRs_RepResults", key), 60, 2, true));
    };
    const auto count = [&](const char* field, const char* key) {
        out.push_back(col(field, twoLevel("GloRs_RepResults", key), 60, -1, true));
    };
    hours("DAYWOR", "GloRs_RepWorked");
    count("DAYLAT", "GloRs_RepLate");
    count("DAYLTI", "GloRs_RepLateCount");
    count("DAYEAR", "GloRs_RepEarly");
    count("DAYETI", "GloRs_RepEarlyCount");
    hours("DAYABS", "GloRs_RepAbsent");
    hours("DAYRES", "GloRs_RepRest");
    hours("DAYCOM", "GloRs_NormalOverTime");
    hours("DAYYCJ", "GloRs_RepExtendedOvertime");
    hours("DAYOVE", "GloRs_RepRestOvertime");
    hours("DAYHOL", "GloRs_HolidayOverTime");
    // DAYC01 .. DAYC11, titled by kLeaveKeys in the same order. The byte array from toLatin1 lives
    // until col has copied the name.
    for (int n = 0; n < 11; ++n)
        out.push_back(col(QStringLiteral("DAYC%1").arg(n + 1, 2, 10, QLatin1Char('0')).toLatin1().constData(),
            gloRs(QString::fromLatin1(kLeaveKeys[n])), 60, 2, true));
    // The missing-punches count closes the results and has no group caption.
    out.push_back(col("DAYLEK", gloRs(QStringLiteral("GloRs_RepMissingPunches")), 60, -1, true));
}

ReportDef makeDef(ReportKind kind)
{
    ReportDef d;
    d.kind = kind;
    switch (kind) {
    case ReportKind::Raw:
        d.windowClass = QStringLiteral("TFormOrgData");
        d.rightsGroup = 18;
        d.statement = data::Stmt::DayPunches;
        d.employeeField = QStringLiteral("MULEMP");
        d.title = gloRs(QStringLiteral("GloRs_SwipeListTitle"));
        d.templateName = QStringLiteral("SwipeReport");
        break;
    case ReportKind::Daily:
        d.windowClass = QStringLiteral("TFormDayRep");
        d.rightsGroup = 20;
        d.statement = data::Stmt::DailyResults;
        d.employeeField = QStringLiteral("DAYEMP");
        d.title = gloRs(QStringLiteral("GloRs_DailyAttnReport"));
        d.templateName = QStringLiteral("DailyReport");
        break;
    case ReportKind::Monthly:
        d.windowClass = QStringLiteral("TFormMonRep");
        d.rightsGroup = 21;
        d.statement = data::Stmt::MonthTotals;
        d.employeeField = QStringLiteral("DAYEMP");
        d.title = gloRs(QStringLiteral("GloRs_MonthAttnReport"));
        d.templateName = QStringLiteral("MonthReport");
        break;
    case ReportKind::Card:
        // The month punch card is made from the raw-data window and shares
        // its rights.
        d.windowClass = QStringLiteral("TFormDayCard");
        d.rightsGroup = 18;
        d.statement = data::Stmt::PunchCard;
        d.employeeField = QStringLiteral("ONEEMP");
        d.title = gloRs(QStringLiteral("GloRs_MonthCardReport"));
        d.templateName = QStringLiteral("MonthCard");
        break;
    }
    return d;
}

} // namespace

const ReportDef& reportDef(ReportKind kind)
{
    // Built at every call so that the titles follow the language loaded; the
    // four slots keep the references valid for the caller's statement.
    thread_local ReportDef defs[4];
    // The kind's value picks the slot, so each of the four kinds has its own. A later call for the
    // same kind on the same thread overwrites what an earlier reference shows.
    ReportDef& d = defs[static_cast<int>(kind)];
    d = makeDef(kind);
    return d;
}

QString reportKindName(ReportKind kind)
{
    // These names are what reportKindFromName matches.
    switch (kind) {
    case ReportKind::Raw:
        return QStringLiteral("raw");
    case ReportKind::Daily:
        return QStringLiteral("daily");
    case ReportKind::Monthly:
        return QStringLiteral("monthly");
    case ReportKind::Card:
        return QStringLiteral("card");
    }
    // Reached only with a value outside the four kinds.
    return {};
}

std::optional<ReportKind> reportKindFromName(const QString& name)
{
    // Compared without letter case: "Daily" and "DAILY" both give Daily; any other text gives
    // nullopt.
    for (ReportKind k : {ReportKind::Raw, ReportKind::Daily, ReportKind::Monthly, ReportKind::Card})
        if (name.compare(reportKindName(k), Qt::CaseInsensitive) == 0)
            return k;
    return std::nullopt;
}

std::vector<ReportColumn> reportColumns(ReportKind kind)
{
    std::vector<ReportColumn> out;
    switch (kind) {
    case ReportKind::Raw:
        out.push_back(col("MULDAT", gloRs(QStringLiteral("GloRs_Date"))));
        out.push_back(col("MULEMP", gloRs(QStringLiteral("GloRs_EmplID"))));
        out.push_back(col("EMPCAR", gloRs(QStringLiteral("GloRs_RepCardNo"))));
        out.push_back(col("EMPNAM", gloRs(QStringLiteral("GloRs_EMPNAM"))));
        out.push_back(col("DEPNAM", gloRs(QStringLiteral("GloRs_DEPNAM"))));
        // The weekday column is narrower than the others, at 50.
        out.push_back(col("MULWEK", gloRs(QStringLiteral("GloRs_Week")), 50));
        // Sixteen punch columns, MULT01 .. MULT16, captioned only "01" .. "16" and not summed.
        for (int n = 1; n <= 16; ++n) {
            const QString two = QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
            out.push_back(ReportColumn{QStringLiteral("MULT") + two, two, 60, -1, false});
        }
        break;
    case ReportKind::Daily: {
        // Daily shows the employee columns, then nine work-time columns (date, weekday, shift and
        // three in/out pairs), then the results.
        addEmployeeColumns(out);
        const auto work = [&](const char* field, const char* key) {
            out.push_back(col(field, twoLevel("GloRs_RepWorkTime", key)));
        };
        work("DAYDAT", "GloRs_Date");
        work("DAYWEK", "GloRs_Week");
        work("DAYCLA", "GloRs_EmplShift");
        work("DAYIN1", "GloRs_RepIn1");
        work("DAYOU1", "GloRs_RepOut1");
        work("DAYIN2", "GloRs_RepIn2");
        work("DAYOU2", "GloRs_RepOut2");
        work("DAYIN3", "GloRs_RepIn3");
        work("DAYOU3", "GloRs_RepOut3");
        addResultColumns(out);
        break;
    }
    case ReportKind::Monthly:
        addEmployeeColumns(out);
        // Monthly has no work-time group; its results are followed by the expected attendance,
        // which is summed, and the rate, which is not.
        addResultColumns(out);
        // The expected attendance and the attendance rate of the range.
        out.push_back(col("DAYYCQ", twoLevel("GloRs_RepResults", "GloRs_DAYYCQ"), 60, 2, true));
        out.push_back(col("DAYCQR", twoLevel("GloRs_RepResults", "GloRs_DAYCQR"), 60, 2, false));
        break;
    case ReportKind::Card:
        out.push_back(col("ONEEMP", gloRs(QStringLiteral("GloRs_EmplID"))));
        out.push_back(col("EMPNAM", gloRs(QStringLiteral("GloRs_EMPNAM"))));
        out.push_back(col("DEPNAM", gloRs(QStringLiteral("GloRs_DEPNAM"))));
        // One column per day of the month, D01 .. D31, captioned 1 .. 31 whatever the month's
        // length.
        for (int d = 1; d <= 31; ++d)
            out.push_back(
                ReportColumn{QStringLiteral("D%1").arg(d, 2, 10, QLatin1Char('0')), QString::number(d), 60, -1, false});
        break;
    }
    return out;
}

data::Condition quickFilter(
    ReportKind kind, const QString& workNumber, const QString& card, const QString& name, const QString& deptCode)
{
    // Texts are matched as typed: a quote, "%" or "_" is a character to find,
    // and letter case does not matter on either database.
    data::Condition c;
    using Op = data::Condition::Op;
    // Each non-empty box adds one term. The work number is searched in the kind's employee column,
    // so the same box searches MULEMP, DAYEMP or ONEEMP.
    if (!workNumber.isEmpty())
        c.add(reportDef(kind).employeeField.toStdString(), Op::ContainsIgnoreCase,
            {data::text(workNumber.toStdString())});
    if (!card.isEmpty())
        c.add("EMPCAR", Op::ContainsIgnoreCase, {data::text(card.toStdString())});
    if (!name.isEmpty())
        c.add("EMPNAM", Op::ContainsIgnoreCase, {data::text(name.toStdString())});
    // The department terms are copied in from departmentFilter, so "0" or a blank code adds
    // nothing here either.
    if (!deptCode.isEmpty()) {
        const data::Condition dept = departmentFilter(kind, deptCode);
        for (const auto& t : dept.terms())
            c.add(t.column, t.op, t.values);
    }
    return c;
}

data::Condition employeeFilter(ReportKind kind, const QString& employee)
{
    // Unlike the quick search, this is an exact match on the whole work number.
    return data::Condition().eq(reportDef(kind).employeeField.toStdString(), data::text(employee.toStdString()));
}

data::Condition departmentFilter(ReportKind, const QString& deptCode)
{
    // The root of the personnel tree stands for the whole company, whatever
    // the departments' codes begin with.
    const QString code = deptCode.trimmed();
    // A blank code is treated as the root as well.
    if (code.isEmpty() || code == QLatin1String("0"))
        return {};
    // A prefix match, so "01" takes "01" and "0103" but not "101".
    return data::Condition().startsWith("DEPTID", code.toStdString());
}

} // namespace horalog::reports

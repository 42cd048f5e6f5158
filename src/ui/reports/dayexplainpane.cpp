/*
 * Turns the engine's explanation of one employee day into readable lines and shows them in a
 * read-only pane. explain asks jobs::ExplainEmployeeDay on the shared connection for the login
 * period, and explainDayText lays out the result. The layout is a header, period, punches and
 * leaves, then one block per evaluated shift with one line per trace event, then the issues, and
 * last the outcome with the written row's non-empty fields. Trace events carry English rule-step
 * strings, which step() maps to message keys through kSteps. Unmatched strings pass through
 * unchanged, so a step missing from the table still shows. A database error becomes the pane's
 * text.
 */
#include "ui/reports/dayexplainpane.h"

#include "data/qtdate.h"
#include "engine/text.h"
#include "jobs/recompute.h"
#include "texts/language.h"
#include "ui/base/factory.h"
#include "ui/base/listroutines.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <cstring>

namespace horalog::ui {

using texts::gloRs;

namespace {

// The rule steps the evaluation names, and the text of each in the
// operator's language. A step missing here is shown as the evaluation
// names it.
struct StepText {
    const char* step;
    const char* key;
};
// The lookup is an exact byte comparison, so each entry must match the engine's step text
// character for character, including the Chinese prefixes. The first match wins.
const StepText kSteps[] = {
    {"holiday section", "ExplainWhyHolidaySection"},
    {"holiday section (Lv15)", "ExplainWhyHolidaySectionLv15"},
    {"leave minutes", "ExplainWhyLeaveMinutes"},
    {"no such shift", "ExplainWhyNoSuchShift"},
    {"not a shift code", "ExplainWhyNotShiftCode"},
    {"rest section (Lv14)", "ExplainWhyRestSectionLv14"},
    {"rest section, afternoon", "ExplainWhyRestSectionAfternoon"},
    {"rest section, morning", "ExplainWhyRestSectionMorning"},
    {"rest section, whole day", "ExplainWhyRestSectionWholeDay"},
    {"rest start lies in this section", "ExplainWhyRestStartInSection"},
    {"working section", "ExplainWhyWorkingSection"},
    {"meets no section", "ExplainWhyMeetsNoSection"},
    {"no section left", "ExplainWhyNoSectionLeft"},
    {"公休加班: every section is a rest section", "ExplainWhyLv14AllRest"},
    {"平时加班 registration narrows the overtime section", "ExplainWhyLv13Narrows"},
    {"节日加班: every section is a holiday section", "ExplainWhyLv15AllHoliday"},
    {"between on and off duty", "ExplainWhyBetweenOnOff"},
    {"first punch between off duty and the gap's middle", "ExplainWhyFirstBeforeGapMiddle"},
    {"first punch in the last section's window after off duty", "ExplainWhyFirstLastSectionAfterOff"},
    {"first punch in the window after off duty", "ExplainWhyFirstAfterOff"},
    {"first punch in the window before on duty", "ExplainWhyFirstBeforeOn"},
    {"further punch after the gap's middle", "ExplainWhyFurtherAfterGapMiddle"},
    {"in-punch not required: on duty", "ExplainWhyInNotRequired"},
    {"in-punch not required: the punch after on duty is the out-punch, in = on duty",
        "ExplainWhyInNotRequiredOutAfter"},
    {"later punch before the gap's middle, not a repeat", "ExplainWhyLaterBeforeGapMiddle"},
    {"no in-punch: first middle punch", "ExplainWhyNoInFirstMiddle"},
    {"no out-punch required here, in-punch required next", "ExplainWhyNoOutHereInNext"},
    {"no out-punch: last middle punch", "ExplainWhyNoOutLastMiddle"},
    {"no punch required: a punch in the second half is the out-punch", "ExplainWhyNoPunchSecondHalfOut"},
    {"no punch required: off duty", "ExplainWhyNoPunchOff"},
    {"no punch required: on and off duty", "ExplainWhyNoPunchOnOff"},
    {"no punch required: on duty", "ExplainWhyNoPunchOn"},
    {"out-punch not required: off duty", "ExplainWhyOutNotRequired"},
    {"out-punch required here, no in-punch required next", "ExplainWhyOutHereNoInNext"},
    {"punch after the gap's middle, not a repeat", "ExplainWhyAfterGapMiddle"},
    {"single middle punch in the first half", "ExplainWhySingleMiddleFirstHalf"},
    {"single middle punch in the second half", "ExplainWhySingleMiddleSecondHalf"},
    {"slot 0", "ExplainWhySlot0"},
    {"slot 0 empty, two punches after the gap's middle", "ExplainWhySlot0EmptyTwoAfter"},
    {"slot 1", "ExplainWhySlot1"},
    {"slot 2", "ExplainWhySlot2"},
    {"within RULREP of the previous punch", "ExplainWhyWithinRepeat"},
    {"a punch is missing: planned minutes absent", "ExplainWhyMissingPunchAbsent"},
    {"afternoon rest section: out - in", "ExplainWhyAfternoonRestOutIn"},
    {"before on duty or within A after it: on duty", "ExplainWhyInWithinA"},
    {"holiday section without both punches: planned minutes", "ExplainWhyHolidayNoPunches"},
    {"holiday section worked", "ExplainWhyHolidayWorked"},
    {"holiday section: planned minutes not worked", "ExplainWhyHolidayNotWorked"},
    {"kind-2 section: out - in - rest", "ExplainWhyKind2"},
    {"kind-3 section: out - in - rest", "ExplainWhyKind3"},
    {"kind-4 section: out - in - rest", "ExplainWhyKind4"},
    {"kind-5 section: out - in - rest", "ExplainWhyKind5"},
    {"morning rest section: planned minus overtime", "ExplainWhyMorningRestPlannedMinusOt"},
    {"morning rest section: worked minutes, at most the planned ones", "ExplainWhyMorningRestWorked"},
    {"out - in (rest counts as work)", "ExplainWhyOutInRestCounts"},
    {"out - in - rest", "ExplainWhyOutInRest"},
    {"out-punch at least RULYCJ after off duty: the whole stay", "ExplainWhyOutAfterRulycj"},
    {"rest day section: out - in - rest", "ExplainWhyRestDaySection"},
    {"rest section without both punches: planned minutes", "ExplainWhyRestNoPunches"},
    {"rest section worked beyond the planned minutes", "ExplainWhyRestBeyondPlanned"},
    {"rest section: planned minutes not worked", "ExplainWhyRestNotWorked"},
    {"stayed at least RULPSJ after off duty: the whole stay", "ExplainWhyStayedRulpsj"},
    {"within the tolerance around off duty: off duty", "ExplainWhyOutWithinTolerance"},
    {"section now starts at the leave's end", "ExplainWhyCutStartsAtLeaveEnd"},
    {"section removed", "ExplainWhyCutRemoved"},
    {"section split around the leave", "ExplainWhyCutSplit"},
    {"section now ends at the leave's begin", "ExplainWhyCutEndsAtLeaveBegin"},
    {"leave over several sections", "ExplainWhyCutSeveral"},
    {"in-punch required and missing (also one absence event)", "ExplainWhyInMissing"},
    {"late >= H: absence I", "ExplainWhyLateH"},
    {"late >= F: absence G", "ExplainWhyLateF"},
    {"late >= D: absence E", "ExplainWhyLateD"},
    {"late >= C: absence = late minutes", "ExplainWhyLateC"},
    {"late >= C, counted at actual length", "ExplainWhyLateCActual"},
    {"late >= B: actual late minutes", "ExplainWhyLateB"},
    {"A <= late < B: counted as B", "ExplainWhyLateAB"},
    {"late >= A, counted at actual length", "ExplainWhyLateAActual"},
    {"nothing counted: the in-punch counts as on duty", "ExplainWhyInCountsOnDuty"},
    {"out-punch required and missing (also one absence event)", "ExplainWhyOutMissing"},
    {"early >= H: absence I", "ExplainWhyEarlyH"},
    {"early >= F: absence G", "ExplainWhyEarlyF"},
    {"early >= D: absence E", "ExplainWhyEarlyD"},
    {"early >= C: absence = early minutes", "ExplainWhyEarlyC"},
    {"early >= C, counted at actual length", "ExplainWhyEarlyCActual"},
    {"early >= B: actual early minutes", "ExplainWhyEarlyB"},
    {"A <= early < B: counted as B", "ExplainWhyEarlyAB"},
    {"early >= A, counted at actual length", "ExplainWhyEarlyAActual"},
    {"nothing counted: the out-punch counts as off duty", "ExplainWhyOutCountsOffDuty"},
};

QString t(const char* key)
{
    return gloRs(QString::fromLatin1(key));
}

QString step(const char* why)
{
    // An event without a reason gets an empty text rather than a lookup.
    if (!why || !*why)
        return {};
    for (const StepText& s : kSteps)
        if (std::strcmp(s.step, why) == 0)
            return t(s.key);
    return QString::fromUtf8(why);
}

// Formats signed minutes as hh:mm. For example, 605 gives "10:05" and -75 gives "-01:15". Hours
// are not wrapped at 24, so 1500 gives "25:00".
QString hhmm(int minutes)
{
    const bool negative = minutes < 0;
    const int m = negative ? -minutes : minutes;
    return (negative ? QStringLiteral("-") : QString())
        + QStringLiteral("%1:%2").arg(m / 60, 2, 10, QLatin1Char('0')).arg(m % 60, 2, 10, QLatin1Char('0'));
}

QString sectionName(int s)
{
    // A negative index stands for the whole day. Other sections are shown counting from one, so
    // index 0 appears as section 1.
    return s < 0 ? t("ExplainWholeDay") : t("ExplainSection").arg(s + 1);
}

QString leaveName(int type)
{
    // Pads the leave type to two digits, so type 5 gives "Lv05".
    return QStringLiteral("Lv%1").arg(type, 2, 10, QLatin1Char('0'));
}

// "in" / "out" of an event, as the operator calls them.
QString side(const char* field)
{
    if (std::strcmp(field, "in") == 0)
        return t("ExplainInPunch");
    if (std::strcmp(field, "out") == 0)
        return t("ExplainOutPunch");
    // A field other than "in" or "out" is shown as the engine named it.
    return QString::fromUtf8(field);
}

// A DAYREP field with its column title ("迟到(DAYLAT)").
QString fieldName(const char* field)
{
    const QString f = QString::fromLatin1(field);
    const QString title = texts::resources()->TextByName(f);
    // When the resources have no title, or give back the field name itself, only the bare name is
    // shown.
    return title.isEmpty() || title == f ? f : title + QLatin1Char('(') + f + QLatin1Char(')');
}

QString eventLine(const engine::TraceEvent& e)
{
    using engine::TraceKind;
    const QString where = sectionName(e.section);
    // The event's value, value2 and minutes mean different things for each kind, as each case's
    // arguments show. An unknown kind yields an empty line.
    switch (e.kind) {
    case TraceKind::ShiftCode:
        return t("ExplainEvaluated").arg(e.value);
    case TraceKind::ShiftSkipped:
        return t("ExplainSkipped").arg(step(e.why));
    case TraceKind::LeaveListed:
        return t("ExplainLeaveListed").arg(leaveName(e.value), hhmm(e.minutes), hhmm(e.value2));
    case TraceKind::LeaveCut:
        // Here minutes is shown one higher, as a number counting from one, and not as a time.
        return t("ExplainLeaveCut")
            .arg(leaveName(e.value), where, QString::number(e.minutes + 1), step(e.why), QString::number(e.value2));
    case TraceKind::LeaveMissed:
        return t("ExplainLeaveMissed").arg(leaveName(e.value), hhmm(e.minutes), hhmm(e.value2), step(e.why));
    case TraceKind::LeaveFlag:
        return leaveName(e.value) + QStringLiteral(": ") + step(e.why);
    case TraceKind::Overtime13:
        return t("ExplainNarrowed").arg(where, hhmm(e.minutes), hhmm(e.value), step(e.why));
    case TraceKind::RestFlag: {
        QString parts;
        // value is a bit mask: 1 adds morning, 2 afternoon and 4 the whole day. For example, value
        // 3 lists morning and afternoon, and 0 leaves the part empty.
        if (e.value & 1)
            parts += QLatin1Char(' ') + t("ExplainMorning");
        if (e.value & 2)
            parts += QLatin1Char(' ') + t("ExplainAfternoon");
        if (e.value & 4)
            parts += QLatin1Char(' ') + t("ExplainRestWholeDay");
        return t("ExplainWeeklyRest").arg(parts);
    }
    case TraceKind::RestPlaced:
        // value2 is shown counting from one, next to the placed time.
        return t("ExplainRestPlaced")
            .arg(where, QString::number(e.value), QString::number(e.value2 + 1), hhmm(e.minutes));
    case TraceKind::PunchIn:
    case TraceKind::PunchOut:
        return t("ExplainPunchTo").arg(where, hhmm(e.minutes), side(e.field), step(e.why));
    case TraceKind::PunchMiddle:
        return t("ExplainPunchTo").arg(where, hhmm(e.minutes), t("ExplainMiddleList"), step(e.why));
    case TraceKind::PunchRepeat:
        return t("ExplainPunchIgnored").arg(where, hhmm(e.minutes), step(e.why));
    case TraceKind::PunchSlot:
        return t("ExplainPunchTo").arg(where, hhmm(e.minutes), t("ExplainSlotN").arg(e.value), step(e.why));
    case TraceKind::SlotToOut:
    case TraceKind::SlotToIn:
        return t("ExplainSlotTo").arg(where, side(e.field), hhmm(e.minutes), step(e.why));
    case TraceKind::MovedToNextIn:
        // The neighbouring section is shown as section + 2 because the display counts from one.
        // For example, an event in section 0 (shown as 1) names section 2.
        return t("ExplainMovedNextIn").arg(where, hhmm(e.minutes), QString::number(e.section + 2), step(e.why));
    case TraceKind::MovedToPrevOut:
        return t("ExplainMovedPrevOut").arg(where, QString::number(e.section + 2), hhmm(e.minutes), step(e.why));
    case TraceKind::MiddleToIn:
    case TraceKind::MiddleToOut:
        return t("ExplainMiddleTo").arg(where, hhmm(e.minutes), side(e.field), step(e.why));
    case TraceKind::RequirementSet:
        return where + QStringLiteral(": ") + side(e.field) + QStringLiteral(" = ") + hhmm(e.minutes)
            + QStringLiteral(" (") + step(e.why) + QLatin1Char(')');
    case TraceKind::SectionRule:
        return where + QStringLiteral(": ") + step(e.why);
    case TraceKind::Clamped:
        return t("ExplainClamped").arg(where, side(e.field), hhmm(e.minutes), step(e.why));
    case TraceKind::Figure:
        // value is the amount added to the named daily-report field by this rule step.
        return where + QStringLiteral(": ") + fieldName(e.field) + QStringLiteral(" += ") + QString::number(e.value)
            + QStringLiteral(" (") + step(e.why) + QLatin1Char(')');
    case TraceKind::Kept:
        return t("ExplainKept");
    case TraceKind::NotKept:
        return t("ExplainNotKept");
    }
    return {};
}

QString number(const std::optional<double>& v)
{
    // An empty optional gives empty text, which makes the add lambda below drop that field.
    // Doubles are shown with up to ten significant digits.
    return v ? QString::number(*v, 'g', 10) : QString();
}
QString number(const std::optional<int>& v)
{
    return v ? QString::number(*v) : QString();
}

} // namespace

QString explainDayText(const jobs::DayExplanation& x)
{
    const QString employee = QString::fromStdString(x.employee);
    // For a day outside the period, only that one sentence is returned.
    if (!x.found)
        return t("ExplainNotInPeriod").arg(employee, QString::fromStdString(x.month));
    QStringList lines;
    lines << t("ExplainHeader")
                 .arg(employee, QString::fromStdString(x.day.toString()),
                     x.rule.empty() ? QStringLiteral("-") : QString::fromStdString(x.rule),
                     x.shiftText.empty() ? QStringLiteral("-") : QString::fromStdString(x.shiftText));
    QString period = t("ExplainPeriod").arg(QString::fromStdString(x.month));
    if (x.holiday)
        period += QStringLiteral("  ") + t("ExplainIsHoliday");
    lines << period;
    QString punches = t("ExplainPunches");
    for (const auto& p : x.punches)
        punches += QLatin1Char(' ') + QString::fromStdString(p.date.toString().substr(5)) + QLatin1Char(' ')
            + QString::fromStdString(p.time);
    // Empty punch and leave lists still get their heading, followed by the "none" text.
    if (x.punches.empty())
        punches += QLatin1Char(' ') + t("ExplainNone");
    lines << punches;
    QString leaves = t("ExplainLeaves");
    for (const auto& l : x.leaves)
        leaves += QLatin1Char(' ') + QString::fromStdString(l.type) + QLatin1Char(' ')
            + QString::fromStdString(l.beginDate.toString()) + QLatin1Char(' ') + hhmm(l.beginMinute) + QLatin1Char('-')
            + QString::fromStdString(l.endDate.toString()) + QLatin1Char(' ') + hhmm(l.endMinute);
    if (x.leaves.empty())
        leaves += QLatin1Char(' ') + t("ExplainNone");
    lines << leaves << QString();
    // There is one block per shift code the trace records, with an empty code shown as "-" and
    // each event line indented under it.
    for (const auto& block : x.trace.blocks()) {
        lines << t("ExplainShiftBlock")
                     .arg(block.code.empty() ? QStringLiteral("-") : QString::fromStdString(block.code));
        for (const auto& e : block.events)
            lines << QStringLiteral("  ") + eventLine(e);
    }
    // Issues come after all blocks, each marked with "!".
    for (const auto& i : x.issues)
        lines << QStringLiteral("! ") + QString::fromStdString(i.text);
    lines << QString()
          << t("ExplainResult")
                 .arg(x.outcome == engine::DayOutcome::WriteRow   ? t("ExplainRowWritten")
                         : x.outcome == engine::DayOutcome::NoRow ? t("ExplainNoRow")
                                                                  : t("ExplainFailed"));
    // Field lines follow only for a written row, and the add lambda skips empty values. So a
    // figure without a value, or an empty punch text, leaves no line.
    if (x.outcome == engine::DayOutcome::WriteRow) {
        const engine::DayRow& r = x.row;
        QStringList cells;
        auto add = [&](const char* field, const QString& value) {
            if (!value.isEmpty())
                cells << fieldName(field) + QLatin1Char(' ') + value;
        };
        add("DAYCLA", QString::fromStdString(r.shiftCode));
        // The six punch texts are listed in row order, each in/out pair by section.
        const char* punchFields[] = {"DAYIN1", "DAYOU1", "DAYIN2", "DAYOU2", "DAYIN3", "DAYOU3"};
        for (int i = 0; i < 6; ++i)
            add(punchFields[i], QString::fromStdString(r.punchTexts[static_cast<size_t>(i)]));
        add("DAYYCQ", number(r.expected));
        add("DAYWOR", number(r.worked));
        add("DAYLAT", number(r.late));
        add("DAYEAR", number(r.early));
        add("DAYABS", number(r.absence));
        add("DAYCOM", number(r.ordinaryOvertime));
        add("DAYOVE", number(r.restDayOvertime));
        add("DAYHOL", number(r.holidayOvertime));
        add("DAYRES", number(r.publicRest));
        add("DAYLEK", number(r.missingPunches));
        for (const QString& c : cells)
            lines << QStringLiteral("  ") + c;
    }
    return lines.join(QLatin1Char('\n'));
}

TDayExplainPane::TDayExplainPane(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("DayExplainPane"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 0);
    m_title = new QLabel(gloRs(QStringLiteral("ExplainTitle")), this);
    m_title->setObjectName(QStringLiteral("lblExplainTitle"));
    layout->addWidget(m_title);
    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("ExplainText"));
    m_text->setReadOnly(true);
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text->setMinimumHeight(120);
    layout->addWidget(m_text);
}

void TDayExplainPane::explain(const QString& employee, const QDate& day)
{
    try {
        // The employee code is trimmed before the query, and the period comes from the login
        // context rather than the report's range.
        const auto x = jobs::ExplainEmployeeDay(
            factory().connection(), loginContext().Period, employee.trimmed().toStdString(), data::toDate(day));
        m_text->setPlainText(explainDayText(x));
    } catch (const data::DbError& e) {
        m_text->setPlainText(readErrorText(e));
    }
}

void TDayExplainPane::clear()
{
    m_text->clear();
}

QString TDayExplainPane::text() const
{
    // Gives back the text exactly as the pane shows it.
    return m_text->toPlainText();
}

} // namespace horalog::ui

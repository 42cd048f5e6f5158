/*
 * Builds the manual punch window on RegistrationWindow: two date boxes, a punch time and a reason
 * above the list of hand punches, which is opened through the HandPunches statement and limited to
 * the login period. Selecting a row copies its day, time and reason into the entry boxes. Saving
 * either moves the current punch (change mode with a row selected) or adds the time for the
 * selected employees over the date range. Deleting sends the ticked ONENTD keys to the engine and
 * reopens the list; every engine call runs inside guarded, and engine errors are shown as
 * messages.
 */
#include "ui/registrations/handpunchwindow.h"

#include "texts/language.h"
#include "ui/base/gridview.h"
#include "ui/base/listmodel.h"
#include "ui/base/listroutines.h"
#include "ui/base/messages.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

namespace horalog::ui {

namespace {

QString txt(const char* key)
{
    return texts::gloRs(QString::fromLatin1(key));
}

QLabel* label(const char* name, const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

// Every date box shows yyyy-MM-dd and opens a calendar popup.
QDateEdit* dateBox(const char* name, QWidget* parent)
{
    auto* d = new QDateEdit(parent);
    d->setObjectName(QString::fromLatin1(name));
    d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    d->setCalendarPopup(true);
    return d;
}

} // namespace

TFormBK::TFormBK(QWidget* parent)
    : RegistrationWindow(QStringLiteral("FormBK"), 13, parent)
{
    setWindowTitle(txt("PunchEditting"));
    QWidget* panel = entryLayout()->parentWidget();
    auto* row = new QHBoxLayout;
    row->addWidget(label("lblStartEnd", txt("StartEndTime"), panel));
    row->addWidget(label("lblFrom", txt("From"), panel));
    m_rq1 = dateBox("rq1", panel);
    row->addWidget(m_rq1);
    row->addWidget(label("lblTo", txt("To"), panel));
    m_rq2 = dateBox("rq2", panel);
    row->addWidget(m_rq2);
    row->addSpacing(12);
    row->addWidget(label("lblPunchTime", txt("PunchTime"), panel));
    m_sj = new QLineEdit(panel);
    m_sj->setObjectName(QStringLiteral("sj"));
    m_sj->setPlaceholderText(QStringLiteral("HH:MM"));
    m_sj->setMaxLength(5);
    m_sj->setFixedWidth(64);
    row->addWidget(m_sj);
    row->addSpacing(12);
    row->addWidget(label("lblReason", txt("Reason"), panel));
    m_reason = new QLineEdit(panel);
    m_reason->setObjectName(QStringLiteral("edReason"));
    m_reason->setMaxLength(200);
    row->addWidget(m_reason, 1);
    entryLayout()->addLayout(row);

    // rq1 starts at the period's first day and rq2 at its last; each falls back to today when that
    // period date is invalid.
    m_rq1->setDate(periodBegin().isValid() ? periodBegin() : QDate::currentDate());
    m_rq2->setDate(loginContext().PeriodEnd().isValid() ? loginContext().PeriodEnd() : QDate::currentDate());

    // The hidden ONENTD column carries each punch's key, which saveEntry and deleteMarked read
    // from the list; it is kept out of search.
    setColumns(
        {
            ListColumn::mark(QStringLiteral("ONEFLG")),
            ListColumn(QStringLiteral("ONEEMP"), txt("EmplID"), 70),
            ListColumn(QStringLiteral("EMPCAR"), txt("EMPCAR"), 80),
            ListColumn(QStringLiteral("EMPNAM"), txt("EMPNAM"), 80),
            ListColumn(QStringLiteral("DEPNAM"), txt("DEPNAM"), 90).lookup(departmentLookup()),
            ListColumn(QStringLiteral("ONEDAT"), txt("Date"), 90),
            ListColumn(QStringLiteral("ONETIM"), txt("Time"), 60),
            ListColumn(QStringLiteral("MEMTXT"), txt("Reason"), 160),
            ListColumn(QStringLiteral("MEMTIM"), txt("OperatorTime"), 90),
            ListColumn(QStringLiteral("MEMUSE"), txt("Operator"), 70),
            ListColumn(QStringLiteral("ONENTD"), QStringLiteral("ONENTD"), 0).hidden().searchAs(SearchKind::None),
        },
        txt("PunchListTitle"));
    finishWindow();
    // The filter is set before the first openList, so the first load already shows only the
    // period's punches.
    setFilter(periodFilter());
    openList();
}

data::Condition TFormBK::periodFilter() const
{
    data::Condition c;
    addPeriodRange(c, QStringLiteral("ONEDAT"), periodBegin(), periodEndBound());
    return c;
}

data::Condition TFormBK::searchFilter(const data::Condition& c)
{
    // Search terms are added onto the period range instead of replacing it, so a search can only
    // narrow the period's punches.
    data::Condition f = periodFilter();
    for (const auto& t : c.terms())
        f.add(t.column, t.op, t.values);
    return f;
}

std::unique_ptr<data::Statement> TFormBK::openStatement()
{
    const data::Period& p = loginContext().Period;
    // The period's end bound, first day and end bound fill the statement's parameters in that
    // order; filter() is the condition last set.
    return statements().open(data::Stmt::HandPunches, {p.endBound(), p.begin, p.endBound()}, filter());
}

void TFormBK::showCurrentRow(int row)
{
    // Ignores no current row (-1) and a row past the list's end, e.g. after the list was emptied.
    if (row < 0 || row >= list()->rowCount())
        return;
    const QDate day = list()->value(row, QStringLiteral("ONEDAT")).toDate();
    // Both boxes take the punch's day, so a move keeps the day unless rq1 is edited; a null day
    // leaves the boxes as they were.
    if (day.isValid()) {
        m_rq1->setDate(day);
        m_rq2->setDate(day);
    }
    m_sj->setText(list()->value(row, QStringLiteral("ONETIM")).toString());
    m_reason->setText(list()->value(row, QStringLiteral("MEMTXT")).toString());
}

bool TFormBK::saveEntry()
{
    // Checked before either branch, so a move is refused too when rq2 is before rq1, even though a
    // move reads only rq1.
    if (m_rq2->date() < m_rq1->date()) {
        ShowInfo(txt("BeginDateMoreThanEnd"), this);
        return false;
    }
    const int row = grid()->currentIndex().row();
    // Change mode needs a non-empty list and a current row; without them the entry falls through
    // to adding punches.
    if (mode() == Mode::Change && list()->rowCount() > 0 && row >= 0) {
        const int64_t key = list()->value(row, QStringLiteral("ONENTD")).toLongLong();
        return guarded([&] {
            // Only rq1's day and the time text are sent, not the reason box, so the moved punch
            // keeps its reason.
            const auto r = registrations::ChangeHandPunch(connection(), key, m_rq1->date(), m_sj->text());
            if (!r)
                ShowInfo(r.error, this);
            return r.ok;
        });
    }
    // One entry carries all selected employees, both ends of the range, the time text and the
    // shared reason; the engine also gets the operator's name and today's date.
    const registrations::HandPunchEntry e{
        selectedEmployees(), m_rq1->date(), m_rq2->date(), m_sj->text(), m_reason->text()};
    return guarded([&] {
        const auto r = registrations::AddHandPunches(
            connection(), loginContext().Period, e, loginContext().UserName, QDate::currentDate());
        if (!r)
            ShowInfo(r.error, this);
        return r.ok;
    });
}

bool TFormBK::deleteMarked()
{
    // With no ticked rows nothing is deleted.
    const auto keys = markedKeys(QStringLiteral("ONENTD"));
    if (keys.empty())
        return false;
    QDate from, to;
    if (!guarded([&] {
            const auto d = registrations::DeleteHandPunches(connection(), keys);
            from = d.from;
            to = d.to;
            return d.outcome.ok;
        }))
        return false;
    // The list first, then the range that was rebuilt in the date boxes
    // (reopening shows the first row's day there).
    openList();
    if (from.isValid()) {
        m_rq1->setDate(from);
        m_rq2->setDate(to);
    }
    // Returns false on every path, also after a successful delete that has already reopened the
    // list here.
    return false;
}

} // namespace horalog::ui

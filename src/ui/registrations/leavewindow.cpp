/*
 * Builds the leave window on RegistrationWindow: begin and end date-times, a leave type and a
 * remark above the list of leaves opened through the Leaves statement, plus a BatchModify action
 * placed in the button frame and the popup menu. Selecting a row fills the entry boxes. Saving
 * changes the current leave in change mode, or else validates and registers one leave for the
 * selected employees. Deletion and the batch action both act on the ticked LEANTD keys; every
 * engine call runs inside guarded, and engine errors are shown as messages.
 */
#include "ui/registrations/leavewindow.h"

#include "data/qtdate.h"
#include "texts/language.h"
#include "ui/base/buttonframes.h"
#include "ui/base/gridview.h"
#include "ui/base/icons.h"
#include "ui/base/listmodel.h"
#include "ui/base/listroutines.h"
#include "ui/base/messages.h"

#include <QAction>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

namespace horalog::ui {

namespace {

QString txt(const char* key)
{
    return texts::gloRs(QString::fromLatin1(key));
}

QDateTime toQDateTime(const data::DateTime& d)
{
    // Splits seconds of the day into hours and minutes and drops the seconds: 30600 gives
    // 30600/3600 = 8 and 30600/60 % 60 = 510 % 60 = 30, so 08:30.
    return QDateTime(data::toQDate(d.date), QTime(d.seconds / 3600, d.seconds / 60 % 60));
}

data::DateTime fromQDateTime(const QDateTime& d)
{
    // Inverse at minute precision: 08:30:45 becomes 8*3600 + 30*60 = 30600, and the 45 seconds are
    // lost.
    return {data::toDate(d.date()), d.time().hour() * 3600 + d.time().minute() * 60};
}

QLabel* label(const char* name, const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

} // namespace

TFormQJ::TFormQJ(QWidget* parent)
    : RegistrationWindow(QStringLiteral("FormQJ"), 16, parent)
{
    setWindowTitle(txt("LeaveEnrol"));
    QWidget* panel = entryLayout()->parentWidget();
    auto* row = new QHBoxLayout;
    row->addWidget(label("lblStartEnd", txt("StartEndTime"), panel));
    row->addWidget(label("lblFrom", txt("From"), panel));
    m_rq1 = new QDateTimeEdit(panel);
    m_rq1->setObjectName(QStringLiteral("rq1"));
    m_rq1->setDisplayFormat(QStringLiteral("yyyy/MM/dd HH:mm"));
    m_rq1->setCalendarPopup(true);
    row->addWidget(m_rq1);
    row->addWidget(label("lblTo", txt("To"), panel));
    m_rq2 = new QDateTimeEdit(panel);
    m_rq2->setObjectName(QStringLiteral("rq2"));
    m_rq2->setDisplayFormat(QStringLiteral("yyyy/MM/dd HH:mm"));
    m_rq2->setCalendarPopup(true);
    row->addWidget(m_rq2);
    row->addSpacing(12);
    row->addWidget(label("lblLeaveType", txt("LeaveType"), panel));
    m_type = new QComboBox(panel);
    m_type->setObjectName(QStringLiteral("cbLeaveType"));
    for (const auto& t : registrations::leaveTypeChoices()) {
        // Takes the type's text from the language table and falls back to its built-in name when
        // the table has none; the item's data is the type key, which entry() sends and
        // setLeaveType looks up.
        QString name = texts::gloRs(QString::fromLatin1(t.textKey));
        if (name.isEmpty())
            name = QString::fromUtf8(t.name);
        m_type->addItem(name, QString::fromLatin1(t.key));
    }
    // No type is chosen at first, so currentData() stays empty until the user or setLeaveType
    // picks one.
    m_type->setCurrentIndex(-1);
    m_type->setMinimumWidth(110);
    row->addWidget(m_type);
    row->addSpacing(12);
    row->addWidget(label("lblRemark", txt("EMPREM"), panel));
    m_remark = new QLineEdit(panel);
    m_remark->setObjectName(QStringLiteral("edRemark"));
    m_remark->setMaxLength(200);
    row->addWidget(m_remark, 1);
    entryLayout()->addLayout(row);

    // The opening span is worked out by the engine from the login period and today's date.
    const auto [begin, end] = registrations::defaultLeaveSpan(loginContext().Period, QDate::currentDate());
    m_rq1->setDateTime(toQDateTime(begin));
    m_rq2->setDateTime(toQDateTime(end));

    // LEANTD is the leave's key used by save, delete and the batch action; LEATYP is the stored
    // type key that showCurrentRow hands to setLeaveType.
    setColumns(
        {
            ListColumn::mark(QStringLiteral("LEASTA")),
            ListColumn(QStringLiteral("LEAEMP"), txt("EmplID"), 70),
            ListColumn(QStringLiteral("EMPNAM"), txt("EMPNAM"), 80),
            ListColumn(QStringLiteral("DEPNAM"), txt("DEPNAM"), 100).lookup(departmentLookup()),
            ListColumn(QStringLiteral("LEABEG"), txt("BeginTime"), 130).format(QStringLiteral("yyyy-mm-dd hh:nn")),
            ListColumn(QStringLiteral("LEAEND"), txt("EndTime"), 130).format(QStringLiteral("yyyy-mm-dd hh:nn")),
            ListColumn(QStringLiteral("BASCHS"), txt("LeaveType"), 100).lookup(leaveTypeLookup()),
            ListColumn(QStringLiteral("MEMTXT"), txt("EMPREM"), 160),
            ListColumn(QStringLiteral("MEMTIM"), txt("OperatorTime"), 90),
            ListColumn(QStringLiteral("MEMUSE"), txt("Operator"), 70),
            ListColumn(QStringLiteral("LEANTD"), QStringLiteral("LEANTD"), 0).hidden().searchAs(SearchKind::None),
            ListColumn(QStringLiteral("LEATYP"), QStringLiteral("LEATYP"), 0).hidden().searchAs(SearchKind::None),
        },
        txt("LeaveListTitle"));

    m_modify = new QAction(frameIcon(QStringLiteral("UpdateBtn")), txt("BatchModify"), this);
    m_modify->setObjectName(QStringLiteral("actModify"));
    auto* modifyButton = new QToolButton(buttons());
    modifyButton->setObjectName(QStringLiteral("btnModify"));
    modifyButton->setDefaultAction(m_modify);
    modifyButton->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    modifyButton->setAutoRaise(true);
    modifyButton->setIconSize(QSize(22, 22));
    modifyButton->setMinimumSize(60, 44);
    // Goes in at index 3 of the button frame's box layout; if that layout is not a QBoxLayout the
    // button is never shown, and the action is reached only through the popup menu.
    if (auto* l = qobject_cast<QBoxLayout*>(buttons()->layout()))
        l->insertWidget(3, modifyButton);
    popupMenu()->addAction(m_modify);
    connect(m_modify, &QAction::triggered, this, &TFormQJ::endMarkedAtDayEnd);

    finishWindow();
    // The remark column of a leave reads "备注" (the same field is the
    // reason of a manual punch elsewhere).
    list()->setHeaderData(list()->columnOfField(QStringLiteral("MEMTXT")), Qt::Horizontal, txt("EMPREM"));
    // Ties the action to the Modify right; endMarkedAtDayEnd checks that right again before
    // acting.
    bindAction(m_modify, access::Right::Modify);
    setFilter(periodFilter());
    openList();
}

data::Condition TFormQJ::periodFilter() const
{
    data::Condition c;
    // Keeps leaves whose LEABEG lies from the period's first day up to the end bound, so a leave
    // that begins before the period is left out.
    addPeriodRange(c, QStringLiteral("LEABEG"), periodBegin(), periodEndBound());
    return c;
}

data::Condition TFormQJ::searchFilter(const data::Condition& c)
{
    // Search terms narrow the period range rather than replace it.
    data::Condition f = periodFilter();
    for (const auto& t : c.terms())
        f.add(t.column, t.op, t.values);
    return f;
}

std::unique_ptr<data::Statement> TFormQJ::openStatement()
{
    const data::Period& p = loginContext().Period;
    return statements().open(data::Stmt::Leaves, {p.endBound(), p.begin, p.endBound()}, filter());
}

void TFormQJ::refresh()
{
    // An empty filter drops the period range, so every row the Leaves statement returns for the
    // period's parameters is shown.
    setFilter({});
    openList();
}

void TFormQJ::setLeaveType(const QString& key)
{
    // The stored key is mapped through leaveTypeKey before the lookup; a key with no matching item
    // makes findData return -1, which clears the combo box.
    m_type->setCurrentIndex(m_type->findData(registrations::leaveTypeKey(key)));
}

// Builds the entry from the boxes as they stand; both times are cut to whole minutes and the type
// is the current item's key, empty when none is chosen.
registrations::LeaveEntry TFormQJ::entry() const
{
    registrations::LeaveEntry e;
    e.employees = selectedEmployees();
    e.begin = fromQDateTime(m_rq1->dateTime());
    e.end = fromQDateTime(m_rq2->dateTime());
    e.type = m_type->currentData().toString();
    e.remark = m_remark->text();
    return e;
}

void TFormQJ::showCurrentRow(int row)
{
    if (row < 0 || row >= list()->rowCount())
        return;
    const QVariant b = list()->value(row, QStringLiteral("LEABEG"));
    const QVariant e = list()->value(row, QStringLiteral("LEAEND"));
    // A value that cannot be converted leaves that box as it was.
    if (b.canConvert<QDateTime>())
        m_rq1->setDateTime(b.toDateTime());
    if (e.canConvert<QDateTime>())
        m_rq2->setDateTime(e.toDateTime());
    setLeaveType(list()->value(row, QStringLiteral("LEATYP")).toString());
    m_remark->setText(list()->value(row, QStringLiteral("MEMTXT")).toString());
}

bool TFormQJ::saveEntry()
{
    const registrations::LeaveEntry e = entry();
    const int row = grid()->currentIndex().row();
    // The change path skips checkLeaveEntry and the employee check below; those apply only to a
    // new registration.
    if (mode() == Mode::Change && list()->rowCount() > 0 && row >= 0) {
        const int64_t key = list()->value(row, QStringLiteral("LEANTD")).toLongLong();
        return guarded([&] {
            auto scope = registrations::RemarkScope::WholeRegistration;
            // The question is asked only when the engine reports the remark change as shared: Yes
            // limits the new remark to this leave, while No, like an unshared change, applies it
            // to the whole registration.
            if (registrations::remarkChangeIsShared(connection(), key, e.remark))
                scope = AskYesNo(txt("RemarkScopeAsk"), QStringLiteral("YES"), this)
                    ? registrations::RemarkScope::ThisLeave
                    : registrations::RemarkScope::WholeRegistration;
            const auto r = registrations::ChangeLeave(
                connection(), key, e, scope, loginContext().UserName, QDate::currentDate());
            if (!r)
                ShowInfo(r.error, this);
            return r.ok;
        });
    }
    // The engine's validation runs before the employee check, so its message is the one shown when
    // both fail.
    if (const QString error = registrations::checkLeaveEntry(e); !error.isEmpty()) {
        ShowInfo(error, this);
        return false;
    }
    if (e.employees.isEmpty()) {
        // The Message/EmplSelect text is used when it exists, and the built-in warning when that
        // text is empty.
        QString text = message(QStringLiteral("Message"), QStringLiteral("EmplSelect"));
        ShowInfo(text.isEmpty() ? txt("SelectEmployeeAwoke") : text, this);
        return false;
    }
    return guarded([&] {
        const auto r = registrations::RegisterLeave(
            connection(), loginContext().Period, e, loginContext().UserName, QDate::currentDate());
        if (!r)
            ShowInfo(r.error, this);
        return r.ok;
    });
}

bool TFormQJ::deleteMarked()
{
    const auto keys = markedKeys(QStringLiteral("LEANTD"));
    // With no ticked rows the engine is not called and false is returned.
    if (keys.empty())
        return false;
    return guarded([&] { return registrations::DeleteLeaves(connection(), keys).ok; });
}

void TFormQJ::endMarkedAtDayEnd()
{
    // Acts only in browse mode and with the Modify right; otherwise the trigger does nothing.
    if (mode() != Mode::Browse || !allowed(access::Right::Modify))
        return;
    const auto keys = markedKeys(QStringLiteral("LEANTD"));
    if (keys.empty())
        return;
    // The list is reopened only after the engine call succeeded, so a failure leaves the old rows
    // on screen.
    if (guarded([&] { return registrations::EndLeavesAtDayEnd(connection(), keys).ok; }))
        openList();
}

} // namespace horalog::ui

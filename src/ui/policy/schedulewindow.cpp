/*
 * Implements the shift scheduling window and its two pick dialogs. TFormDate collects distinct
 * days clicked on a calendar and returns their lines. TFSmartClass lists the shifts with check
 * boxes and returns the checked codes run together. TFormPB shows the schedule rows of a period,
 * one column per day 1..31, and takes a shift code from the combo box, the legend or the smart
 * dialog. It writes that code either for the chosen employees over a date range or list of days
 * (schedule), or into one day cell by double-click (stamp). After each write, reload requeries the
 * grid with a filter built from m_period, m_rangeFrom/m_rangeTo and m_filterTerms.
 */
#include "ui/policy/schedulewindow.h"

#include "data/period.h"
#include "data/policytables.h"
#include "data/qtdate.h"
#include "policy/schedule.h"
#include "texts/language.h"
#include "ui/base/applytexts.h"
#include "ui/base/buttonframes.h"
#include "ui/base/factory.h"
#include "ui/base/gridactions.h"
#include "ui/base/gridview.h"
#include "ui/base/listcolumn.h"
#include "ui/base/listmodel.h"
#include "ui/base/listroutines.h"
#include "ui/base/messages.h"
#include "ui/base/statusbarex.h"
#include "ui/personnel/employeeselect.h"

#include <QAction>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace horalog::ui {

namespace {

// Looks up the translated text for a key.
QString t(const char* key)
{
    return texts::gloRs(QString::fromLatin1(key));
}

} // namespace

// ---- 日期选择 -------------------------------------------------------------

QString dateLine(const QDate& day)
{
    // The line starts with the ten-character yyyy-MM-dd date followed directly by the weekday
    // name, which is the layout dayOfLine relies on.
    return day.toString(QStringLiteral("yyyy-MM-dd")) + texts::weekdayName(day.dayOfWeek());
}

QDate dayOfLine(const QString& line)
{
    // Only the first ten characters are parsed, so the weekday name is ignored. A malformed line
    // gives an invalid QDate, which schedule skips.
    return QDate::fromString(line.left(10), QStringLiteral("yyyy-MM-dd"));
}

TFormDate::TFormDate(QWidget* parent)
    : TFBaseForm(QStringLiteral("FormDate"), 15, parent)
{
    setWindowTitle(t("DateSelection"));
    auto* outer = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    m_calendar = new QCalendarWidget(this);
    m_calendar->setObjectName(QStringLiteral("Calendar1"));
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("lbDates"));
    row->addWidget(m_calendar);
    row->addWidget(m_list);
    outer->addLayout(row);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* ok = new QPushButton(t("Confirm"), this);
    ok->setObjectName(QStringLiteral("btnOk"));
    auto* del = new QPushButton(t("Del"), this);
    del->setObjectName(QStringLiteral("btnDel"));
    auto* close = new QPushButton(t("Close"), this);
    close->setObjectName(QStringLiteral("btnClose"));
    buttons->addWidget(ok);
    buttons->addWidget(close);
    buttons->addWidget(del);
    outer->addLayout(buttons);
    connect(m_calendar, &QCalendarWidget::clicked, this, &TFormDate::addDay);
    // Deleting the selected items removes them from the list widget.
    connect(del, &QPushButton::clicked, this, [this] { qDeleteAll(m_list->selectedItems()); });
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    markRightsExempt(this);
    finishSetup();
}

void TFormDate::addDay(const QDate& day)
{
    // A day already in the list is not added again, so the list holds distinct days in click
    // order.
    for (const QString& l : lines())
        if (dayOfLine(l) == day)
            return;
    m_list->addItem(dateLine(day));
}

QStringList TFormDate::lines() const
{
    QStringList out;
    for (int i = 0; i < m_list->count(); ++i)
        out << m_list->item(i)->text();
    return out;
}

std::optional<QStringList> TFormDate::pick(QWidget* parent)
{
    // Cancelling gives nullopt, while OK with no days gives an empty list.
    TFormDate d(parent);
    if (d.exec() != QDialog::Accepted)
        return std::nullopt;
    return d.lines();
}

// ---- 智能班次 -------------------------------------------------------------

TFSmartClass::TFSmartClass(QWidget* parent)
    : TFBaseForm(QStringLiteral("FSmartClass"), 15, parent)
{
    setWindowTitle(t("FSmartClass"));
    resize(360, 400);
    auto* outer = new QVBoxLayout(this);
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("lvClass"));
    m_list->setRootIsDecorated(false);
    m_list->setHeaderLabels({t("EmplShift"), t("CLANAM")});
    outer->addWidget(m_list, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* ok = new QPushButton(t("Confirm"), this);
    ok->setObjectName(QStringLiteral("btnOk"));
    auto* close = new QPushButton(t("Close"), this);
    close->setObjectName(QStringLiteral("btnClose"));
    buttons->addWidget(ok);
    buttons->addWidget(close);
    outer->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    markRightsExempt(this);
    finishSetup();
    // Shifts are loaded only when a database connection exists; without one the list stays empty.
    if (TFactoryEx::instance() && TFactoryEx::instance()->hasConnection()) {
        try {
            load(TFactoryEx::instance()->connection());
        } catch (const data::DbError& e) {
            ShowInfo(readErrorText(e), this);
        }
    }
}

void TFSmartClass::load(data::Connection& db)
{
    m_list->clear();
    for (const auto& s : data::shiftRecords(db)) {
        auto* item
            = new QTreeWidgetItem({QString::fromStdString(s.CLASID).trimmed(), QString::fromStdString(s.CLANAM)});
        item->setCheckState(0, Qt::Unchecked);
        m_list->addTopLevelItem(item);
    }
}

// Checked codes are joined in list order with no separator, e.g. checking 01 and 03 gives 0103.
// Nothing checked gives an empty string, which TFormPB ignores.
QString TFSmartClass::checkedCodes() const
{
    QString out;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        if (m_list->topLevelItem(i)->checkState(0) == Qt::Checked)
            out += m_list->topLevelItem(i)->text(0);
    return out;
}

std::optional<QString> TFSmartClass::pick(QWidget* parent)
{
    TFSmartClass d(parent);
    if (d.exec() != QDialog::Accepted)
        return std::nullopt;
    return d.checkedCodes();
}

// ---- 排班登记 -------------------------------------------------------------

TFormPB::TFormPB(QWidget* parent)
    : TFormBase(QStringLiteral("FormPB"), 15, parent)
{
    setWindowTitle(t("ArrangeShiftEnrol"));
    resize(1100, 640);
    // The window opens on the current period. m_endBound is one day past its last day, so all day
    // loops use d < m_endBound.
    m_period = periodMonth();
    m_begin = periodBegin();
    m_endBound = periodEndBound();

    // The employee panel: the chosen employees.
    m_selected = new QTreeWidget(emplPanel());
    m_selected->setObjectName(QStringLiteral("lvSelected"));
    m_selected->setRootIsDecorated(false);
    m_selected->setColumnCount(3);
    setEmployeeListTitles(m_selected);
    m_selected->header()->setDefaultSectionSize(56);
    // The chosen-employee list goes just before the last widget of the panel's vertical layout; if
    // the panel has no such layout, a new one is made for the list.
    if (auto* l = qobject_cast<QVBoxLayout*>(emplPanel()->layout()))
        l->insertWidget(l->count() - 1, m_selected, 1);
    else
        (new QVBoxLayout(emplPanel()))->addWidget(m_selected);
    if (auto* pick = emplPanel()->findChild<QPushButton*>(QStringLiteral("btnEmployeeSelection")))
        connect(pick, &QPushButton::clicked, this, &TFormPB::pickEmployees);

    auto* client = new QVBoxLayout(clientPanel());
    client->setContentsMargins(0, 0, 0, 0);
    auto* entry = new QWidget(clientPanel());
    entry->setObjectName(QStringLiteral("EntryPanel"));
    auto* top = new QHBoxLayout(entry);
    top->setContentsMargins(4, 4, 4, 4);
    auto* prior = new QPushButton(t("PriorPeriodButton"), entry);
    prior->setObjectName(QStringLiteral("btnPriorPeriod"));
    auto* next = new QPushButton(t("NextPeriodButton"), entry);
    next->setObjectName(QStringLiteral("btnNextPeriod"));
    m_periodLabel = new QLabel(entry);
    m_periodLabel->setObjectName(QStringLiteral("lblPeriod"));
    top->addWidget(prior);
    top->addWidget(m_periodLabel);
    top->addWidget(next);
    top->addSpacing(12);
    m_from = new QDateEdit(m_begin, entry);
    m_from->setObjectName(QStringLiteral("rq1"));
    m_from->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_from->setCalendarPopup(true);
    // The end box shows the period's last day, one day before the exclusive bound.
    m_to = new QDateEdit(m_endBound.addDays(-1), entry);
    m_to->setObjectName(QStringLiteral("rq2"));
    m_to->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_to->setCalendarPopup(true);
    top->addWidget(m_from);
    top->addWidget(new QLabel(QStringLiteral("-"), entry));
    top->addWidget(m_to);
    m_manual = new QCheckBox(t("ManualDates"), entry);
    m_manual->setObjectName(QStringLiteral("ckManual"));
    top->addWidget(m_manual);
    top->addSpacing(12);
    top->addWidget(new QLabel(t("CurrentSelectedShift"), entry));
    m_code = new QLineEdit(entry);
    m_code->setObjectName(QStringLiteral("edtClass"));
    m_code->setReadOnly(true);
    m_code->setMaximumWidth(110);
    top->addWidget(m_code);
    m_pick = new QComboBox(entry);
    m_pick->setObjectName(QStringLiteral("cbClass"));
    m_pick->setMinimumWidth(110);
    top->addWidget(m_pick);
    auto* smart = new QPushButton(t("FSmartClass"), entry);
    smart->setObjectName(QStringLiteral("btnSmartClass"));
    top->addWidget(smart);
    auto* copy = new QPushButton(t("CopyLastMonthShift"), entry);
    copy->setObjectName(QStringLiteral("actCopyShift"));
    top->addWidget(copy);
    top->addStretch(1);
    client->addWidget(entry);

    auto* split = new QSplitter(clientPanel());
    m_grid = new GridView(split);
    m_grid->setObjectName(QStringLiteral("DBGridEh1"));
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* side = new QWidget(split);
    auto* sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    m_dates = new QListWidget(side);
    m_dates->setObjectName(QStringLiteral("lbDates"));
    // The manual day list is visible only while the manual check box is on.
    m_dates->setVisible(false);
    m_legend = new QListWidget(side);
    m_legend->setObjectName(QStringLiteral("lbClassList"));
    sideLayout->addWidget(m_dates);
    sideLayout->addWidget(m_legend, 1);
    split->addWidget(m_grid);
    split->addWidget(side);
    split->setStretchFactor(0, 1);
    split->setSizes({860, 220});
    client->addWidget(split, 1);
    buttons()->setNavigatedGrid(m_grid);
    updateDayTitles();

    m_actions = new GridActions(m_grid, this);
    m_actions->title = t("ArrangeShiftListTitle");
    m_actions->layoutFile = layoutFile();
    // The legend's lines are handed to the grid actions as extra lines.
    m_actions->extraLines = [this] {
        QStringList lines;
        for (int i = 0; i < m_legend->count(); ++i)
            lines << m_legend->item(i)->text();
        return lines;
    };
    // A search replaces the extra filter terms and drops any range left by a schedule run, so the
    // grid is limited to the current period again.
    m_actions->onSearch = [this](const data::Condition& c) {
        m_filterTerms = c;
        m_rangeFrom.clear();
        reload();
    };
    m_actions->attach(buttons());
    m_actions->addColumnsAction(QKeySequence(QStringLiteral("Ctrl+A")));
    if (auto* set = findChild<QAction*>(QStringLiteral("SetBtn")))
        connect(set, &QAction::triggered, m_actions, [this] { m_actions->chooseColumns(); });

    ButtonFrame* f = buttons();
    // Add and Update only switch into editing mode, which shows the employee panel; nothing is
    // written until Save calls schedule.
    connect(f->action(QStringLiteral("AddBtn")), &QAction::triggered, this, [this] {
        if (mayWrite(access::Right::Add))
            setEditing(true);
    });
    connect(f->action(QStringLiteral("UpdateBtn")), &QAction::triggered, this, [this] {
        if (mayWrite(access::Right::Modify))
            setEditing(true);
    });
    connect(f->action(QStringLiteral("CancelBtn")), &QAction::triggered, this, [this] { setEditing(false); });
    connect(f->action(QStringLiteral("SaveBtn")), &QAction::triggered, this, [this] { schedule(); });
    connect(f->action(QStringLiteral("DelBtn")), &QAction::triggered, this, [this] { deleteMarked(); });
    connect(f->action(QStringLiteral("RefreshBtn")), &QAction::triggered, this, [this] { reload(); });
    if (QAction* close = f->action(QStringLiteral("CloseBtn")))
        connect(close, &QAction::triggered, this, [this] { closeWindow(); });
    connect(prior, &QPushButton::clicked, this, [this] { switchPeriod(-1); });
    connect(next, &QPushButton::clicked, this, [this] { switchPeriod(1); });
    connect(copy, &QPushButton::clicked, this, [this] { copyPreviousPeriod(); });
    // An empty result from the smart dialog, or cancelling it, leaves the current code unchanged.
    connect(smart, &QPushButton::clicked, this, [this] {
        if (auto codes = TFSmartClass::pick(this); codes && !codes->isEmpty())
            m_code->setText(*codes);
    });
    // The combo's item data holds the bare code, so picking the empty first entry clears the code.
    connect(m_pick, &QComboBox::activated, this, [this](int i) { m_code->setText(m_pick->itemData(i).toString()); });
    // The text before the first '=' of a legend line becomes the code; lines without '=' are
    // ignored.
    connect(m_legend, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        const QString line = item->text();
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq >= 0)
            m_code->setText(line.left(eq));
    });
    // Turning manual on clears the list and asks for days at once; cancelling that dialog leaves
    // the list empty. Turning it off clears and hides the list.
    connect(m_manual, &QCheckBox::toggled, this, [this](bool on) {
        m_dates->clear();
        m_dates->setVisible(on);
        if (on) {
            if (auto lines = TFormDate::pick(this))
                m_dates->addItems(*lines);
        }
    });
    connect(
        m_grid, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& i) { stamp(i.row(), i.column()); });

    // Filter, tree and choosers stay usable whatever the rights.
    for (QWidget* w : std::initializer_list<QWidget*>{
             prior, next, m_pick, smart, m_legend, m_manual, m_dates, m_from, m_to, m_code, m_selected})
        markRightsExempt(w);
    finishSetup();
    // Copying the previous period depends only on the Modify right.
    copy->setEnabled(rights().has(access::Right::Modify));
    // The window starts in browse mode with the employee panel hidden.
    setEditing(false);

    try {
        data::Connection& db = connection();
        // The empty first entry lets the user clear the code. The rest shift 000 is added after
        // the table's shifts.
        m_pick->addItem(QString(), QString());
        for (const auto& s : data::shiftRecords(db)) {
            const QString code = QString::fromStdString(s.CLASID).trimmed();
            m_pick->addItem(code + QLatin1Char(' ') + QString::fromStdString(s.CLANAM), code);
        }
        m_pick->addItem(QStringLiteral("000 ") + t("RestShift"), QStringLiteral("000"));
    } catch (const data::DbError& e) {
        ShowInfo(readErrorText(e), this);
    }
    buildLegend();
    reload();
}

void TFormPB::buildLegend()
{
    m_legend->clear();
    try {
        m_legend->addItems(policy::scheduleLegend(connection()));
    } catch (const data::DbError& e) {
        ShowInfo(readErrorText(e), this);
    }
}

bool TFormPB::isWeekendColumn(int day) const
{
    // Scans the period day by day for the first date with that day of month. For a period from the
    // 26th to the 25th, column 26 therefore means the first month's 26th. Saturday and Sunday (6,
    // 7) count as weekend, and a day the period lacks does not.
    for (QDate d = m_begin; d.isValid() && d < m_endBound; d = d.addDays(1))
        if (d.day() == day)
            return d.dayOfWeek() >= 6;
    return false;
}

void TFormPB::updateDayTitles()
{
    QVector<ListColumn> cols{ListColumn::mark(QStringLiteral("SHISTA")),
        ListColumn(QStringLiteral("SHIMON"), t("Month"), 60), ListColumn(QStringLiteral("SHIEMP"), t("EmplID"), 70),
        ListColumn(QStringLiteral("EMPNAM"), t("EmplNameCaption"), 70),
        ListColumn(QStringLiteral("DEPNAM"), t("EmplDepartment"), 80).lookup(departmentLookup())};
    // All 31 day columns always exist; days outside the period are just not coloured.
    for (int d = 1; d <= 31; ++d) {
        ListColumn c(QString::fromStdString(data::scheduleDayColumn(d)), QString::number(d), 34);
        c.searchAs(SearchKind::Text);
        if (isWeekendColumn(d))
            c.colors(QColor(Qt::blue));
        cols << c;
    }
    // m_list is reassigned here each time the titles are rebuilt, so later calls use the list of
    // the current columns.
    m_list = m_grid->setColumns(cols);
    // The titles of the weekend days in the same blue as their cells.
    for (int d = 1; d <= 31; ++d)
        if (isWeekendColumn(d))
            m_list->setHeaderData(m_list->columnOfField(QString::fromStdString(data::scheduleDayColumn(d))),
                Qt::Horizontal, QColor(Qt::blue), Qt::ForegroundRole);
}

void TFormPB::reload()
{
    // When switchPeriod found no period row, its note is appended to the shown period.
    QString label = t("ShownPeriodCaption") + m_period;
    if (!m_periodMissing.isEmpty())
        label += QStringLiteral("  ") + m_periodMissing;
    m_periodLabel->setText(label);
    data::Condition filter;
    // Normally only the rows of m_period are shown. After a schedule run, m_rangeFrom and
    // m_rangeTo widen this to the periods the run reported, compared as text keys.
    if (m_rangeFrom.isEmpty()) {
        filter.eq("SHIMON", data::text(m_period.toStdString()));
    } else {
        filter.add("SHIMON", data::Condition::Op::Ge, {data::text(m_rangeFrom.toStdString())});
        filter.add("SHIMON", data::Condition::Op::Le, {data::text(m_rangeTo.toStdString())});
    }
    // Search terms narrow either choice further.
    for (const auto& term : m_filterTerms.terms())
        filter.add(term.column, term.op, term.values);
    const data::Date begin = data::toDate(m_begin), endBound = data::toDate(m_endBound);
    try {
        // The lambda captures copies of the filter and bounds, so it does not depend on the
        // members changing later.
        m_list->openQuery([this, filter, begin, endBound] {
            return statements().open(data::Stmt::PeriodSchedules, {endBound, begin, endBound}, filter);
        });
    } catch (const data::DbError& e) {
        ShowInfo(readErrorText(e), this);
    }
}

void TFormPB::setEditing(bool on)
{
    m_editing = on;
    emplPanel()->setVisible(on);
    // Each button is enabled only in its own mode (browse buttons while not editing, Save and
    // Cancel while editing) and only with its right. For example, SaveBtn is on only while editing
    // and only when Save is granted.
    const struct {
        const char* name;
        access::Right right;
        bool whileEditing;
    } buttonsOf[] = {
        {"AddBtn", access::Right::Add, false},
        {"UpdateBtn", access::Right::Modify, false},
        {"DelBtn", access::Right::Delete, false},
        {"RefreshBtn", access::Right::Window, false},
        {"FindBtn", access::Right::Find, false},
        {"PrintBtn", access::Right::Print, false},
        {"ExportBtn", access::Right::Export, false},
        {"SaveBtn", access::Right::Save, true},
        {"CancelBtn", access::Right::Window, true},
    };
    for (const auto& b : buttonsOf)
        if (QAction* a = buttons()->action(QString::fromLatin1(b.name)))
            a->setEnabled(on == b.whileEditing && rights().has(b.right));
}

void TFormPB::pickEmployees()
{
    const auto chosen = TFEmployeeSelect::pick(this);
    if (!chosen)
        return;
    // A new pick replaces the previous list; cancelling keeps it.
    m_selected->clear();
    for (const auto& e : *chosen)
        m_selected->addTopLevelItem(new QTreeWidgetItem({e.id, e.card, e.name}));
}

void TFormPB::setSelectedEmployees(const QStringList& workNumbers)
{
    m_selected->clear();
    for (const QString& id : workNumbers)
        m_selected->addTopLevelItem(new QTreeWidgetItem({id}));
}

QStringList TFormPB::selectedEmployees() const
{
    QStringList out;
    for (int i = 0; i < m_selected->topLevelItemCount(); ++i)
        out << m_selected->topLevelItem(i)->text(0);
    return out;
}

bool TFormPB::schedule()
{
    if (!mayWrite(access::Right::Save))
        return false;
    policy::ScheduleRequest req;
    for (const QString& e : selectedEmployees())
        req.employees.push_back(e.toStdString());
    req.code = m_code->text();
    req.from = data::toDate(m_from->date());
    req.to = data::toDate(m_to->date());
    req.manual = m_manual->isChecked();
    // Lines that do not parse as dates are dropped. The list is empty unless manual is on, because
    // turning manual off clears it.
    for (int i = 0; i < m_dates->count(); ++i)
        if (const QDate d = dayOfLine(m_dates->item(i)->text()); d.isValid())
            req.dates.push_back(data::toDate(d));
    try {
        const auto out = policy::AssignShift(connection(), req);
        if (!out.result) {
            ShowInfo(out.result.error, this);
            return false;
        }
        // After success the grid shows the period range the run reported and drops the search
        // terms, so every row written can be seen.
        m_rangeFrom = QString::fromStdString(out.fromPeriod);
        m_rangeTo = QString::fromStdString(out.toPeriod);
        m_filterTerms = {};
    } catch (const data::DbError& e) {
        ShowInfo(readErrorText(e), this);
        return false;
    }
    setEditing(false);
    reload();
    return true;
}

bool TFormPB::stamp(int row, int column)
{
    // Stamping works only outside editing mode, on an existing row and with the Modify right.
    if (m_editing || row < 0 || m_list->rowCount() == 0 || !rights().has(access::Right::Modify))
        return false;
    const QString field = m_grid->fieldName(column);
    // Only day columns qualify; their field names start with SHID.
    if (!field.startsWith(QLatin1String("SHID")))
        return false;
    const std::string emp = m_list->value(row, QStringLiteral("SHIEMP")).toString().toStdString();
    const std::string month = m_list->value(row, QStringLiteral("SHIMON")).toString().toStdString();
    try {
        // The day is the field name after its four-letter prefix, e.g. SHID12 gives 12. The
        // current code, which may be empty, is written for that employee and month.
        const auto r = policy::StampDay(connection(), emp, month, field.mid(4).toInt(), m_code->text());
        if (!r) {
            ShowInfo(r.error, this);
            return false;
        }
    } catch (const data::DbError& e) {
        ShowInfo(readErrorText(e), this);
        return false;
    }
    reload();
    // The same cell becomes current again if the reloaded list still has that row.
    if (row < m_list->rowCount())
        m_grid->setCurrentIndex(m_list->index(row, column));
    return true;
}

bool TFormPB::copyPreviousPeriod()
{
    if (!mayWrite(access::Right::Modify))
        return false;
    std::vector<std::string> emps;
    for (const QString& e : selectedEmployees())
        emps.push_back(e.toStdString());
    try {
        // The shifts are copied into m_period for the chosen employees; the list is passed even
        // when it is empty.
        const auto out = policy::CopyPreviousPeriod(connection(), m_period.toStdString(), emps);
        if (!out.result) {
            ShowInfo(out.result.error, this);
            return false;
        }
    } catch (const data::DbError& e) {
        ShowInfo(readErrorText(e), this);
        return false;
    }
    m_rangeFrom.clear();
    setEditing(false);
    reload();
    return true;
}

int TFormPB::deleteMarked(bool ask)
{
    if (!mayWrite(access::Right::Delete))
        return 0;
    // Each marked row is identified by its employee and month.
    std::vector<std::pair<std::string, std::string>> rows;
    for (int r : m_list->markedRows())
        rows.emplace_back(m_list->value(r, QStringLiteral("SHIEMP")).toString().toStdString(),
            m_list->value(r, QStringLiteral("SHIMON")).toString().toStdString());
    // With nothing marked, or when the question is declined, nothing is deleted and 0 is returned.
    if (rows.empty() || (ask && !AskYesNo(t("IsDeleteHistory"), QStringLiteral("YES"), this)))
        return 0;
    int64_t n = 0;
    try {
        // On a database error n stays 0, but the grid is still reloaded.
        n = policy::DeleteScheduleRows(connection(), rows);
    } catch (const data::DbError& e) {
        ShowInfo(readErrorText(e), this);
    }
    reload();
    return static_cast<int>(n);
}

bool TFormPB::switchPeriod(int step)
{
    // An unchanged key means there is no neighbouring period, and nothing changes.
    const std::string key
        = step < 0 ? policy::previousPeriodKey(m_period.toStdString()) : policy::nextPeriodKey(m_period.toStdString());
    if (key == m_period.toStdString())
        return false;
    m_periodMissing.clear();
    try {
        const policy::PeriodKeys keys(connection());
        // The bounds come from a period row only if both of its dates are valid; m_endBound is the
        // day after PEREND, which keeps the bound exclusive.
        if (const auto p = keys.find(key); p && p->PERBEG.valid() && p->PEREND.valid()) {
            m_begin = data::toQDate(p->PERBEG);
            m_endBound = data::toQDate(p->PEREND + 1);
        } else {
            // No period row: the calendar month's days, and the window says so.
            const auto cal = data::Period::calendarMonth(key);
            m_begin = data::toQDate(cal->begin);
            m_endBound = data::toQDate(cal->end + 1);
            m_periodMissing = t("NoPeriodRow").arg(QString::fromStdString(key));
        }
    } catch (const data::DbError& e) {
        ShowInfo(readErrorText(e), this);
        return false;
    }
    // The key changes only after its bounds are found. The date boxes, range, search terms and day
    // titles are then reset to match before the requery.
    m_period = QString::fromStdString(key);
    m_from->setDate(m_begin);
    m_to->setDate(m_endBound.addDays(-1));
    m_rangeFrom.clear();
    m_filterTerms = {};
    updateDayTitles();
    reload();
    return true;
}

} // namespace horalog::ui

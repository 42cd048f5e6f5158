/*
 * Builds the window shared by the report screens: a button frame, a personnel tree, a filter
 * panel, the report grid and a status bar. A derived window calls setupReport() to create the grid
 * from the report definition, then finishReport() once its own controls exist. Every query path
 * (quick filter, tree click, search window, refresh) ends in requery(). That goes through
 * confirmRequery(), openRows() and openReportStatement(), keeps the filter that worked and updates
 * the record count. Printing, export, column choice and template design are handed to GridActions
 * or the template designer, with reportRequest() describing the current window.
 */
#include "ui/reports/reportbase.h"

#include "data/dberror.h"
#include "data/qtdate.h"
#include "texts/language.h"
#include "ui/base/applytexts.h"
#include "ui/base/busyinfo.h"
#include "ui/base/buttonframes.h"
#include "ui/base/gridactions.h"
#include "ui/base/gridview.h"
#include "ui/base/listmodel.h"
#include "ui/base/listroutines.h"
#include "ui/base/messages.h"
#include "ui/base/statusbarex.h"
#include "ui/base/windowregistry.h"
#include "ui/personnel/persontreeview.h"
#include "ui/reports/templatedesigner.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>

namespace horalog::ui {

QColor reportValueColour(const QString& field, const QVariant& value, bool daily)
{
    if (value.isNull())
        return {};
    // The cast truncates rather than rounds, so 1.2 counts as 1 (coloured) and -0.5 counts as 0
    // (not coloured).
    const long long whole = static_cast<long long>(value.toDouble());
    if (field == QLatin1String("DAYLAT") || field == QLatin1String("DAYEAR") || field == QLatin1String("DAYLTI")
        || field == QLatin1String("DAYETI"))
        return whole > 0 ? QColor(Qt::blue) : QColor();
    if (field == QLatin1String("DAYABS"))
        return whole > 0 ? QColor(Qt::red) : QColor();
    // DAYWCL is coloured only when the caller passes daily = true. In the monthly report it keeps
    // the default text colour whatever its value.
    if (daily && field == QLatin1String("DAYWCL"))
        return whole > 60 ? QColor(Qt::red) : QColor();
    return {};
}

namespace {

using texts::gloRs;

// The combo is editable with NoInsert, so the operator can type free text that quickFind() reads
// through currentText(). Typed entries are never added to the item list.
QComboBox* makeCombo(const QString& name, QWidget* parent)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    c->setMinimumWidth(70);
    c->setMaxVisibleItems(20);
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    c->setMinimumContentsLength(6);
    return c;
}

// The label's text comes from the language table by key, so it follows the selected language.
QLabel* makeLabel(const QString& name, const QString& key, QWidget* parent)
{
    auto* l = new QLabel(gloRs(key), parent);
    l->setObjectName(name);
    return l;
}

// Turns one report column definition into a grid column. Only decimals == 2 gets an explicit
// "0.00" format, and every other decimals value keeps the grid's default display. Summed columns
// get a footer sum.
ListColumn toListColumn(const reports::ReportColumn& rc, reports::ReportKind kind)
{
    ListColumn c(rc.field, rc.caption, rc.width);
    if (rc.decimals == 2)
        c.format(QStringLiteral("0.00"));
    if (rc.sum)
        c.sum();
    // These two fields are marked Float explicitly, so the grid and its search treat them as
    // numbers.
    if (rc.field == QLatin1String("DAYCQR") || rc.field == QLatin1String("DAYYCQ"))
        c.ofType(FieldType::Float);
    // The weekday is named in the result only, and a month total is a sum
    // over days: a condition on either cannot be put to the stored rows, so
    // the search does not offer them.
    if (rc.field == QLatin1String("MULWEK") || rc.field == QLatin1String("DAYWEK")
        || (kind == reports::ReportKind::Monthly && (rc.sum || rc.field == QLatin1String("DAYCQR"))))
        c.searchAs(SearchKind::None);
    return c;
}

// Draws the late, early and absence figures in their colours.
class ValueColourDelegate : public QStyledItemDelegate {
public:
    // The delegate is parented to the grid, so the grid deletes it.
    ValueColourDelegate(QString field, bool daily, QObject* parent)
        : QStyledItemDelegate(parent)
        , m_field(std::move(field))
        , m_daily(daily)
    {
    }

protected:
    // The colour is decided from kRawValueRole rather than the displayed text, so a "0.00" format
    // does not affect it. When the colour is invalid, only the base styling applies and the
    // palette's text colour is left alone.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const QColor c = reportValueColour(m_field, index.data(kRawValueRole), m_daily);
        if (c.isValid())
            option->palette.setColor(QPalette::Text, c);
    }

private:
    QString m_field;
    bool m_daily;
};

} // namespace

// Must run after setupReport(), because it needs m_list and m_grid. A field that is not among the
// report's columns (columnOfField < 0) is skipped, so the same list serves the raw, daily and
// monthly layouts.
void TFReportBase::installValueColours(bool daily)
{
    for (const char* f : {"DAYLAT", "DAYEAR", "DAYLTI", "DAYETI", "DAYABS", "DAYWCL"}) {
        const QString field = QString::fromLatin1(f);
        const int c = m_list->columnOfField(field);
        if (c >= 0)
            m_grid->setItemDelegateForColumn(c, new ValueColourDelegate(field, daily, m_grid));
    }
}

// Lays out everything except the grid. The grid is created later by setupReport() into
// m_gridLayout, so the derived window decides when the columns exist.
TFReportBase::TFReportBase(const QString& name, int rightsGroup, reports::ReportKind kind, QWidget* parent)
    : TSenBasic(name, rightsGroup, parent)
    , m_kind(kind)
{
    resize(1100, 680);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_buttons = new TFrameBtn4(this);
    m_buttons->setObjectName(QStringLiteral("FrameBtn41"));
    outer->addWidget(m_buttons);

    // Left pane: the personnel tree. Right pane: the client area with the filter panel and the
    // grid.
    m_splitter = new QSplitter(Qt::Horizontal, this);
    outer->addWidget(m_splitter, 1);

    m_tree = new PersonTreeView(m_splitter);
    m_tree->setObjectName(QStringLiteral("VtEmplList"));
    markRightsExempt(m_tree);
    m_tree->setMinimumWidth(170);
    m_splitter->addWidget(m_tree);

    m_client = new QWidget(m_splitter);
    m_client->setObjectName(QStringLiteral("ClientPanel"));
    m_splitter->addWidget(m_client);
    // Stretch factor 1 on the client gives it any extra width. The initial sizes 230 + 870 add up
    // to the 1100-pixel window width set above.
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({230, 870});

    auto* client = new QVBoxLayout(m_client);
    client->setContentsMargins(4, 4, 4, 0);
    client->setSpacing(4);

    // The date range and the quick filter choose what is shown: usable with
    // read rights only.
    auto* filter = new QWidget(m_client);
    filter->setObjectName(QStringLiteral("FilterPanel"));
    markRightsExempt(filter);
    auto* row = new QHBoxLayout(filter);
    row->setContentsMargins(0, 0, 0, 0);
    m_dateBegin = new QDateEdit(filter);
    m_dateBegin->setObjectName(QStringLiteral("date_begin"));
    m_dateEnd = new QDateEdit(filter);
    m_dateEnd->setObjectName(QStringLiteral("date_end"));
    for (QDateEdit* e : {m_dateBegin, m_dateEnd}) {
        e->setCalendarPopup(true);
        e->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    }
    // The range starts as the current period. The operator may move it, and from() and to() read
    // the edits at query time.
    m_dateBegin->setDate(periodBegin());
    m_dateEnd->setDate(loginContext().PeriodEnd());
    row->addWidget(makeLabel(QStringLiteral("lblFrom"), QStringLiteral("From"), filter));
    row->addWidget(m_dateBegin);
    row->addWidget(makeLabel(QStringLiteral("lblTo"), QStringLiteral("To"), filter));
    row->addWidget(m_dateEnd);
    row->addSpacing(8);
    // The department combo gets a longer minimum content length and the row's stretch, because its
    // entries are "code-name" pairs.
    m_idCombo = makeCombo(QStringLiteral("IDCombox"), filter);
    m_cardCombo = makeCombo(QStringLiteral("CardCombox"), filter);
    m_nameCombo = makeCombo(QStringLiteral("NameCombox"), filter);
    m_deptCombo = makeCombo(QStringLiteral("DeptCombox"), filter);
    m_deptCombo->setMinimumContentsLength(10);
    row->addWidget(makeLabel(QStringLiteral("lblIDCombox"), QStringLiteral("EmplID"), filter));
    row->addWidget(m_idCombo);
    row->addWidget(makeLabel(QStringLiteral("lblCardCombox"), QStringLiteral("RepCardNo"), filter));
    row->addWidget(m_cardCombo);
    row->addWidget(makeLabel(QStringLiteral("lblNameCombox"), QStringLiteral("EMPNAM"), filter));
    row->addWidget(m_nameCombo);
    row->addWidget(makeLabel(QStringLiteral("lblDeptCombox"), QStringLiteral("DEPNAM"), filter));
    row->addWidget(m_deptCombo, 1);
    m_find = new QPushButton(gloRs(QStringLiteral("Find")), filter);
    m_find->setObjectName(QStringLiteral("btnFind"));
    row->addWidget(m_find);
    client->addWidget(filter);
    connect(m_find, &QPushButton::clicked, this, &TFReportBase::quickFind);

    // An empty layout reserved for the grid. Derived windows can add a pane under the grid through
    // gridLayout().
    m_gridLayout = new QVBoxLayout;
    m_gridLayout->setContentsMargins(0, 0, 0, 0);
    client->addLayout(m_gridLayout, 1);

    // A single status panel, 400 pixels wide. Panel 0 holds the record count written by
    // updateCount().
    m_status = new TStatusBarEx({400}, this);
    m_status->setObjectName(QStringLiteral("StatusBar1"));
    outer->addWidget(m_status);

    // The pop-up menu: the frame's actions with their shortcuts.
    m_popup = new QMenu(this);
    ButtonFrame* f = m_buttons;
    // These menu entries forward to the frame's button actions, so a shortcut, a menu click and a
    // button click all reach the same handler.
    addMenuAction(QStringLiteral("actRefresh"), QStringLiteral("Refresh"), QStringLiteral("Ctrl+R"),
        f->action(QStringLiteral("RefreshBtn")));
    addMenuAction(QStringLiteral("actSearch"), QStringLiteral("Find"), QStringLiteral("Ctrl+F"),
        f->action(QStringLiteral("FindBtn")));
    addMenuAction(QStringLiteral("actPrint"), QStringLiteral("Print"), QStringLiteral("Ctrl+P"),
        f->action(QStringLiteral("PrintBtn")));
    addMenuAction(QStringLiteral("actExport"), QStringLiteral("Export"), QStringLiteral("Ctrl+M"),
        f->action(QStringLiteral("ExportBtn")));
    addMenuAction(QStringLiteral("actClose"), QStringLiteral("Close"), QStringLiteral("Ctrl+C"),
        f->action(QStringLiteral("CloseBtn")));
    // The raw-data report uses a different caption key and Ctrl+S for the column choice, where the
    // others use Ctrl+A.
    const bool raw = kind == reports::ReportKind::Raw;
    QAction* columns = addMenuAction(QStringLiteral("actColumns"),
        raw ? QStringLiteral("SetColumnsA") : QStringLiteral("SetColumns"),
        raw ? QStringLiteral("Ctrl+S") : QStringLiteral("Ctrl+A"), nullptr);
    // The column choice and template design have no frame button (target is nullptr), so their
    // menu actions are connected to the handlers directly.
    connect(columns, &QAction::triggered, this, [this] { chooseColumns(); });
    QAction* design = addMenuAction(
        QStringLiteral("Action1"), QStringLiteral("TemplateDesign"), QStringLiteral("Ctrl+Shift+F1"), nullptr);
    connect(design, &QAction::triggered, this, &TFReportBase::designTemplate);
    // The menu opens at the clicked point, mapped from widget to screen coordinates.
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(
        this, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) { m_popup->popup(mapToGlobal(p)); });

    // Only the frame's actions are wired to the handlers. The matching menu actions reach them
    // through QAction::trigger in addMenuAction().
    connect(f->action(QStringLiteral("RefreshBtn")), &QAction::triggered, this, &TFReportBase::refresh);
    connect(f->action(QStringLiteral("FindBtn")), &QAction::triggered, this, [this] { search(); });
    connect(f->action(QStringLiteral("PrintBtn")), &QAction::triggered, this, [this] { print(); });
    connect(f->action(QStringLiteral("ExportBtn")), &QAction::triggered, this, [this] { exportReport(); });
    connect(f->action(QStringLiteral("CloseBtn")), &QAction::triggered, this, &TSenBasic::closeWindow);

    // A click on a node of the tree: that department or employee.
    connect(m_tree, &QAbstractItemView::clicked, this, [this] { treeFind(); });
}

// Hides the search message that applySearch() shows, in case it is still up when the window is
// destroyed.
TFReportBase::~TFReportBase()
{
    HideSearchMessage();
}

// The action goes both into the pop-up menu and onto the window itself (addAction), so its
// shortcut works without opening the menu. WidgetWithChildrenShortcut limits the shortcut to this
// window, so several open report windows do not fight over the same keys. With a target,
// triggering forwards to it, and every change of the target copies its enabled state across.
QAction* TFReportBase::addMenuAction(const QString& name, const QString& key, const QString& shortcut, QAction* target)
{
    auto* a = m_popup->addAction(gloRs(key));
    a->setObjectName(name);
    a->setShortcut(QKeySequence(shortcut));
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(a);
    if (target) {
        connect(a, &QAction::triggered, target, &QAction::trigger);
        connect(target, &QAction::changed, a, [a, target] { a->setEnabled(target->isEnabled()); });
    }
    return a;
}

// A linear search of the pop-up's actions by object name. It returns nullptr for an unknown name.
QAction* TFReportBase::menuAction(const QString& name) const
{
    for (QAction* a : m_popup->actions())
        if (a->objectName() == name)
            return a;
    return nullptr;
}

// Wraps the creator so that periodLoaded() runs each time the window is requested. Without a
// period, nullptr is returned and no window is built.
void TFReportBase::registerReportCreator(
    const QString& className, int rightsGroup, std::function<QWidget*(QWidget*)> create)
{
    WindowRegistry::registerClass(className, rightsGroup, [create](QWidget* parent) -> QWidget* {
        if (!periodLoaded(parent))
            return nullptr;
        return create(parent);
    });
}

// Period::hasDays() is the test. The operator gets a message, parented to the requesting widget,
// before false is returned.
bool TFReportBase::periodLoaded(QWidget* parent)
{
    const data::Period& p = loginContext().Period;
    if (p.hasDays())
        return true;
    ShowInfo(gloRs(QStringLiteral("RepNoPeriod")), parent);
    return false;
}

// Must be called once, before finishReport(), installValueColours() or any query, because those
// use m_grid, m_list and m_actions. The list model comes from GridView::setColumns() and is owned
// through the grid.
void TFReportBase::setupReport()
{
    QVector<ListColumn> columns;
    for (const reports::ReportColumn& rc : reports::reportColumns(m_kind))
        columns.append(toListColumn(rc, m_kind));
    m_grid = new GridView(m_client);
    m_grid->setObjectName(QStringLiteral("DBGridEh1"));
    m_list = m_grid->setColumns(std::move(columns));
    // The report grid is read-only: no edit triggers, and selection is by whole rows.
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_gridLayout->addWidget(m_grid, 1);
    m_buttons->setNavigatedGrid(m_grid);

    m_actions = new GridActions(m_grid, this);
    m_actions->title = reportTitle();
    // The title is fixed at setup, but the subtitle is a lambda, so an export shows the date range
    // current at export time.
    m_actions->subtitle = [this] { return exportSubtitle(); };
    m_actions->layoutFile = layoutFile();
    // The search window's condition is routed to the virtual applySearch(), so a derived report
    // can narrow it.
    m_actions->onSearch = [this](const data::Condition& c) { applySearch(c); };

    // The count follows the rows as they arrive and once more when the list has read them all.
    connect(m_list, &QAbstractItemModel::rowsInserted, this, &TFReportBase::updateCount);
    connect(m_list, &ListModel::completed, this, &TFReportBase::updateCount);
}

// Order matters here: finishSetup() runs first, and only then are the report's own column titles
// put over the field-name titles it applies. If the personnel tree fails to load, the error is
// shown but the window still opens.
void TFReportBase::finishReport()
{
    finishSetup();
    // The language texts title columns by their field names alone; the
    // report's titles (two levels, leave names) are set after them.
    applyColumnTitles();
    setWindowTitle(gloRs(m_kind == reports::ReportKind::Raw ? QStringLiteral("OrgDataReport")
            : m_kind == reports::ReportKind::Daily          ? QStringLiteral("DailyAttnReport")
                                                            : QStringLiteral("MonthAttnReport")));
    try {
        TVtHelper::BuildPersonTree(m_tree, connection(), loginContext().Period);
        // Gives the tree's first column 130 pixels after the tree is built.
        m_tree->header()->resizeSection(0, 130);
    } catch (const data::DbError& e) {
        ShowInfo(readErrorText(e), this);
    }
}

// The width is measured with the bold header font. For a two-level caption such as "Late|Times",
// only the part after the first "|" ("Times") is measured. Columns are only ever widened, never
// narrowed.
void TFReportBase::applyColumnTitles()
{
    // A title longer than its column (English titles in 60 pixels) widens
    // the column so that it can be read.
    QFont titleFont = m_grid->horizontalHeader()->font();
    titleFont.setBold(true);
    const QFontMetrics fm(titleFont);
    for (const reports::ReportColumn& rc : reports::reportColumns(m_kind)) {
        const int c = m_list->columnOfField(rc.field);
        if (c < 0)
            continue;
        m_list->setHeaderData(c, Qt::Horizontal, rc.caption, Qt::DisplayRole);
        const int bar = static_cast<int>(rc.caption.indexOf(QLatin1Char('|')));
        const QString lower = bar < 0 ? rc.caption : rc.caption.mid(bar + 1);
        // A date column shows its whole date too.
        const bool date = rc.field == QLatin1String("DAYDAT") || rc.field == QLatin1String("MULDAT");
        // Date columns are at least as wide as "0000-00-00". The 16 pixels are padding added to
        // whichever width is larger.
        const int needed
            = std::max(fm.horizontalAdvance(lower), date ? fm.horizontalAdvance(QStringLiteral("0000-00-00")) : 0) + 16;
        if (m_grid->columnWidth(c) < needed)
            m_grid->setColumnWidth(c, needed);
    }
}

// The combos are filled on the first show rather than in the constructor, so their database reads
// wait until the window is visible. refresh() refills them later.
void TFReportBase::showEvent(QShowEvent* event)
{
    TSenBasic::showEvent(event);
    if (!m_combosFilled)
        fillCombos();
}

// The flag is set before the reads, so a failing read is not retried on every show. After an
// error, the combos still get whatever was read, possibly nothing.
void TFReportBase::fillCombos()
{
    m_combosFilled = true;
    QStringList ids, cards, names, depts;
    try {
        auto st = statements().open(data::Stmt::PeriodEmployees, periodArguments());
        // Employee columns are looked up by name. The departments below are read by position, code
        // (0) and name (1), giving the "code-name" entries that quickFind() splits.
        const int id = st->requireColumn("EMPLID");
        const int card = st->requireColumn("EMPCAR");
        const int name = st->requireColumn("EMPNAM");
        while (st->next()) {
            ids << QString::fromStdString(st->text(id));
            cards << QString::fromStdString(st->text(card));
            names << QString::fromStdString(st->text(name));
        }
        auto d = statements().open(data::Stmt::Departments);
        while (d->next())
            depts << QString::fromStdString(d->text(0)) + QLatin1Char('-') + QString::fromStdString(d->text(1));
    } catch (const data::DbError& e) {
        ShowInfo(readErrorText(e), this);
    }
    const std::pair<QComboBox*, QStringList*> fills[]
        = {{m_idCombo, &ids}, {m_cardCombo, &cards}, {m_nameCombo, &names}, {m_deptCombo, &depts}};
    // Clearing a combo would lose the operator's typed text. Setting the index to -1 and then
    // restoring the edit text keeps the typed filter across a refresh.
    for (const auto& [combo, items] : fills) {
        const QString typed = combo->currentText();
        combo->clear();
        combo->addItems(*items);
        combo->setCurrentIndex(-1);
        combo->setEditText(typed);
    }
}

QDate TFReportBase::from() const
{
    return m_dateBegin->date();
}

QDate TFReportBase::to() const
{
    return m_dateEnd->date();
}

QString TFReportBase::reportTitle() const
{
    return reports::reportDef(m_kind).title;
}

// Joined without spaces: the "Date" text, a colon, the "From" text, the begin date, the "To" text
// and the end date, both dates as yyyy-MM-dd.
QString TFReportBase::exportSubtitle() const
{
    return gloRs(QStringLiteral("Date")) + QStringLiteral(":") + gloRs(QStringLiteral("From"))
        + from().toString(QStringLiteral("yyyy-MM-dd")) + gloRs(QStringLiteral("To"))
        + to().toString(QStringLiteral("yyyy-MM-dd"));
}

// The filter is the one from the last successful query, not the current combo text. Typing without
// pressing Find does not change what is printed or designed.
reports::ReportRequest TFReportBase::reportRequest() const
{
    reports::ReportRequest r;
    r.kind = m_kind;
    r.period = loginContext().Period;
    r.from = from();
    r.to = to();
    r.filter = m_filter;
    return r;
}

// weekdayName(7) goes first, followed by 1 to 6, giving seven values.
data::Values TFReportBase::weekdayArguments() const
{
    // Sunday first, as the statements number the weekdays.
    data::Values v;
    v.push_back(data::text(texts::weekdayName(7).toStdString()));
    for (int d = 1; d <= 6; ++d)
        v.push_back(data::text(texts::weekdayName(d).toStdString()));
    return v;
}

// Three positional values: the end bound, the begin, and the end bound again. Their order has to
// match the placeholders in the statements.
data::Values TFReportBase::periodArguments() const
{
    const data::Period& p = loginContext().Period;
    return {data::Value(p.endBound()), data::Value(p.begin), data::Value(p.endBound())};
}

// The arguments are positional. Raw and daily reports get 7 weekday names, 3 period values and
// from/to (12 in all); the monthly report gets 3 + 2 = 5. The filter's values go to open()
// separately, as a bound condition.
std::unique_ptr<data::Statement> TFReportBase::openReportStatement(const data::Condition& filter)
{
    data::Values args;
    if (m_kind != reports::ReportKind::Monthly)
        args = weekdayArguments();
    for (const data::Value& v : periodArguments())
        args.push_back(v);
    args.push_back(data::Value(data::toDate(from())));
    args.push_back(data::Value(data::toDate(to())));
    return statements().open(reports::reportDef(m_kind).statement, args, filter);
}

// The lambda captures this and a copy of the filter. A DbError thrown while opening propagates to
// requery(), which catches it.
void TFReportBase::openRows(const data::Condition& filter)
{
    m_list->openQuery([this, filter] { return openReportStatement(filter); });
}

// Resets m_queryOpen, so updateCount() stays silent and the status panel remains empty until the
// next successful query.
void TFReportBase::showEmpty()
{
    m_list->clear();
    m_queryOpen = false;
    m_status->setPanelText(0, QString());
}

// If confirmRequery() refuses or the open fails, m_filter, m_queryOpen and the rows are left as
// they were. A later refresh() therefore repeats the last filter that worked.
bool TFReportBase::requery(const data::Condition& filter)
{
    if (!confirmRequery())
        return false;
    try {
        openRows(filter);
    } catch (const data::DbError& e) {
        ShowInfo(readErrorText(e), this);
        return false;
    }
    m_filter = filter;
    m_queryOpen = true;
    // This first count covers only the rows read so far. The rowsInserted and completed signals
    // connected in setupReport() bring it up to date as the background read goes on.
    updateCount();
    // The count and the footer sums need every row: read on in the background.
    m_list->completeInBackground();
    afterRequery();
    return true;
}

// Does nothing before the first successful query or after showEmpty(). This keeps early signals
// from writing a count of 0.
void TFReportBase::updateCount()
{
    if (!m_queryOpen)
        return;
    m_status->setPanelText(0, gloRs(QStringLiteral("RecordCountIs")) + QString::number(m_list->rowCount()));
}

QString TFReportBase::recordCountText() const
{
    return m_status->panelText(0);
}

// The combos are always refilled. The query runs again only if one has run before, and then with
// the stored filter.
void TFReportBase::refresh()
{
    fillCombos();
    if (m_queryOpen)
        requery(m_filter);
}

// Only the department text is trimmed and split. "D01-Sales" gives "D01", while "Sales" and
// "-Sales" give an empty code. The id, card and name texts are passed as typed.
void TFReportBase::quickFind()
{
    // The department entry "code-name": the code before the first "-"; an
    // entry without one filters nothing.
    const QString dept = m_deptCombo->currentText().trimmed();
    const int dash = dept.indexOf(QLatin1Char('-'));
    const QString code = dash < 0 ? QString() : dept.left(dash).trimmed();
    requery(reports::quickFilter(
        m_kind, m_idCombo->currentText(), m_cardCombo->currentText(), m_nameCombo->currentText(), code));
}

// A current node below 0 means nothing is selected, and the click is ignored.
void TFReportBase::treeFind()
{
    if (m_tree->currentNode() < 0)
        return;
    if (m_tree->isEmployeeCurrent())
        requery(reports::employeeFilter(m_kind, m_tree->currentEmployeeId()));
    else
        requery(reports::departmentFilter(m_kind, m_tree->currentDepartmentCode()));
}

// GridActions shows the search window and calls back into applySearch() through onSearch, set in
// setupReport().
bool TFReportBase::search()
{
    return m_actions->search();
}

// An empty condition runs nothing and leaves the grid as it is. The message is hidden afterwards
// even when requery() declines or fails.
void TFReportBase::applySearch(const data::Condition& condition)
{
    if (condition.empty())
        return;
    ShowSearchMessage(message(QStringLiteral("Message"), QStringLiteral("Searching")));
    requery(condition);
    HideSearchMessage();
}

// Without the Print right nothing happens and false is returned. The template path returns true
// once the preview has been shown, whatever the operator does in it.
bool TFReportBase::print()
{
    if (!rights().has(access::Right::Print))
        return false;
    if (factory().configuration().OpenCustomReport) {
        previewTemplateReport(this, reportRequest());
        return true;
    }
    // The grid print reads every row first.
    return m_actions->print();
}

// Needs the Export right. Otherwise false is returned and nothing is written.
bool TFReportBase::exportReport()
{
    if (!rights().has(access::Right::Export))
        return false;
    return m_actions->exportToSpreadsheet();
}

bool TFReportBase::chooseColumns()
{
    return m_actions->chooseColumns();
}

// Does nothing unless OpenCustomReport is set in the configuration, the same setting that makes
// print() use the template.
void TFReportBase::designTemplate()
{
    if (!factory().configuration().OpenCustomReport)
        return;
    designReportTemplate(this, reportRequest());
}

} // namespace horalog::ui

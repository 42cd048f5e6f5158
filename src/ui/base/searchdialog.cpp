/*
 * Builds the search window: the grid's searchable columns on the left, and on the right a stack of
 * input pages with one page per kind of column, above the list of conditions added so far.
 * Choosing a column shows its page. "添加" turns that page's input into terms through searchTerms
 * and keeps them in m_terms, and each tree item holds its term's index there. "查询" adds the
 * pending input, marks the window as searched and closes it, after which condition() joins the
 * listed terms. RunFilter runs the window modally and hands that condition back.
 */
#include "ui/base/searchdialog.h"

#include "data/dberror.h"
#include "texts/language.h"
#include "ui/base/applytexts.h"
#include "ui/base/factory.h"
#include "ui/base/gridview.h"
#include "ui/base/listroutines.h"
#include "ui/base/messages.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace horalog::ui {

namespace {

// The values must match the order in which the constructor adds the pages to m_pages, because
// setCurrentIndex selects a page by position. NonePage is the blank widget added last.
enum Page { TextPage, LookupPage, DatePage, NumberPage, YesNoPage, NonePage };

// Looks up a shown text by its Latin-1 key through texts::gloRs.
QString gl(const char* key)
{
    return texts::gloRs(QString::fromLatin1(key));
}

// Falls back to the raw field name when the column has no lower-case caption, so no entry in the
// column list is left without a title.
QString columnTitle(const ListColumn& c)
{
    const QString lower = c.lowerCaption();
    return lower.isEmpty() ? c.field : lower;
}

} // namespace

TFormSearch::TFormSearch(GridView* grid, data::StoredStatements* statements, QWidget* parent)
    : QDialog(parent)
    , m_grid(grid)
    , m_statements(statements)
{
    setObjectName(QStringLiteral("FormSearch"));
    setWindowTitle(QStringLiteral("过滤"));
    // Lookups get their own statement set only when the caller passed none and the factory holds a
    // connection. m_ownStatements keeps that set alive for as long as the window lives.
    if (!m_statements && TFactoryEx::instance() && factory().hasConnection()) {
        try {
            m_ownStatements = std::make_unique<data::StoredStatements>(factory().connection());
            m_statements = m_ownStatements.get();
        } catch (const data::DbError&) {
            // Without a database the lookups stay empty.
        }
    }

    auto* outer = new QHBoxLayout(this);
    m_columns = new QListWidget(this);
    m_columns->setObjectName(QStringLiteral("ListBox1"));
    m_columns->setMinimumWidth(150);
    outer->addWidget(m_columns);

    auto* right = new QVBoxLayout;
    auto* box = new QGroupBox(gl("DefineCondition"), this);
    box->setObjectName(QStringLiteral("gbDefineCondition"));
    auto* bl = new QVBoxLayout(box);
    m_title = new QLabel(box);
    m_title->setObjectName(QStringLiteral("lblFieldTitle"));
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    bl->addWidget(m_title);
    m_pages = new QStackedWidget(box);
    bl->addWidget(m_pages);

    // Text.
    auto* textPage = new QWidget(m_pages);
    auto* tl = new QVBoxLayout(textPage);
    tl->setContentsMargins(0, 0, 0, 0);
    m_text = new QLineEdit(textPage);
    m_text->setObjectName(QStringLiteral("TxtEdit"));
    tl->addWidget(m_text);
    tl->addStretch(1);
    m_pages->addWidget(textPage);

    // Lookup.
    auto* lookupPage = new QWidget(m_pages);
    auto* ll = new QVBoxLayout(lookupPage);
    ll->setContentsMargins(0, 0, 0, 0);
    m_combo = new QComboBox(lookupPage);
    m_combo->setObjectName(QStringLiteral("Combox"));
    m_combo->setMinimumWidth(180);
    ll->addWidget(m_combo);
    ll->addStretch(1);
    m_pages->addWidget(lookupPage);

    // Date range.
    auto* datePage = new QWidget(m_pages);
    auto* dl = new QGridLayout(datePage);
    dl->setContentsMargins(0, 0, 0, 0);
    auto* lFrom = new QLabel(QStringLiteral("起始日期："), datePage);
    lFrom->setObjectName(QStringLiteral("lblBeginDate"));
    auto* lTo = new QLabel(QStringLiteral("结束日期："), datePage);
    lTo->setObjectName(QStringLiteral("lblEndDate"));
    m_from = new QDateEdit(QDate::currentDate(), datePage);
    m_from->setObjectName(QStringLiteral("rq1"));
    m_to = new QDateEdit(QDate::currentDate(), datePage);
    m_to->setObjectName(QStringLiteral("rq2"));
    for (QDateEdit* e : {m_from, m_to}) {
        e->setCalendarPopup(true);
        e->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    }
    m_period = new QToolButton(datePage);
    m_period->setObjectName(QStringLiteral("btnSelectTime"));
    m_period->setText(gl("SelectPeriod"));
    m_period->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(m_period);
    // The order of these keys is the `which` argument of selectPeriod: 0 today, 1 this week, 2
    // last week, 3 this month, 4 last month. Each lambda captures its own i.
    const char* names[5] = {"Today", "ThisWeek", "LastWeek", "ThisMonth", "LastMonth"};
    for (int i = 0; i < 5; ++i) {
        QAction* a = menu->addAction(gl(names[i]));
        a->setObjectName(QString::fromLatin1(names[i]));
        connect(a, &QAction::triggered, this, [this, i] { selectPeriod(i); });
    }
    m_period->setMenu(menu);
    dl->addWidget(lFrom, 0, 0);
    dl->addWidget(m_from, 0, 1);
    dl->addWidget(lTo, 1, 0);
    dl->addWidget(m_to, 1, 1);
    dl->addWidget(m_period, 2, 1, Qt::AlignLeft);
    m_pages->addWidget(datePage);

    // Number.
    auto* numberPage = new QWidget(m_pages);
    auto* nl = new QVBoxLayout(numberPage);
    nl->setContentsMargins(0, 0, 0, 0);
    m_number = new QLineEdit(numberPage);
    m_number->setObjectName(QStringLiteral("NumEdit"));
    nl->addWidget(m_number);
    auto* choices = new QHBoxLayout;
    const char* keys[3] = {"IsEqual", "IsMoreThan", "IsLessThan"};
    for (int i = 0; i < 3; ++i) {
        // The radio index is what currentInput maps to a comparison: 0 Equal, 1 AtLeast, 2 AtMost.
        // Their object names run RadNum1..RadNum3.
        m_numberChoice[i] = new QRadioButton(gl(keys[i]), numberPage);
        m_numberChoice[i]->setObjectName(QStringLiteral("RadNum%1").arg(i + 1));
        choices->addWidget(m_numberChoice[i]);
    }
    m_numberChoice[0]->setChecked(true);
    nl->addLayout(choices);
    nl->addStretch(1);
    m_pages->addWidget(numberPage);

    // Yes/no.
    auto* yesNoPage = new QWidget(m_pages);
    auto* yl = new QHBoxLayout(yesNoPage);
    yl->setContentsMargins(0, 0, 0, 0);
    m_yes = new QRadioButton(gl("Yes"), yesNoPage);
    m_yes->setObjectName(QStringLiteral("rbYes"));
    m_no = new QRadioButton(gl("No"), yesNoPage);
    m_no->setObjectName(QStringLiteral("rbNo"));
    m_yes->setChecked(true);
    yl->addWidget(m_yes);
    yl->addWidget(m_no);
    yl->addStretch(1);
    m_pages->addWidget(yesNoPage);
    // This blank page (NonePage) is shown while no column is chosen, so no input appears without a
    // title.
    m_pages->addWidget(new QWidget(m_pages));

    auto* edit = new QHBoxLayout;
    m_add = new QPushButton(gl("Add2"), box);
    m_add->setObjectName(QStringLiteral("ADD"));
    // Without auto-default, Enter inside the inputs goes to the default "查询" button rather than to
    // "添加" or "清除".
    m_add->setAutoDefault(false);
    m_del = new QPushButton(gl("ClearCondition"), box);
    m_del->setObjectName(QStringLiteral("DEL"));
    m_del->setAutoDefault(false);
    edit->addStretch(1);
    edit->addWidget(m_add);
    edit->addWidget(m_del);
    bl->addLayout(edit);
    right->addWidget(box);

    auto* defined = new QLabel(gl("HaveDefinedConditions"), this);
    defined->setObjectName(QStringLiteral("lblHaveDefinedConditions"));
    right->addWidget(defined);
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("lvCondition"));
    m_list->setColumnCount(2);
    m_list->setHeaderLabels({gl("ConditionItem"), gl("ConditionSignAndValue")});
    m_list->setRootIsDecorated(false);
    // Sorting reorders the items, so an item's position says nothing about its term. That is why
    // each item carries its m_terms index as data.
    m_list->setSortingEnabled(true);
    m_list->sortByColumn(0, Qt::AscendingOrder);
    m_list->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    right->addWidget(m_list, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    m_search = new QPushButton(gl("Find"), this);
    m_search->setObjectName(QStringLiteral("SEARCH"));
    m_search->setDefault(true);
    auto* close = new QPushButton(gl("Close"), this);
    close->setObjectName(QStringLiteral("btnClose"));
    close->setAutoDefault(false);
    bottom->addWidget(m_search);
    bottom->addWidget(close);
    right->addLayout(bottom);
    outer->addLayout(right, 1);

    // The grid's shown columns, left to right.
    if (m_grid && m_grid->model()) {
        for (int logical : m_grid->visibleColumns()) {
            const ListColumn c = m_grid->listColumn(logical);
            if (c.searchKind() == SearchKind::None)
                continue;
            m_columns->addItem(columnTitle(c));
            m_gridColumns << logical;
        }
    }

    connect(m_columns, &QListWidget::currentRowChanged, this, &TFormSearch::chooseColumn);
    connect(m_add, &QPushButton::clicked, this, [this] { addCondition(); });
    connect(m_del, &QPushButton::clicked, this, &TFormSearch::removeCondition);
    connect(m_search, &QPushButton::clicked, this, [this] { search(); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    ApplyTexts(this);
    // The header labels are set again after ApplyTexts has gone over the window, so these keyed
    // texts are the ones finally shown.
    m_list->setHeaderLabels({gl("ConditionItem"), gl("ConditionSignAndValue")});
    resize(560, 380);
}

TFormSearch::~TFormSearch() = default;

void TFormSearch::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only on the first show: if no row is chosen yet, row 0 is selected. Its currentRowChanged
    // signal runs chooseColumn, which shows the matching page and title.
    if (!m_shownOnce) {
        m_shownOnce = true;
        if (m_columns->count() > 0 && m_columns->currentRow() < 0)
            m_columns->setCurrentRow(0);
    }
}

int TFormSearch::currentColumn() const
{
    const int row = m_columns->currentRow();
    // Answers -1 both when nothing is chosen (row -1) and when the row has no entry in
    // m_gridColumns.
    return row >= 0 && row < m_gridColumns.size() ? m_gridColumns.at(row) : -1;
}

QWidget* TFormSearch::inputPage() const
{
    return m_pages->currentWidget();
}

void TFormSearch::chooseColumn(int row)
{
    // Out-of-range rows, including -1 when the list empties or loses its selection, show the blank
    // page and clear the title.
    if (row < 0 || row >= m_gridColumns.size()) {
        m_pages->setCurrentIndex(NonePage);
        m_title->clear();
        return;
    }
    // setCurrentRow emits currentRowChanged, which calls this method again with the same row.
    // Returning here keeps the page from being set up twice.
    if (m_columns->currentRow() != row) {
        m_columns->setCurrentRow(row); // comes back here
        return;
    }
    const ListColumn c = m_grid->listColumn(m_gridColumns.at(row));
    m_title->setText(columnTitle(c));
    switch (c.searchKind()) {
    case SearchKind::Lookup:
        // The drop-down is refilled each time a lookup column is chosen, so switching between two
        // lookup columns never mixes their codes.
        fillLookup(c);
        m_pages->setCurrentIndex(LookupPage);
        m_combo->setFocus();
        break;
    case SearchKind::DateRange:
        m_pages->setCurrentIndex(DatePage);
        break;
    case SearchKind::Number:
        m_pages->setCurrentIndex(NumberPage);
        m_number->setFocus();
        break;
    case SearchKind::YesNo:
        m_pages->setCurrentIndex(YesNoPage);
        break;
    // Text columns, and any kind not listed above, use the text page.
    default:
        m_pages->setCurrentIndex(TextPage);
        m_text->setFocus();
        break;
    }
}

void TFormSearch::fillLookup(const ListColumn& column)
{
    m_combo->clear();
    // The first entry is empty with an empty code. Choosing it means "no choice", and searchTerms
    // then adds nothing.
    m_combo->addItem(QString(), QString());
    if (!column.lookupSource || !m_statements)
        return;
    const LookupSource& l = *column.lookupSource;
    try {
        auto st = m_statements->open(l.statement, {data::text(l.argument.toStdString())});
        const int code = st->requireColumn(l.codeField.toStdString());
        const int name = st->requireColumn(l.displayField.toStdString());
        while (st->next()) {
            // Codes are trimmed before they are stored as item data and shown as the tooltip;
            // names are shown as read. If reading fails partway, the rows added so far stay in the
            // drop-down and the error is shown.
            const QString c = QString::fromStdString(st->text(code)).trimmed();
            m_combo->addItem(QString::fromStdString(st->text(name)), c);
            m_combo->setItemData(m_combo->count() - 1, c, Qt::ToolTipRole);
        }
    } catch (const data::DbError& e) {
        ShowInfo(readErrorText(e), this);
    }
}

SearchInput TFormSearch::currentInput() const
{
    SearchInput in;
    // The number page and the text page have separate edits. The typed text comes from the number
    // edit only while the number page is shown.
    in.text = m_pages->currentIndex() == NumberPage ? m_number->text() : m_text->text();
    // Every field is read whatever page is shown; searchTerms uses only the fields that match the
    // column's kind.
    in.code = m_combo->currentData().toString();
    in.name = m_combo->currentText();
    in.from = m_from->date();
    in.to = m_to->date();
    in.compare = m_numberChoice[1]->isChecked() ? SearchInput::Compare::AtLeast
        : m_numberChoice[2]->isChecked()        ? SearchInput::Compare::AtMost
                                                : SearchInput::Compare::Equal;
    in.yes = m_yes->isChecked();
    return in;
}

bool TFormSearch::addCondition()
{
    const int logical = currentColumn();
    // With no column chosen there is nothing to add. Answering true lets search() close the window
    // anyway.
    if (logical < 0)
        return true;
    QString error;
    const QVector<SearchTerm> terms = searchTerms(m_grid->listColumn(logical), currentInput(), &error);
    // A refused input adds none of its terms, even when it would give two, as a date range does.
    if (!error.isEmpty()) {
        ShowInfo(error, this);
        return false;
    }
    for (const SearchTerm& t : terms) {
        // The same condition twice adds nothing.
        bool known = false;
        // Terms count as equal by column, operator and values only. The same date range added
        // twice therefore adds nothing the second time, even where its display text would differ.
        for (const SearchTerm& k : m_terms)
            known
                = known || (k.term.column == t.term.column && k.term.op == t.term.op && k.term.values == t.term.values);
        if (known)
            continue;
        auto* item = new QTreeWidgetItem({t.title, t.display});
        // The item stores the index the term gets in m_terms. For example, with 3 terms held, a
        // date range stores 3 and 4.
        item->setData(0, Qt::UserRole, static_cast<int>(m_terms.size()));
        m_terms << t;
        m_list->addTopLevelItem(item);
    }
    return true;
}

void TFormSearch::removeCondition()
{
    QTreeWidgetItem* item = m_list->currentItem();
    if (!item)
        return;
    // After the term is removed, every stored index above it drops by one, so items and m_terms
    // stay paired. For example, items holding 0, 1 and 2 with 1 removed end up holding 0 and 1.
    const int i = item->data(0, Qt::UserRole).toInt();
    delete item;
    if (i >= 0 && i < m_terms.size()) {
        m_terms.removeAt(i);
        for (int k = 0; k < m_list->topLevelItemCount(); ++k) {
            QTreeWidgetItem* other = m_list->topLevelItem(k);
            const int j = other->data(0, Qt::UserRole).toInt();
            if (j > i)
                other->setData(0, Qt::UserRole, j - 1);
        }
    }
}

QVector<SearchTerm> TFormSearch::terms() const
{
    QVector<SearchTerm> out;
    // Walks the items in their shown (sorted) order and maps each one to its term, so the result
    // follows the list as displayed, not the order in which terms were added.
    for (int k = 0; k < m_list->topLevelItemCount(); ++k) {
        const int i = m_list->topLevelItem(k)->data(0, Qt::UserRole).toInt();
        if (i >= 0 && i < m_terms.size())
            out << m_terms.at(i);
    }
    return out;
}

data::Condition TFormSearch::condition() const
{
    // Before a successful search, the listed terms are ignored and the condition stays empty.
    return m_searched ? conditionOf(terms()) : data::Condition();
}

bool TFormSearch::search()
{
    // The input still on the page counts, so a condition typed but never added still takes part. A
    // refused input keeps the window open, with m_searched unchanged.
    if (!addCondition())
        return false;
    m_searched = true;
    accept();
    return true;
}

void TFormSearch::selectPeriod(int which)
{
    const QDate today = QDate::currentDate();
    QDate from = today, to = today;
    // dayOfWeek runs from 1 (Monday) to 7 (Sunday), so this steps back to the Monday of the
    // current week. A Wednesday (3) steps back 2 days; a Monday steps back none.
    const QDate monday = today.addDays(1 - today.dayOfWeek());
    switch (which) {
    case 1:
        from = monday;
        to = monday.addDays(6);
        break;
    case 2:
        from = monday.addDays(-7);
        to = monday.addDays(-1);
        break;
    case 3:
        from = QDate(today.year(), today.month(), 1);
        // The first day of next month, less one day, is the last day of this month whatever its
        // length.
        to = from.addMonths(1).addDays(-1);
        break;
    case 4:
        // This is the first day of the previous month; the next line ends that range on its last
        // day.
        from = QDate(today.year(), today.month(), 1).addMonths(-1);
        to = from.addMonths(1).addDays(-1);
        break;
    // 0 (today) and any unknown value leave both dates at today.
    default:
        break;
    }
    m_from->setDate(from);
    m_to->setDate(to);
}

data::Condition RunFilter(GridView* grid, QWidget* parent)
{
    if (!grid)
        return {};
    // The window lives on the stack and without its own statements, so the shared connection feeds
    // the lookups. It is parented to the grid's window when no parent is given.
    TFormSearch w(grid, nullptr, parent ? parent : grid->window());
    w.exec();
    // Read after exec returns: the condition is empty unless "查询" closed the window.
    return w.condition();
}

} // namespace horalog::ui

/*
 * Provides grid windows over PolicyRecordWindow for attendance rules, statistic items, holidays
 * and periods, plus a single-field company form. Each grid window turns records into text rows in
 * loadRows, supplies defaults in newRow, parses a row back into a record in saveRow and hands it
 * to the matching policy call, and removeRow asks before deleting. Cells are plain text: optional
 * numbers as digits or empty, flags as "True"/"False", dates as yyyy-MM-dd. TFormDefine adds edit
 * boxes that mirror grid columns 4 to 9 and are kept in step through the m_showing guard.
 */
#include "ui/policy/policytablewindows.h"

#include "data/qtdate.h"
#include "policy/rules.h"
#include "texts/language.h"
#include "ui/base/applytexts.h"
#include "ui/base/messages.h"

#include <QDate>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

namespace horalog::ui {

namespace {

QString t(const char* key)
{
    return texts::gloRs(QString::fromLatin1(key));
}

QString q(const std::string& s)
{
    // Trimmed so ids and codes compare equal in saveRow regardless of padding.
    return QString::fromStdString(s).trimmed();
}

QString num(const std::optional<int>& v)
{
    // An empty optional becomes an empty cell, which readNumber turns back into an empty optional.
    return v ? QString::number(*v) : QString();
}

QString boolText(bool b)
{
    // saveRow compares these columns exactly with "True", so any other text reads as false.
    return b ? QStringLiteral("True") : QStringLiteral("False");
}

// A number box: empty is no value; anything but digits is refused.
bool readNumber(const QString& text, std::optional<int>& out)
{
    const QString s = text.trimmed();
    if (s.isEmpty()) {
        out.reset();
        return true;
    }
    bool ok = false;
    // Example: " 12 " gives 12, while "1a" fails and leaves out unchanged.
    const int v = s.toInt(&ok);
    if (!ok)
        return false;
    out = v;
    return true;
}

// Date cells are edited with a date box and its calendar. An empty cell
// stays empty unless a date is picked.
class DateCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* box = new QDateEdit(parent);
        box->setCalendarPopup(true);
        box->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        // "picked" records whether the user has chosen a date; any later dateChanged sets it.
        box->setProperty("picked", false);
        connect(box, &QDateEdit::dateChanged, box, [box] { box->setProperty("picked", true); });
        return box;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        auto* box = static_cast<QDateEdit*>(editor);
        const QDate d = QDate::fromString(index.data().toString().trimmed(), QStringLiteral("yyyy-MM-dd"));
        // Blocks signals so loading the cell's date does not count as a pick; an empty cell opens
        // on today's date but stays unpicked.
        const QSignalBlocker block(box);
        box->setDate(d.isValid() ? d : QDate::currentDate());
        box->setProperty("picked", d.isValid());
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        auto* box = static_cast<QDateEdit*>(editor);
        // An unpicked editor writes nothing back, so an empty cell opened and closed unchanged
        // stays empty.
        if (box->property("picked").toBool())
            model->setData(index, box->date().toString(QStringLiteral("yyyy-MM-dd")));
    }
};

void useDatePickers(QTableWidget* grid, std::initializer_list<int> columns)
{
    // One delegate, owned by the grid, serves every listed column.
    auto* delegate = new DateCellDelegate(grid);
    for (int c : columns)
        grid->setItemDelegateForColumn(c, delegate);
}

QString dateText(data::Date d)
{
    // A date that is not valid becomes an empty cell.
    return d.valid() ? data::toQDate(d).toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

// Empty gives no date; a text that is no date gives nullopt.
std::optional<data::Date> readDate(const QString& text)
{
    const QString s = text.trimmed();
    // An empty text gives the default data::Date, meaning no date, which differs from nullopt,
    // meaning an unreadable text such as "13/01".
    if (s.isEmpty())
        return data::Date();
    const QDate d = QDate::fromString(s, QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid())
        return std::nullopt;
    return data::toDate(d);
}

policy::PolicyResult badDate(const QString& text)
{
    return policy::PolicyResult::refused(t("InvalidDateText").arg(text.trimmed()));
}

} // namespace

// ---- 考勤规则 -------------------------------------------------------------

TFormSimpleRule::TFormSimpleRule(QWidget* parent)
    : PolicyRecordWindow(QStringLiteral("FormSimpleRule"), 3, t("FormSimpleRuleCaption"),
        {t("RuleCode"), t("RuleName"), t("RuleRepeatLimit"), t("RuleOvertimeLimit"), t("RuleLateLimit"),
            t("RuleEarlyLimit"), t("RuleAbsenceLimit"), t("RuleLateEarlyAsWork"), t("RuleRestAsWork"),
            t("RuleWithMacNo")},
        {false, true, true, true, true, true, true, true, true, true},
        {false, false, false, false, false, false, false, true, true, true}, parent)
{
    resize(980, 420);
    finishSetup();
    reload();
}

std::vector<QStringList> TFormSimpleRule::loadRows()
{
    // The loaded records are kept so saveRow can start from the stored record and keep fields the
    // grid does not show.
    m_rules = data::ruleRecords(connection());
    std::vector<QStringList> rows;
    for (const auto& r : m_rules)
        rows.push_back({q(r.RULEID), QString::fromStdString(r.RULNAM), num(r.RULREP), num(r.RULPSJ), num(r.RULLA1),
            num(r.RULEA1), num(r.RULRVA), boolText(r.RULCZC), boolText(r.RULREC), boolText(r.IsWithMacNo)});
    return rows;
}

QStringList TFormSimpleRule::newRow()
{
    // NewRule supplies the id and the default limits and flags; the name starts blank.
    const auto r = policy::NewRule(connection());
    return {q(r.RULEID), QString(), num(r.RULREP), num(r.RULPSJ), num(r.RULLA1), num(r.RULEA1), num(r.RULRVA),
        boolText(r.RULCZC), boolText(r.RULREC), boolText(r.IsWithMacNo)};
}

policy::PolicyResult TFormSimpleRule::saveRow(const QStringList& row, const QStringList& original)
{
    data::RuleRecord r;
    // Looks up the stored record by trimmed id; a new id keeps a default record.
    for (const auto& old : m_rules)
        if (q(old.RULEID) == row.value(0))
            r = old;
    r.RULEID = row.value(0).toStdString();
    r.RULNAM = row.value(1).trimmed().toStdString();
    // captions and fields run parallel to columns 2 to 6. Example: "x" in column 4 refuses with
    // the RuleLateLimit caption joined to OnlyDigits, and nothing is saved.
    const char* captions[]
        = {"RuleRepeatLimit", "RuleOvertimeLimit", "RuleLateLimit", "RuleEarlyLimit", "RuleAbsenceLimit"};
    std::optional<int>* fields[] = {&r.RULREP, &r.RULPSJ, &r.RULLA1, &r.RULEA1, &r.RULRVA};
    for (int i = 0; i < 5; ++i)
        if (!readNumber(row.value(2 + i), *fields[i]))
            return policy::PolicyResult::refused(texts::joinTexts(t(captions[i]), t("OnlyDigits")));
    r.RULCZC = row.value(7) == QLatin1String("True");
    r.RULREC = row.value(8) == QLatin1String("True");
    r.IsWithMacNo = row.value(9) == QLatin1String("True");
    // The last argument is true when no original texts came with the row.
    return policy::SaveRule(connection(), r, original.isEmpty());
}

policy::PolicyResult TFormSimpleRule::removeRow(const QStringList& row, bool ask)
{
    const std::string id = row.value(0).toStdString();
    // CheckRuleDelete's refusal is returned before any question; with ask false the question is
    // skipped.
    auto check = policy::CheckRuleDelete(connection(), id);
    if (!check)
        return check;
    if (ask && !AskYesNo(t("ConfirmDeleteAsk"), QStringLiteral("YES"), this))
        return policy::PolicyResult::refused({});
    return policy::DeleteRule(connection(), id);
}

// ---- 统计规则 -------------------------------------------------------------

TFormDefine::TFormDefine(QWidget* parent)
    : PolicyRecordWindow(QStringLiteral("FormDefine"), 4, t("FormDefineCaption"),
        {t("ItemField"), t("ItemName"), t("ItemUnit"), t("ItemMethod"), t("ItemBound1"), t("ItemValue1"),
            t("ItemBound2"), t("ItemValue2"), t("ItemValue3"), t("ItemMinutes")},
        {false, true, true, true, true, true, true, true, true, true}, {}, parent)
{
    resize(980, 460);
    // Chooses which of the three name fields (DEFCHS, DEFCHT, otherwise DEFENG) the grid shows and
    // saves.
    m_nameColumn = policy::itemNameColumn(language());
    const char* boxNames[] = {"DEFTE1", "DEFVA1", "DEFTE2", "DEFVA2", "DEFVA3", "DEFMIN"};
    for (int i = 0; i < 6; ++i) {
        m_boxes[i] = new QLineEdit(this);
        m_boxes[i]->setObjectName(QString::fromLatin1(boxNames[i]));
        m_boxes[i]->setMaximumWidth(80);
        // Box i edits grid column 4 + i; textEdited fires only on typing, not on setText, so
        // showCurrentItem filling the boxes does not call boxEdited.
        connect(m_boxes[i], &QLineEdit::textEdited, this, [this, i](const QString& text) { boxEdited(4 + i, text); });
    }
    // The sixth box holds the minutes, column 9.
    m_minutes = m_boxes[5];
    auto readOnlyBox = [this](const char* name) {
        auto* box = new QLineEdit(this);
        box->setObjectName(QString::fromLatin1(name));
        box->setReadOnly(true);
        box->setMaximumWidth(80);
        markRightsExempt(box);
        return box;
    };
    m_middleBound = readOnlyBox("edtMiddleBound");
    m_lastBound = readOnlyBox("edtLastBound");

    auto* minutesRow = new QHBoxLayout;
    m_minutesLabel = new QLabel(t("ItemMinutes"), this);
    m_minutesLabel->setObjectName(QStringLiteral("lblDEFMIN"));
    minutesRow->addWidget(m_minutesLabel);
    minutesRow->addWidget(m_minutes);
    minutesRow->addStretch(1);
    layoutOf()->addLayout(minutesRow);

    auto* choice = new QHBoxLayout;
    m_simple = new QRadioButton(t("SimpleRound"), this);
    m_simple->setObjectName(QStringLiteral("rbSimpleRound"));
    m_complicated = new QRadioButton(t("ComplicatedRound"), this);
    m_complicated->setObjectName(QStringLiteral("rbComplicatedRound"));
    markRightsExempt(m_simple);
    markRightsExempt(m_complicated);
    // Simple rounding is the starting choice, so the middle line starts hidden.
    m_simple->setChecked(true);
    choice->addWidget(m_simple);
    choice->addWidget(m_complicated);
    choice->addStretch(1);
    layoutOf()->addLayout(choice);
    // X below the first bound; between the bounds; from the last bound on.
    auto line = [this](std::initializer_list<QWidget*> parts) {
        auto* w = new QWidget(this);
        auto* l = new QHBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        for (QWidget* p : parts)
            l->addWidget(p);
        l->addStretch(1);
        layoutOf()->addWidget(w);
        return w;
    };
    m_roundLines[0] = line({new QLabel(t("IFLESS"), this), m_boxes[0], new QLabel(t("ThenIS"), this), m_boxes[1]});
    m_roundLines[1] = line({new QLabel(t("IFMORE"), this), m_middleBound, new QLabel(t("ANDLESS"), this), m_boxes[2],
        new QLabel(t("ThenIS"), this), m_boxes[3]});
    m_roundLines[2] = line({new QLabel(t("IFMORE"), this), m_lastBound, new QLabel(t("ThenIS"), this), m_boxes[4]});
    connect(m_simple, &QRadioButton::toggled, this, [this] { showRoundLines(); });

    m_help = new QLabel(t("ItemHelp"), this);
    m_help->setObjectName(QStringLiteral("lblHelp"));
    m_help->setWordWrap(true);
    layoutOf()->addWidget(m_help);
    // The boxes follow the current item and the method typed into the grid.
    connect(grid(), &QTableWidget::currentCellChanged, this, [this] { showCurrentItem(); });
    connect(grid(), &QTableWidget::itemChanged, this, [this] { showCurrentItem(); });
    showRoundLines();
    finishSetup();
    // A failure to set the standard names is shown and the window still loads its rows.
    try {
        policy::ApplyStandardItemNames(connection(), language());
    } catch (const data::DbError& e) {
        ShowInfo(readErrorText(e), this);
    }
    reload();
    // Fills the boxes from the row that is current after reload.
    showCurrentItem();
}

QLineEdit* TFormDefine::itemBox(int column) const
{
    // Columns outside 4 to 9 have no box and answer nullptr.
    return column >= 4 && column <= 9 ? m_boxes[column - 4] : nullptr;
}

void TFormDefine::showCurrentItem()
{
    // The guard stops re-entry when setCell in boxEdited raises itemChanged, which would otherwise
    // overwrite the box being typed into.
    if (m_showing)
        return;
    m_showing = true;
    // With no current row the list is empty and every box is cleared.
    const QStringList row = grid()->currentRow() >= 0 ? rowTexts(grid()->currentRow()) : QStringList();
    for (int c = 4; c <= 9; ++c)
        if (m_boxes[c - 4]->text() != row.value(c))
            m_boxes[c - 4]->setText(row.value(c));
    // The minutes box and its label show only when the method column is "1".
    const bool fixedTime = row.value(3).trimmed() == QLatin1String("1");
    m_minutes->setVisible(fixedTime);
    m_minutesLabel->setVisible(fixedTime);
    m_showing = false;
    showRoundLines();
}

void TFormDefine::showRoundLines()
{
    // Example: first bound "10", second bound "30": simple shows 10 as the last bound; complicated
    // shows 10 as the middle bound and 30 as the last.
    const bool simple = m_simple->isChecked();
    m_roundLines[1]->setVisible(!simple);
    m_middleBound->setText(m_boxes[0]->text());
    m_lastBound->setText(simple ? m_boxes[0]->text() : m_boxes[2]->text());
}

void TFormDefine::boxEdited(int column, const QString& text)
{
    const int row = grid()->currentRow();
    // Typing into a box starts editing the current item, as the grid does;
    // the box keeps what was typed meanwhile.
    m_showing = true;
    // editRow() is tried only when the grid is not already editing; if neither holds, the boxes
    // are refilled from the grid and the typed text is dropped.
    const bool editing = row >= 0 && (isEditing() || editRow());
    if (editing)
        setCell(row, column, text);
    m_showing = false;
    if (!editing) {
        showCurrentItem();
        return;
    }
    showRoundLines();
}

std::vector<QStringList> TFormDefine::loadRows()
{
    m_items = data::statisticItemRecords(connection());
    std::vector<QStringList> rows;
    for (const auto& i : m_items) {
        const std::string& name = m_nameColumn == "DEFCHS" ? i.DEFCHS : m_nameColumn == "DEFCHT" ? i.DEFCHT : i.DEFENG;
        rows.push_back(
            {q(i.DEFNAM), QString::fromStdString(name), q(i.DEFUNI), q(i.DEFMET), num(i.DEFTE1), num(i.DEFVA1),
                num(i.DEFTE2), num(i.DEFVA2), num(i.DEFVA3), i.DEFMIN ? QString::number(*i.DEFMIN) : QString()});
    }
    return rows;
}

policy::PolicyResult TFormDefine::saveRow(const QStringList& row, const QStringList&)
{
    data::StatisticItemRecord it;
    // Starts from the stored item so fields the grid lacks, including the other languages' names,
    // are kept.
    for (const auto& old : m_items)
        if (q(old.DEFNAM) == row.value(0))
            it = old;
    const std::string name = row.value(1).trimmed().toStdString();
    (m_nameColumn == "DEFCHS" ? it.DEFCHS : m_nameColumn == "DEFCHT" ? it.DEFCHT : it.DEFENG) = name;
    // The unit is stored upper-cased.
    it.DEFUNI = row.value(2).trimmed().toUpper().toStdString();
    it.DEFMET = row.value(3).trimmed().toStdString();
    std::optional<int>* fields[] = {&it.DEFTE1, &it.DEFVA1, &it.DEFTE2, &it.DEFVA2, &it.DEFVA3};
    for (int i = 0; i < 5; ++i)
        if (!readNumber(row.value(4 + i), *fields[i]))
            return policy::PolicyResult::refused(t("OnlyDigits"));
    const QString minutes = row.value(9).trimmed();
    if (minutes.isEmpty()) {
        it.DEFMIN.reset();
    } else {
        bool ok = false;
        // Minutes are read as a decimal number, so "1.5" is accepted while the bounds and values
        // must be integers.
        it.DEFMIN = minutes.toDouble(&ok);
        if (!ok)
            return policy::PolicyResult::refused(t("OnlyDigits"));
    }
    return policy::SaveStatisticItem(connection(), it);
}

// ---- 节日设定 -------------------------------------------------------------

TFormHoliday::TFormHoliday(QWidget* parent)
    : PolicyRecordWindow(QStringLiteral("FormHoliday"), 6, t("FormHolidayCaption"),
        {t("HolidayName"), t("HolidayBegin"), t("HolidayEnd")}, {true, true, true}, {}, parent)
{
    // The begin and end columns get the calendar editor.
    useDatePickers(grid(), {1, 2});
    finishSetup();
    reload();
}

std::vector<QStringList> TFormHoliday::loadRows()
{
    std::vector<QStringList> rows;
    for (const auto& h : data::holidayRecords(connection()))
        rows.push_back({QString::fromStdString(h.HOLMEM), dateText(h.HOLDAT), dateText(h.HOLEND)});
    return rows;
}

QStringList TFormHoliday::newRow()
{
    // A new holiday begins and ends today.
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    return {QString(), today, today};
}

policy::PolicyResult TFormHoliday::saveRow(const QStringList& row, const QStringList& original)
{
    const auto begin = readDate(row.value(1)), end = readDate(row.value(2));
    // An empty date is accepted as no date; only unreadable text is refused.
    if (!begin)
        return badDate(row.value(1));
    if (!end)
        return badDate(row.value(2));
    std::optional<data::HolidayRecord> old;
    // The old record is rebuilt from the original texts so SaveHoliday can find the stored row;
    // unreadable original dates become empty dates.
    if (!original.isEmpty())
        old = data::HolidayRecord{original.value(0).toStdString(), readDate(original.value(1)).value_or(data::Date()),
            readDate(original.value(2)).value_or(data::Date())};
    return policy::SaveHoliday(connection(), old, {row.value(0).trimmed().toStdString(), *begin, *end});
}

policy::PolicyResult TFormHoliday::removeRow(const QStringList& row, bool ask)
{
    if (ask && !AskYesNo(t("ConfirmDeleteAsk"), QStringLiteral("YES"), this))
        return policy::PolicyResult::refused({});
    // The holiday is identified by its name and both dates.
    data::deleteHolidayRecord(connection(),
        {row.value(0).toStdString(), readDate(row.value(1)).value_or(data::Date()),
            readDate(row.value(2)).value_or(data::Date())});
    return policy::PolicyResult::success();
}

// ---- 考勤期间设定 ---------------------------------------------------------

TFormPeriod::TFormPeriod(QWidget* parent)
    : PolicyRecordWindow(QStringLiteral("FormPeriod"), 2, t("FormPeriodCaption"),
        {t("PeriodMonth"), t("HolidayBegin"), t("HolidayEnd")}, {true, true, true}, {}, parent)
{
    useDatePickers(grid(), {1, 2});
    finishSetup();
    reload();
}

std::vector<QStringList> TFormPeriod::loadRows()
{
    std::vector<QStringList> rows;
    for (const auto& p : data::periodRecords(connection()))
        rows.push_back({QString::fromStdString(p.PERMON), dateText(p.PERBEG), dateText(p.PEREND)});
    return rows;
}

QStringList TFormPeriod::newRow()
{
    return {QString(), QString(), QString()};
}

policy::PolicyResult TFormPeriod::saveRow(const QStringList& row, const QStringList& original)
{
    const auto begin = readDate(row.value(1)), end = readDate(row.value(2));
    if (!begin)
        return badDate(row.value(1));
    if (!end)
        return badDate(row.value(2));
    std::optional<std::string> oldKey;
    // The stored period is identified by its original month text.
    if (!original.isEmpty())
        oldKey = original.value(0).toStdString();
    return policy::SavePeriod(connection(), oldKey, {row.value(0).trimmed().toStdString(), *begin, *end});
}

policy::PolicyResult TFormPeriod::removeRow(const QStringList& row, bool ask)
{
    if (ask && !AskYesNo(t("ConfirmDeleteAsk"), QStringLiteral("YES"), this))
        return policy::PolicyResult::refused({});
    policy::DeletePeriod(connection(), row.value(0).toStdString());
    return policy::PolicyResult::success();
}

// ---- 公司设定 -------------------------------------------------------------

TFormCompany::TFormCompany(QWidget* parent)
    : TSenBasic(QStringLiteral("FormCompany"), 1, parent)
{
    setWindowTitle(t("FormCompanyCaption"));
    auto* outer = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(t("CompanyName"), this));
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("edtCompany"));
    // The name box accepts at most 100 characters.
    m_name->setMaxLength(100);
    row->addWidget(m_name, 1);
    outer->addLayout(row);
    auto* save = new QPushButton(t("Save"), this);
    save->setObjectName(QStringLiteral("SaveBtn"));
    auto* bar = new QHBoxLayout;
    bar->addStretch(1);
    bar->addWidget(save);
    outer->addLayout(bar);
    connect(save, &QPushButton::clicked, this, [this] { this->save(); });
    finishSetup();
    try {
        // A missing company name leaves the box empty; a read failure is shown and the box stays
        // empty.
        m_name->setText(QString::fromStdString(data::companyName(connection()).value_or(std::string())));
    } catch (const data::DbError& e) {
        ShowInfo(readErrorText(e), this);
    }
    resize(420, 120);
}

bool TFormCompany::save(bool tell)
{
    // The write right is checked before anything reaches the database.
    if (!mayWrite(access::Right::Save))
        return false;
    try {
        policy::SaveCompany(connection(), m_name->text());
    } catch (const data::DbError& e) {
        ShowInfo(readErrorText(e), this);
        return false;
    }
    // The success message is shown only when tell is set; failures are always shown.
    if (tell)
        ShowInfo(t("SaveSuccessAwoke"), this);
    return true;
}

} // namespace horalog::ui

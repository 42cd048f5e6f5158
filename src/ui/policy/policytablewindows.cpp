#include "ui/policy/policytablewindows.h"

#include "data/qtdate.h"
#include "policy/rules.h"
#include "texts/language.h"
#include "ui/base/messages.h"

#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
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
    return QString::fromStdString(s).trimmed();
}

QString num(const std::optional<int>& v)
{
    return v ? QString::number(*v) : QString();
}

QString boolText(bool b)
{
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
    const int v = s.toInt(&ok);
    if (!ok)
        return false;
    out = v;
    return true;
}

QString dateText(data::Date d)
{
    return d.valid() ? data::toQDate(d).toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

// Empty gives no date; a text that is no date gives nullopt.
std::optional<data::Date> readDate(const QString& text)
{
    const QString s = text.trimmed();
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
    m_rules = data::ruleRecords(connection());
    std::vector<QStringList> rows;
    for (const auto& r : m_rules)
        rows.push_back({q(r.RULEID), QString::fromStdString(r.RULNAM), num(r.RULREP), num(r.RULPSJ), num(r.RULLA1),
            num(r.RULEA1), num(r.RULRVA), boolText(r.RULCZC), boolText(r.RULREC), boolText(r.IsWithMacNo)});
    return rows;
}

QStringList TFormSimpleRule::newRow()
{
    const auto r = policy::NewRule(connection());
    return {q(r.RULEID), QString(), num(r.RULREP), num(r.RULPSJ), num(r.RULLA1), num(r.RULEA1), num(r.RULRVA),
        boolText(r.RULCZC), boolText(r.RULREC), boolText(r.IsWithMacNo)};
}

policy::PolicyResult TFormSimpleRule::saveRow(const QStringList& row, const QStringList& original)
{
    data::RuleRecord r;
    for (const auto& old : m_rules)
        if (q(old.RULEID) == row.value(0))
            r = old;
    r.RULEID = row.value(0).toStdString();
    r.RULNAM = row.value(1).trimmed().toStdString();
    const char* captions[]
        = {"RuleRepeatLimit", "RuleOvertimeLimit", "RuleLateLimit", "RuleEarlyLimit", "RuleAbsenceLimit"};
    std::optional<int>* fields[] = {&r.RULREP, &r.RULPSJ, &r.RULLA1, &r.RULEA1, &r.RULRVA};
    for (int i = 0; i < 5; ++i)
        if (!readNumber(row.value(2 + i), *fields[i]))
            return policy::PolicyResult::refused(texts::joinTexts(t(captions[i]), t("OnlyDigits")));
    r.RULCZC = row.value(7) == QLatin1String("True");
    r.RULREC = row.value(8) == QLatin1String("True");
    r.IsWithMacNo = row.value(9) == QLatin1String("True");
    return policy::SaveRule(connection(), r, original.isEmpty());
}

policy::PolicyResult TFormSimpleRule::removeRow(const QStringList& row, bool ask)
{
    const std::string id = row.value(0).toStdString();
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
    m_nameColumn = policy::itemNameColumn(language());
    m_help = new QLabel(t("ItemHelp"), this);
    m_help->setObjectName(QStringLiteral("lblHelp"));
    m_help->setWordWrap(true);
    layoutOf()->addWidget(m_help);
    finishSetup();
    try {
        policy::ApplyStandardItemNames(connection(), language());
    } catch (const data::DbError& e) {
        ShowInfo(readErrorText(e), this);
    }
    reload();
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
    for (const auto& old : m_items)
        if (q(old.DEFNAM) == row.value(0))
            it = old;
    const std::string name = row.value(1).trimmed().toStdString();
    (m_nameColumn == "DEFCHS" ? it.DEFCHS : m_nameColumn == "DEFCHT" ? it.DEFCHT : it.DEFENG) = name;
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
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    return {QString(), today, today};
}

policy::PolicyResult TFormHoliday::saveRow(const QStringList& row, const QStringList& original)
{
    const auto begin = readDate(row.value(1)), end = readDate(row.value(2));
    if (!begin)
        return badDate(row.value(1));
    if (!end)
        return badDate(row.value(2));
    std::optional<data::HolidayRecord> old;
    if (!original.isEmpty())
        old = data::HolidayRecord{original.value(0).toStdString(), readDate(original.value(1)).value_or(data::Date()),
            readDate(original.value(2)).value_or(data::Date())};
    return policy::SaveHoliday(connection(), old, {row.value(0).trimmed().toStdString(), *begin, *end});
}

policy::PolicyResult TFormHoliday::removeRow(const QStringList& row, bool ask)
{
    if (ask && !AskYesNo(t("ConfirmDeleteAsk"), QStringLiteral("YES"), this))
        return policy::PolicyResult::refused({});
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
        m_name->setText(QString::fromStdString(data::companyName(connection()).value_or(std::string())));
    } catch (const data::DbError& e) {
        ShowInfo(readErrorText(e), this);
    }
    resize(420, 120);
}

bool TFormCompany::save(bool tell)
{
    if (!mayWrite(access::Right::Save))
        return false;
    try {
        policy::SaveCompany(connection(), m_name->text());
    } catch (const data::DbError& e) {
        ShowInfo(readErrorText(e), this);
        return false;
    }
    if (tell)
        ShowInfo(t("SaveSuccessAwoke"), this);
    return true;
}

} // namespace horalog::ui

/*
 * Fills the lookup lists of TEmployeeHelper from three sources: key and name rows read from the
 * database for departments, shifts and rules; fixed keys whose captions come from the language
 * texts for sex, marital status and salary category; and five code lists whose key and item are
 * the same stored text. Refresh replaces each list in turn, and listOfField maps an EMPLOYEE field
 * name to one of them. LookupList lookups are linear searches over its two parallel lists.
 */
#include "personnel/employeehelper.h"

#include "data/employeetables.h"
#include "texts/language.h"

namespace horalog::personnel {

namespace {

// The pairs are copied in the order given, so keys[i] and items[i] stay paired.
LookupList fromKeyNames(const data::KeyNames& rows)
{
    LookupList l;
    for (const auto& [key, name] : rows) {
        l.keys << QString::fromStdString(key);
        l.items << QString::fromStdString(name);
    }
    return l;
}

// The second text of each pair is a text key looked up through gloRs, so the items follow the
// language in use at the time of the call while the keys stay fixed.
LookupList fixedList(std::initializer_list<std::pair<const char*, const char*>> entries)
{
    LookupList l;
    for (const auto& [key, textKey] : entries) {
        l.keys << QString::fromLatin1(key);
        l.items << texts::gloRs(QString::fromLatin1(textKey));
    }
    return l;
}

// Each row's data is both key and item, so itemOf and keyOf return their argument for any listed
// text.
LookupList codeList(data::Connection& db, const char* name)
{
    LookupList l;
    for (const auto& r : data::codeListRows(db, name)) {
        const QString d = QString::fromStdString(r.data);
        l.keys << d;
        l.items << d;
    }
    return l;
}

} // namespace

QString LookupList::itemOf(const QString& key) const
{
    // The key is trimmed before the search but is returned untrimmed when absent: " 05" with no
    // "05" listed gives " 05" back.
    const qsizetype i = keys.indexOf(key.trimmed());
    return i < 0 ? key : items.at(i);
}

QString LookupList::keyOf(const QString& item) const
{
    // The match is exact, with no trimming or case folding; when two keys share a caption, the
    // first one is returned.
    const qsizetype i = items.indexOf(item);
    return i < 0 ? QString() : keys.at(i);
}

TEmployeeHelper::TEmployeeHelper(data::Connection& db)
    : m_db(db)
{
}

void TEmployeeHelper::Refresh()
{
    // Each list is assigned only after its read returns, so if a read throws, the lists assigned
    // before it hold new contents and the rest keep their old ones.
    m_departments = fromKeyNames(data::departmentNames(m_db));
    m_shifts = fromKeyNames(data::shiftNames(m_db));
    m_rules = fromKeyNames(data::ruleNames(m_db));
    m_sex = fixedSex();
    m_marital = fixedMaritalStatus();
    m_salary = fixedSalaryCategory();
    m_jobs = codeList(m_db, "JOB");
    m_education = codeList(m_db, "EDUC");
    m_posts = codeList(m_db, "POS");
    m_places = codeList(m_db, "PLACE");
    m_nationalities = codeList(m_db, "NATIVE");
}

const LookupList* TEmployeeHelper::listOfField(const QString& field) const
{
    // The name is upper-cased first, so "empdep" also finds the department list.
    const QString f = field.toUpper();
    if (f == QLatin1String("EMPDEP"))
        return &m_departments;
    if (f == QLatin1String("EMPCLA"))
        return &m_shifts;
    if (f == QLatin1String("EMPATT"))
        return &m_rules;
    if (f == QLatin1String("EMPSEX"))
        return &m_sex;
    if (f == QLatin1String("EMPMAR"))
        return &m_marital;
    if (f == QLatin1String("EMPSAL"))
        return &m_salary;
    if (f == QLatin1String("EMPJOB"))
        return &m_jobs;
    if (f == QLatin1String("EMPEDU"))
        return &m_education;
    if (f == QLatin1String("EMPPOS"))
        return &m_posts;
    if (f == QLatin1String("EMPPLA"))
        return &m_places;
    if (f == QLatin1String("EMPNAT"))
        return &m_nationalities;
    return nullptr;
}

LookupList TEmployeeHelper::fixedSex()
{
    return fixedList({{"01", "Male"}, {"02", "Female"}});
}

LookupList TEmployeeHelper::fixedMaritalStatus()
{
    return fixedList({{"01", "Married"}, {"02", "UnMarried"}});
}

LookupList TEmployeeHelper::fixedSalaryCategory()
{
    return fixedList({{"01", "SalaryOnTime"}, {"02", "SalaryOnQty"}, {"03", "SalaryFixed"}, {"04", "SalaryOutsource"}});
}

} // namespace horalog::personnel

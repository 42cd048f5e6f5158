#pragma once
// TEmployeeHelper: the lookup lists every employee editor offers, each a pair
// of parallel lists, keys (what the employee row stores) and items (what the
// operator sees). The employee window makes one when it opens and frees it
// when it closes; Refresh reloads every list from the database.

#include "data/connection.h"

#include <QString>
#include <QStringList>

namespace horalog::personnel {

struct LookupList {
    QStringList keys;
    QStringList items;

    // The item of a key; the key itself when it is not in the list.
    QString itemOf(const QString& key) const;
    // The key of an item; empty when none.
    QString keyOf(const QString& item) const;
    int size() const { return static_cast<int>(keys.size()); }
};

class TEmployeeHelper {
public:
    explicit TEmployeeHelper(data::Connection& db);

    // Reloads every list; throws data::DbError when a list cannot be read.
    void Refresh();

    const LookupList& departments() const { return m_departments; } // DEPTID -> DEPNAM
    const LookupList& shifts() const { return m_shifts; } // CLASID -> CLANAM
    const LookupList& rules() const { return m_rules; } // RULEID -> RULNAM
    const LookupList& sex() const { return m_sex; } // "01" 男, "02" 女
    const LookupList& maritalStatus() const { return m_marital; } // "01" 已婚, "02" 未婚
    const LookupList& salaryCategory() const { return m_salary; } // "01".."04"
    // The five code lists: key and item are both the stored text.
    const LookupList& jobs() const { return m_jobs; } // JOB
    const LookupList& education() const { return m_education; } // EDUC
    const LookupList& posts() const { return m_posts; } // POS
    const LookupList& places() const { return m_places; } // PLACE
    const LookupList& nationalities() const { return m_nationalities; } // NATIVE

    // The list a pick-list field of EMPLOYEE uses; nullptr for other fields.
    const LookupList* listOfField(const QString& field) const;

    // The fixed lists in the current language (also used by codeForName).
    static LookupList fixedSex();
    static LookupList fixedMaritalStatus();
    static LookupList fixedSalaryCategory();

private:
    data::Connection& m_db;
    LookupList m_departments, m_shifts, m_rules, m_sex, m_marital, m_salary;
    LookupList m_jobs, m_education, m_posts, m_places, m_nationalities;
};

} // namespace horalog::personnel

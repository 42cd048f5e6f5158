/*
 * Builds the personnel tree: a root at index 0, the departments nested by their code prefixes and
 * the period's employees under their departments, all in one flat node vector linked by parent and
 * child indexes. build also fixes a depth-first tree order (m_order) and each node's place in it
 * (m_position), which findNext walks. load reads the department rows and the employees of a
 * period's range and hands them to build.
 */
#include "personnel/persontree.h"

#include "data/qtdate.h"
#include "personnel/departments.h"
#include "texts/language.h"

#include <QHash>

#include <algorithm>

namespace horalog::personnel {

PersonTree PersonTree::build(
    std::vector<data::DepartmentRow> departments, const std::vector<data::TreeEmployeeRow>& employees)
{
    PersonTree t;
    t.m_nodes.reserve(departments.size() + employees.size() + 1);
    PersonNode root;
    root.kind = PersonNode::Kind::Root;
    root.code = QStringLiteral("0");
    root.caption = texts::gloRs(QStringLiteral("AllPersonnel"));
    t.m_nodes.push_back(std::move(root));

    for (auto& d : departments)
        d.DEPTID = QString::fromStdString(d.DEPTID).trimmed().toStdString();
    // Trimmed codes sorted as strings place every code after its prefixes ("01" before "0101"), so
    // a parent is always indexed before its children; the stable sort keeps the first of equal
    // codes first, and later duplicates are skipped.
    std::stable_sort(departments.begin(), departments.end(),
        [](const data::DepartmentRow& a, const data::DepartmentRow& b) { return a.DEPTID < b.DEPTID; });

    QHash<QString, int> byCode;
    for (const auto& d : departments) {
        if (!isShownDepartmentCode(d.DEPTID))
            continue;
        const QString code = QString::fromStdString(d.DEPTID);
        if (byCode.contains(code))
            continue;
        // Under the real parent; a missing parent level lets the node climb
        // to the nearest department that exists rather than hang under
        // whichever department happened to come before it.
        int parent = 0;
        // Each step drops the last two characters: "010203" tries "0102", then "01"; if "0102" is
        // absent the node goes under "01", and with neither present under the root.
        for (QString p = code.left(code.size() - 2); !p.isEmpty(); p.chop(2)) {
            const auto it = byCode.constFind(p);
            if (it != byCode.constEnd()) {
                parent = it.value();
                break;
            }
        }
        PersonNode n;
        n.kind = PersonNode::Kind::Department;
        n.code = code;
        n.department = code;
        n.caption = QString::fromStdString(d.DEPNAM).trimmed();
        n.parent = parent;
        const int index = t.size();
        t.m_nodes.push_back(std::move(n));
        t.m_nodes[static_cast<size_t>(parent)].children.push_back(index);
        byCode.insert(code, index);
    }

    for (const auto& e : employees) {
        PersonNode n;
        n.kind = PersonNode::Kind::Employee;
        n.id = QString::fromStdString(e.EMPLID);
        // For employees, code holds the enrol number and id the work number; findNext searches
        // both.
        n.code = QString::fromStdString(e.EMPCAR);
        n.caption = QString::fromStdString(e.EMPNAM).trimmed();
        n.card = QString::fromStdString(e.EMPSPA);
        n.entryDate = data::toQDate(e.EMPENT).toString(QStringLiteral("yyyy-MM-dd"));
        n.department = QString::fromStdString(e.EMPDEP);
        n.shift = QString::fromStdString(e.EMPCLA);
        n.leaveDate = data::toQDate(e.EMPLEA);
        // EMPDEP must equal a shown department's trimmed code exactly; otherwise the employee goes
        // under the root and is counted in m_unplaced.
        auto it = byCode.constFind(n.department);
        int parent = 0;
        if (it != byCode.constEnd())
            parent = it.value();
        else
            ++t.m_unplaced;
        n.parent = parent;
        const int index = t.size();
        t.m_nodes.push_back(std::move(n));
        t.m_nodes[static_cast<size_t>(parent)].children.push_back(index);
        ++t.m_employees;
    }

    // Tree order: departments of a node before the employees placed
    // directly under it, as they were added.
    t.m_order.reserve(t.m_nodes.size());
    t.m_position.assign(t.m_nodes.size(), -1);
    // Iterative preorder walk; children are pushed in reverse so they pop in the order added, and
    // since all departments are added before any employee, a node's departments precede its
    // employees. Every node reaches the root through its parents, so each gets a position.
    std::vector<int> stack{0};
    while (!stack.empty()) {
        const int i = stack.back();
        stack.pop_back();
        t.m_position[static_cast<size_t>(i)] = static_cast<int>(t.m_order.size());
        t.m_order.push_back(i);
        const auto& c = t.m_nodes[static_cast<size_t>(i)].children;
        for (auto it = c.rbegin(); it != c.rend(); ++it)
            stack.push_back(*it);
    }
    return t;
}

PersonTree PersonTree::load(data::Connection& db, const data::Period& period)
{
    if (period.hasDays())
        return load(db, period.begin, period.endBound());
    // A period whose days could not be read: the calendar month of today.
    const auto month = data::Period::calendarMonth(data::monthKey(data::toDate(QDate::currentDate())));
    return load(db, month->begin, month->endBound());
}

PersonTree PersonTree::load(data::Connection& db, data::Date begin, data::Date endBound)
{
    return build(data::departmentRows(db), data::periodTreeEmployees(db, begin, endBound));
}

int PersonTree::findEmployee(const QString& id) const
{
    // Linear scans answer the lowest matching index, -1 when none matches.
    for (int i = 0; i < size(); ++i)
        if (m_nodes[static_cast<size_t>(i)].isEmployee() && m_nodes[static_cast<size_t>(i)].id == id)
            return i;
    return -1;
}

int PersonTree::findDepartment(const QString& code) const
{
    for (int i = 0; i < size(); ++i)
        if (m_nodes[static_cast<size_t>(i)].isDepartment() && m_nodes[static_cast<size_t>(i)].code == code)
            return i;
    return -1;
}

int PersonTree::findNext(const QString& text, PersonSearchField field, bool mixed, int after) const
{
    // Both sides are upper-cased, so matching ignores letter case; an empty text finds nothing.
    const QString needle = text.toUpper();
    if (needle.isEmpty() || m_order.empty())
        return -1;
    auto matches = [&](const PersonNode& n) {
        if (!n.isEmployee())
            return false;
        auto has = [&](const QString& f) { return f.toUpper().contains(needle); };
        if (mixed)
            return has(n.caption) || has(n.id) || has(n.code);
        switch (field) {
        case PersonSearchField::Name:
            return has(n.caption);
        case PersonSearchField::WorkNumber:
            return has(n.id);
        case PersonSearchField::EnrolNumber:
            return has(n.code);
        }
        return false;
    };
    const int count = static_cast<int>(m_order.size());
    // The search begins just after `after` in tree order and wraps around, so `after` itself is
    // tried last and a single match is found again; -1 or an out-of-range index starts at the
    // first node.
    const int start = (after >= 0 && after < size()) ? m_position[static_cast<size_t>(after)] + 1 : 0;
    for (int k = 0; k < count; ++k) {
        const int i = m_order[static_cast<size_t>((start + k) % count)];
        if (matches(m_nodes[static_cast<size_t>(i)]))
            return i;
    }
    return -1;
}

} // namespace horalog::personnel

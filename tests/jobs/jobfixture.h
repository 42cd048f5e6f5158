#pragma once
// A small company on both databases for the job tests: the delivered
// content, a period, departments and employees.

#include "dbfixture.h"

#include "data/period.h"

#include <QString>

namespace horalog::jobs::test {

class JobTest : public data::test::DbTest {
protected:
    void SetUp() override;

    // An employee in department `dept` with rule 001 and shift 001.
    void addEmployee(const std::string& id, const std::string& card, const std::string& dept,
        engine::Date entry = engine::Date::fromYmd(2020, 1, 1), engine::Date leave = {}, const std::string& spare = {});
    // The text of today's operation log.
    QString operationLog() const;

    data::Period period; // January 2024
    std::string home; // the logger's home folder
};

} // namespace horalog::jobs::test

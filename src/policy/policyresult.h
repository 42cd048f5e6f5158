#pragma once
// The outcome of a policy change: done (with the code it concerns, when it
// has one) or refused with the message the operator reads. A refused change
// leaves the database as it was.

#include <QString>

#include <string>

namespace horalog::policy {

struct PolicyResult {
    bool ok = false;
    std::string code;
    QString error;

    explicit operator bool() const { return ok; }
    static PolicyResult success(std::string code = {}) { return {true, std::move(code), {}}; }
    static PolicyResult refused(QString error) { return {false, {}, std::move(error)}; }
};

} // namespace horalog::policy

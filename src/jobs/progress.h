#pragma once
// How a batch job reports its progress and learns that the operator cancelled
// it. The progress window implements it on the desktop, a terminal line in
// horalog-cli; jobs run without one when nobody watches.

#include <string>

namespace horalog::jobs {

class Progress {
public:
    virtual ~Progress() = default;
    // A new phase with its caption ("正在处理数据") and its number of steps.
    virtual void begin(const std::string& caption, long long maximum) = 0;
    // The position within the phase. Answers false when the operator has
    // cancelled: the job then stops, and what it did is taken back.
    virtual bool step(long long position) = 0;
    virtual void end() = 0;
};

// A job that nobody watches.
class NoProgress final : public Progress {
public:
    void begin(const std::string&, long long) override { }
    bool step(long long) override { return true; }
    void end() override { }
};

// Thrown by a job whose Progress answered false; the job's transaction has
// been rolled back by then.
struct Cancelled { };

} // namespace horalog::jobs

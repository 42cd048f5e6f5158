#pragma once
// The write claim of a batch job: the tables it writes, taken when its
// transaction begins. While another job holds them the job waits, and its
// progress line says so; cancelling there stops the job before it has changed
// anything.

#include "jobs/progress.h"

#include "data/connection.h"

#include <memory>
#include <string>
#include <vector>

namespace horalog::jobs {

// The progress line of a job that waits for another one.
constexpr const char* kWaitingForOtherJob = "正在等待其他作业完成...";

// `progress` must outlive the transaction's begin.
inline data::WriteClaim writeClaim(std::vector<std::string> tables, Progress& progress)
{
    auto said = std::make_shared<bool>(false);
    return {std::move(tables), [&progress, said] {
                if (!*said) {
                    progress.begin(kWaitingForOtherJob, 0);
                    *said = true;
                }
                if (!progress.step(0))
                    throw Cancelled{};
            }};
}

} // namespace horalog::jobs

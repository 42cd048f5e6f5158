#pragma once
// Registers the policy windows by class name: shifts, rules, statistic items,
// holidays, periods, the company name and the schedule.

namespace horalog::ui {

void registerPolicyWindows();

} // namespace horalog::ui

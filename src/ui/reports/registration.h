#pragma once
// The report windows: TFormOrgData (原始数据报表), TFormDayRep (考勤日报表),
// TFormMonRep (考勤月报表), TFormDayRepUpdate (考勤日报表编辑) and
// TFormDayCard (汇总导出).

namespace horalog::ui {

void registerReportsWindows();

} // namespace horalog::ui

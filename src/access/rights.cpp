/*
 * Reads and builds the 240-character permission string of 24 ten-character groups. rightsGroup
 * cuts out one group, RightsFlags tests positions in that slice, and rightForAction maps an action
 * name to its position. rightsTree and rightsOperationKeys describe the rights window's tree,
 * whose ticks ticksFromRights and rightsFromTicks convert in the string's own character order. The
 * lists are built once in function-local statics.
 */
#include "access/rights.h"

namespace horalog::access {

QString rightsGroup(const QString& rights, int group)
{
    if (group < 1 || group > kRightsGroupCount)
        return {};
    // Group k starts at offset (k-1)*10; group 3 is mid(20, 10), characters 21..30. mid returns
    // fewer characters, or none, when the string is shorter.
    return rights.mid((group - 1) * kRightsGroupLength, kRightsGroupLength);
}

bool RightsFlags::has(Right r) const
{
    // Right values are 1-based, so Window maps to index 0 and Add to index 1; a position past the
    // end of a short group counts as not granted.
    const int i = static_cast<int>(r) - 1;
    return i < group.size() && group.at(i) == QLatin1Char('1');
}

bool RightsFlags::editAllowed() const
{
    // Characters 2..4 are add, modify and delete; a group shorter than four characters matches
    // neither this nor browseOnly.
    return group.mid(1, 3) == QLatin1String("111");
}

bool RightsFlags::browseOnly() const
{
    return group.mid(1, 3) == QLatin1String("000");
}

bool RightsFlags::opens() const
{
    return group.contains(QLatin1Char('1'));
}

RightsFlags rightsFlags(const QString& rights, int group)
{
    return RightsFlags{rightsGroup(rights, group)};
}

const QStringList& rightsActionNames()
{
    static const QStringList names = {
        QStringLiteral("AddBtn"),
        QStringLiteral("UpdateBtn"),
        QStringLiteral("DelBtn"),
        QStringLiteral("CopyBtn"),
        QStringLiteral("SaveBtn"),
        QStringLiteral("FindBtn"),
        QStringLiteral("PrintBtn"),
        QStringLiteral("ImportBtn"),
        QStringLiteral("ExportBtn"),
    };
    return names;
}

Right rightForAction(const QString& actionName)
{
    const QStringList& names = rightsActionNames();
    for (int i = 0; i < names.size(); ++i)
        if (names.at(i).compare(actionName, Qt::CaseInsensitive) == 0)
            return static_cast<Right>(i + 2);
    return Right::Window;
}

const std::vector<RightsTreeHeading>& rightsTree()
{
    // Groups 1..24 each appear once, in ascending order across the six headings.
    static const std::vector<RightsTreeHeading> tree = {
        {"GloRs_BasicSetting", "基础设定",
            {{1, "GloRs_CompanySetting", "公司设定"}, {2, "GloRs_AttnPeriod", "考勤期间"},
                {3, "GloRs_AttnRule", "考勤规则"}, {4, "GloRs_Statistic", "统计规则"},
                {5, "GloRs_ClassSetting", "班次设定"}, {6, "GloRs_HolidaySetting", "节日设定"},
                {7, "GloRs_DisplaySetting", "请假类别设定"}, {8, "GloRs_PasswordModify", "密码修改"}}},
        {"GloRs_PersonnelManage", "人事管理",
            {{9, "GloRs_DeptSetting", "部门设定"}, {10, "GloRs_DictSetting", "字典设定"},
                {11, "GloRs_PersonnelEntry", "人事录入"}}},
        {"GloRs_MachineManage", "设备管理", {{12, "GloRs_MachineManage", "设备管理"}}},
        {"GloRs_AttnManage", "考勤管理",
            {{13, "GloRs_PunchEditting", "人工补卡"}, {14, "GloRs_WeekendEnrol", "公休登记"},
                {15, "GloRs_ArrangeShiftEnrol", "排班登记"}, {16, "GloRs_LeaveEnrol", "请假登记"}}},
        {"GloRs_ReportMange", "报表管理",
            {{17, "GloRs_DataAnalyse", "数据分析"}, {18, "GloRs_ClockRecord", "打卡记录"},
                {19, "GloRs_DailyReportEditting", "日报编辑"}, {20, "GloRs_DailyReport", "考勤日报表"},
                {21, "GloRs_MonthReport", "考勤月报表"}}},
        {"GloRs_SysManage", "系统维护",
            {{22, "GloRs_PrevilegeManage", "权限管理"}, {23, "GloRs_DataManage", "数据维护"},
                {24, "GloRs_SysConfig", "系统配置"}}},
    };
    return tree;
}

const std::array<const char*, 9>& rightsOperationKeys()
{
    static const std::array<const char*, 9> keys = {
        "GloRs_Add",
        "GloRs_Modify",
        "GloRs_Del",
        "GloRs_Copy",
        "GloRs_Save",
        "GloRs_Find",
        "GloRs_Print",
        "GloRs_Import",
        "GloRs_Export",
    };
    return keys;
}

std::vector<bool> ticksFromRights(const QString& rights)
{
    // Tick i stands for character i, so group g position p sits at (g-1)*10 + p-1; characters
    // beyond 240 are ignored and missing ones stay false.
    const int n = kRightsGroupCount * kRightsGroupLength;
    std::vector<bool> ticks(n, false);
    for (int i = 0; i < n && i < rights.size(); ++i)
        ticks[i] = rights.at(i) == QLatin1Char('1');
    return ticks;
}

QString rightsFromTicks(const std::vector<bool>& ticks)
{
    const int n = kRightsGroupCount * kRightsGroupLength;
    // The result always has 240 characters; ticks past 240 are ignored.
    QString s(n, QLatin1Char('0'));
    for (int i = 0; i < n && i < static_cast<int>(ticks.size()); ++i)
        if (ticks[i])
            s[i] = QLatin1Char('1');
    return s;
}

QString allRights()
{
    return QString(kRightsGroupCount * kRightsGroupLength, QLatin1Char('1'));
}

} // namespace horalog::access

/*
 * Fills a new database with its delivered rows: the administrator user, a company name, a default
 * rule, the default shift with two sections, statistic items, base codes, a small dictionary, the
 * employee import column map and the stored statement catalogue. The row data sits in constexpr
 * tables here; each table is written through one prepared INSERT that is rebound and executed per
 * row. Everything runs under one Transaction, so a failure at any step leaves none of the content
 * behind.
 */
#include "content.h"

#include "access/passwordhash.h"
#include "data/schema.h"
#include "data/statements.h"

#include <string>

namespace horalog::data {

namespace {

// One DEFINE row: item name, three captions, a unit letter and the minutes stored in DEFMIN.
struct DefineItem {
    const char* name;
    const char* chs;
    const char* cht;
    const char* eng;
    const char* unit;
    // Minutes per unit as the table uses them: 60 for H and 1 for M.
    double minutes;
};

// Units: H hours (60 minutes), M minutes, D days (480 minutes unless the item
// counts by the shift's working time). Late and early leaving are counted in
// whole minutes.
constexpr DefineItem kDefineItems[] = {
    {"DAYWOR", "出勤", "出勤", "Attendance", "H", 60},
    {"DAYLAT", "迟到", "遲到", "Late", "M", 1},
    {"DAYEAR", "早退", "早退", "Leave Early", "M", 1},
    {"DAYABS", "旷工", "曠工", "Absence", "H", 60},
    {"DAYRES", "公休", "公休", "Rest Day", "H", 60},
    {"DAYCOM", "平时加班", "平時加班", "Normal Overtime", "H", 60},
    {"DAYOVE", "公休加班", "公休加班", "Weekend Overtime", "H", 60},
    {"DAYHOL", "节日加班", "節日加班", "Holiday Overtime", "H", 60},
    {"DAYLBJ", "连班加班", "連班加班", "Continuous Shift Overtime", "H", 60},
    {"DAYKYJ", "跨夜加班", "跨夜加班", "Overnight Overtime", "H", 60},
    {"DAYC01", "事假", "事假", "Personal Leave", "H", 60},
    {"DAYC02", "病假", "病假", "Sick Leave", "H", 60},
    {"DAYC03", "年假", "年假", "Annual Leave", "H", 60},
    {"DAYC04", "婚假", "婚假", "Wedding Leave", "H", 60},
    {"DAYC05", "产假", "產假", "Maternity Leave", "H", 60},
    {"DAYC06", "工伤", "工傷", "Injury Leave", "H", 60},
    {"DAYC07", "自定义请假", "自定義請假", "Custom Leave 1", "H", 60},
    {"DAYC08", "自定义请假", "自定義請假", "Custom Leave 2", "H", 60},
    {"DAYC09", "自定义请假", "自定義請假", "Custom Leave 3", "H", 60},
    {"DAYC10", "自定义请假", "自定義請假", "Custom Leave 4", "H", 60},
    {"DAYC11", "自定义请假", "自定義請假", "Custom Leave 5", "H", 60},
};

// One BASE row. Ids repeat across modules (SALA, SEX and MARR all use "01"), so only the pair of
// module and id tells rows apart.
struct BaseCode {
    const char* mod;
    const char* id;
    const char* chs;
    const char* cht;
    const char* eng;
};

constexpr BaseCode kBaseCodes[] = {
    {"LEAV", "Lv01", "事假", "事假", "Personal Leave"},
    {"LEAV", "Lv02", "病假", "病假", "Sick Leave"},
    {"LEAV", "Lv03", "年假", "年假", "Annual Leave"},
    {"LEAV", "Lv04", "婚假", "婚假", "Wedding Leave"},
    {"LEAV", "Lv05", "产假", "產假", "Maternity Leave"},
    {"LEAV", "Lv06", "工伤", "工傷", "Injury Leave"},
    {"LEAV", "Lv07", "自定义请假", "自定義請假", "Custom Leave 1"},
    {"LEAV", "Lv08", "自定义请假", "自定義請假", "Custom Leave 2"},
    {"LEAV", "Lv09", "自定义请假", "自定義請假", "Custom Leave 3"},
    {"LEAV", "Lv10", "自定义请假", "自定義請假", "Custom Leave 4"},
    {"LEAV", "Lv11", "自定义请假", "自定義請假", "Custom Leave 5"},
    {"LEAV", "Lv12", "调休", "調休", "Day Off in Lieu"},
    {"LEAV", "Lv13", "平时加班", "平時加班", "Normal Overtime"},
    {"LEAV", "Lv14", "公休加班", "公休加班", "Weekend Overtime"},
    {"LEAV", "Lv15", "节日加班", "節日加班", "Holiday Overtime"},
    {"SALA", "01", "计时", "計時", "Hourly"},
    {"SALA", "02", "计件", "計件", "Piecework"},
    {"SALA", "03", "固定", "固定", "Fixed"},
    {"SALA", "04", "其他", "其他", "Other"},
    {"SEX", "01", "男", "男", "Male"},
    {"SEX", "02", "女", "女", "Female"},
    {"MARR", "01", "已婚", "已婚", "Married"},
    {"MARR", "02", "未婚", "未婚", "Unmarried"},
};

// One row of the dictionary table: a group name, a key within the group, and the shown text.
struct DictionaryEntry {
    const char* table;
    const char* key;
    const char* data;
};

constexpr DictionaryEntry kDictionary[] = {
    {"EDUC", "01", "小学"},
    {"EDUC", "02", "初中"},
    {"EDUC", "03", "高中"},
    {"EDUC", "04", "中专"},
    {"EDUC", "05", "大专"},
    {"EDUC", "06", "本科"},
    {"EDUC", "07", "硕士"},
    {"EDUC", "08", "博士"},
    {"NATIVE", "01", "汉族"},
};

// One ExcelFields row: number goes to FIENUM, field names the EMPLOYEE column, and title goes to
// FIECHS.
struct ImportField {
    int number;
    const char* field;
    const char* title;
};

// Positions of the employee import's column map; the importer offers 1-5, 8,
// 9, 10, 12, 14, 17-20 and 26-28, and 1-4 are the fields every row must carry.
constexpr ImportField kImportFields[] = {
    {1, "EMPLID", "工号"},
    {2, "EMPCAR", "登记号码"},
    {3, "EMPNAM", "姓名"},
    {4, "EMPDEP", "部门"},
    {5, "EMPENT", "入职日期"},
    {6, "EMPBIR", "出生日期"},
    {7, "EMPAGE", "年龄"},
    {8, "EMPSEX", "性别"},
    {9, "EMPSPA", "ID卡号"},
    {10, "EMPIDC", "身份证号码"},
    {11, "EMPMAR", "婚姻状况"},
    {12, "EMPJOB", "职位"},
    {13, "EMPSAL", "薪资类别"},
    {14, "EMPPLA", "籍贯"},
    {15, "EMPHIR", "转正日期"},
    {16, "EMPEFF", "合同生效"},
    {17, "EMPNAT", "民族"},
    {18, "EMPEDU", "学历"},
    {19, "EMPPOS", "岗位"},
    {20, "EMPTEL", "联系电话"},
    {21, "EMPQUA", "是否住厂"},
    {22, "EMPROO", "宿舍号"},
    {23, "EMPBED", "床位号"},
    {24, "EMPEXP", "合同终止"},
    {25, "EMPPRO", "试用期"},
    {26, "EMPMOB", "手机"},
    {27, "EMPADD", "家庭地址"},
    {28, "EMPREM", "备注"},
};

} // namespace

// The default shift "正常班": 08:00-12:00 and 13:30-17:30, punches accepted
// from 06:00 to 12:30 for the morning and from 12:31 to 23:00 for the
// afternoon, no rest inside the sections, all five checks on.
const char* const kDefaultShiftTime = "206:0023:001440,06:0008:0012:0012:3011111100,12:3113:3017:3023:0011111100";

void writeDeliveredContent(Connection& c)
{
    const Dialect& d = c.dialect();
    // Every insert below becomes visible together at tx.commit(); a throw anywhere rolls them all
    // back when tx is destroyed.
    Transaction tx(c);

    // The password is stored as PasswordHash's hash, and the rights string is kRightsLength '1'
    // characters, which grants every right.
    c.execute("INSERT INTO USERS (USENAM,USEPAS,USEPOW) VALUES (?,?,?)",
        {text("admin"),
            text(access::PasswordHash::hashPassword(QString::fromLatin1(kAdminFirstPassword)).toStdString()),
            text(std::string(kRightsLength, '1'))});
    c.execute("INSERT INTO COMPANY (COMNAM) VALUES (?)", {text("公司名称")});

    // The rule number is fixed as '001' and its settings are literals; only the name is bound.
    c.execute("INSERT INTO " + d.ident("RULE")
            + " (RULEID,RULNAM,RULREP,RULPSJ,RULYCJ,RULLA1,RULLV1,RULRE2,RULREA,RULRVA,RULLA2,RULLV2,RULLA3,RULLV3,"
              "RULLA4,RULLV4,RULLV5,RULPJC,RULPJV,RULPRA,RULRRA,RULHRA,RULYRA,RULLRA,RULKRA) "
              "VALUES ('001',?,5,30,0,5,0,TRUE,TRUE,120,0,0,0,0,0,0,0,0,0,1,1,1,1,1,1)",
        {text("默认规则")});

    // The shift number '001' must match the SECCLA '001' that both sections below carry.
    c.execute("INSERT INTO " + d.ident("CLASS") + " (CLASID,CLANAM,CLAPSJ,CLATIM) VALUES ('001',?,1440,?)",
        {text("正常班"), text(kDefaultShiftTime)});
    // Each row holds a section id, then four times bound in order to SECBEG, SECOND, SECOFF and
    // SECEND.
    const char* sections[][5]
        = {{"001", "06:00", "08:00", "12:00", "12:30"}, {"002", "12:31", "13:30", "17:30", "23:00"}};
    for (const auto& s : sections)
        c.execute("INSERT INTO " + d.ident("SECTION")
                + " (SECTID,SECCLA,SECTYP,SECBEG,SECOND,SECOFF,SECEND,SECRES,SECTIN,SECOUT,SECLAT,SECLEA,SECABS) "
                  "VALUES (?,'001','01',?,?,?,?,'00',TRUE,TRUE,TRUE,TRUE,TRUE)",
            {text(s[0]), text(s[1]), text(s[2]), text(s[3]), text(s[4])});

    auto define = c.prepare("INSERT INTO DEFINE (DEFNAM,DEFCHS,DEFCHT,DEFENG,DEFUNI,DEFTE1,DEFTE2,DEFVA1,DEFVA2,DEFVA3,"
                            "DEFTE3,DEFVAL,DEFMIN,DEFMET) VALUES (?,?,?,?,?,0,0,0,0,0,1,1,?,'1')");
    // The statement is prepared once; each bindAll overwrites positions 0 to 5 before the next
    // execute. The minutes are bound as a double.
    for (const auto& item : kDefineItems) {
        define->bindAll(
            {text(item.name), text(item.chs), text(item.cht), text(item.eng), text(item.unit), item.minutes});
        define->execute();
    }

    auto base = c.prepare(
        "INSERT INTO " + d.ident("BASE") + " (BASTYP,BASMOD,BASEID,BASCHS,BASCHT,BASENG) VALUES ('0',?,?,?,?,?)");
    // Every delivered code gets BASTYP '0'.
    for (const auto& b : kBaseCodes) {
        base->bindAll({text(b.mod), text(b.id), text(b.chs), text(b.cht), text(b.eng)});
        base->execute();
    }

    // The column names TABLE and KEY go through ident() just like the table name.
    auto dict = c.prepare(
        "INSERT INTO " + d.ident("Table") + " (" + d.ident("TABLE") + "," + d.ident("KEY") + ",DATA) VALUES (?,?,?)");
    for (const auto& e : kDictionary) {
        dict->bindAll({text(e.table), text(e.key), text(e.data)});
        dict->execute();
    }

    // The field rows below point at this row through FIEEXC 1.
    c.execute("INSERT INTO ExcelTable (EXCNUM,EXCNAM) VALUES (1,'Employee')");
    auto field = c.prepare("INSERT INTO ExcelFields (FIEEXC,FIENUM,FIENAM,FIECHS) VALUES (1,?,?,?)");
    for (const auto& f : kImportFields) {
        // The position is bound with integer(), not as text.
        field->bindAll({integer(f.number), text(f.field), text(f.title)});
        field->execute();
    }

    // The stored statement catalogue is written inside the same transaction, just before the
    // commit.
    writeStatementCatalogue(c, false);
    tx.commit();
}

} // namespace horalog::data

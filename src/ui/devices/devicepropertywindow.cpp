/*
 * Shows and changes one online device through its operation object, in a modal dialog with up to
 * three tabs. The common tab runs the ticked queries on Confirm: read the clock, sync the clock,
 * read the status counts, and renumber. The bell tab appears only for M7 and M9, and the door tab
 * only for M9. Each tab's buttons talk to the device directly and judge success by reading back
 * where the device says nothing. showProperties is the entry point: it opens the dialog only for
 * an online device entry and copies a changed machine number back into that entry.
 */
#include "ui/devices/devicepropertywindow.h"

#include "data/dberror.h"
#include "data/devicetables.h"
#include "devicejobs/devicestore.h"
#include "devices/macoperbase.h"
#include "texts/language.h"
#include "ui/base/busyinfo.h"
#include "ui/base/factory.h"
#include "ui/base/messages.h"
#include "ui/base/progressform.h"
#include "ui/base/utility.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <tuple>

namespace horalog::ui {

namespace {

// setBells always sends this many bell lines, padding the rows the dialog lacks with what the
// device reports.
constexpr int kDeviceBells = 24; // bell slots of the M7 and M9 devices
// Day n (0-based) occupies bytes 4n to 4n+3: begin hour, begin minute, end hour, end minute. For
// example, day 2 uses bytes 8 to 11.
constexpr int kDoorAreaSize = 28; // 7 days x begin hour, minute, end hour, minute

// Every caption goes through the language tables, so the dialog follows the chosen language.
QString t(const char* key)
{
    return texts::gloRs(QLatin1String(key));
}

// Decides whether the bell tab is added; the model text must match exactly.
bool hasBells(const QString& model)
{
    return model == QLatin1String("M7") || model == QLatin1String("M9");
}

// Only M9 gets the door tab, so only M9 shows both extra tabs.
bool hasDoors(const QString& model)
{
    return model == QLatin1String("M9");
}

// A masked "hh:mm" box; empty it reads ":".
QLineEdit* timeBox(QWidget* parent, const QString& name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    // The mask keeps the colon, so an untouched or cleared box reads ":" instead of an empty
    // string.
    e->setInputMask(QStringLiteral("99:99"));
    e->setMaximumWidth(70);
    return e;
}

bool isEmptyTime(const QString& text)
{
    // Both ":" and blank text count as no time. setBells writes such a row as 0,0, and
    // setDoorZones leaves its bytes zero.
    return text.trimmed() == QLatin1String(":") || text.trimmed().isEmpty();
}

// "hh:mm" -> hour and minute; false when not a time of day.
bool timeOf(const QString& text, int& hour, int& minute)
{
    // Reads characters 0-1 as the hour and 3-4 as the minute. For example, "07:45" gives 7 and 45
    // and returns true, while "25:25" or "12:60" returns false.
    bool okH = false, okM = false;
    hour = text.left(2).trimmed().toInt(&okH);
    minute = text.mid(3, 2).trimmed().toInt(&okM);
    return okH && okM && hour >= 0 && hour < 24 && minute >= 0 && minute < 60;
}

QString twoDigits(int v)
{
    // Pads with a leading zero to two digits, so 7 becomes "07"; values above 99 keep all their
    // digits.
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

// A bell line "flag,hour,minute" as the device families give it.
struct BellLine {
    bool on = false;
    int hour = 0;
    int minute = 0;
};
// Only the first character is the flag, and the hour and minute start at index 2. For example,
// "1,08,30" gives on, 8 and 30. A missing or non-numeric part reads 0.
BellLine parseBell(const QString& line)
{
    BellLine b;
    b.on = line.left(1) == QLatin1String("1");
    const QString rest = line.mid(2);
    b.hour = rest.section(QLatin1Char(','), 0, 0).trimmed().toInt();
    b.minute = rest.section(QLatin1Char(','), 1).trimmed().toInt();
    return b;
}

} // namespace

// Shares ownership of the entry's operation object; the given entry list is used later to check
// that a new machine number is free.
TFMacProperty::TFMacProperty(QWidget* parent, std::shared_ptr<devices::TMacOperBase> oper, const QString& model,
    const std::vector<devices::TMacRec>& list)
    : TFBaseForm(QStringLiteral("FMacProperty"), 12, parent)
    , m_oper(std::move(oper))
    , m_model(model)
    , m_list(list)
{
    resize(560, 520);
    auto* root = new QVBoxLayout(this);
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("pcProperty"));
    m_common = new QWidget;
    m_common->setObjectName(QStringLiteral("tbsCommonProperty"));
    m_ring = new QWidget;
    m_ring->setObjectName(QStringLiteral("tbsRing"));
    m_door = new QWidget;
    m_door->setObjectName(QStringLiteral("tbsDoor"));
    buildCommonPage(m_common);
    buildRingPage(m_ring);
    buildDoorPage(m_door);
    // The common tab is always added first, so tab index 0 is always the common page; pageChanged
    // relies on that.
    m_pages->addTab(m_common, t("CommonProperty"));
    // The pages of what the device's family has, in every language.
    for (auto [page, shown, title] : {std::tuple{m_ring, hasBells(m_model), t("MacPropRingSetting")},
             std::tuple{m_door, hasDoors(m_model), t("MacPropDoorSetting")}}) {
        if (shown) {
            m_pages->addTab(page, title);
        } else {
            // A page that is never put in a tab would have no parent, so it is given the dialog as
            // parent and freed with it.
            page->setParent(this);
            page->hide();
        }
    }
    root->addWidget(m_pages, 1);

    auto* buttons = new QHBoxLayout;
    auto* closeMac = new QPushButton(t("MacPropCloseMac"), this);
    closeMac->setObjectName(QStringLiteral("btnCloseMac"));
    closeMac->setVisible(false);
    m_confirm = new QPushButton(t("Confirm"), this);
    m_confirm->setObjectName(QStringLiteral("btnConfirm"));
    auto* close = new QPushButton(t("Close"), this);
    close->setObjectName(QStringLiteral("btnClose"));
    buttons->addWidget(closeMac);
    buttons->addStretch(1);
    buttons->addWidget(m_confirm);
    buttons->addWidget(close);
    root->addLayout(buttons);
    connect(closeMac, &QPushButton::clicked, this, &TFMacProperty::powerOff);
    connect(m_confirm, &QPushButton::clicked, this, &TFMacProperty::confirm);
    // Closing writes nothing; only Confirm and the tab buttons touch the device.
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_pages, &QTabWidget::currentChanged, this, &TFMacProperty::pageChanged);

    // M6 hides the renumber tick; runCommonCommands checks isHidden, so a hidden tick is never
    // acted on.
    if (m_model == QLatin1String("M6"))
        m_modifyNo->setVisible(false);
    finishSetup();
    // currentChanged fires only on later tab changes, so this call sets the Confirm caption for
    // the first tab.
    pageChanged(m_pages->currentIndex());
}

TFMacProperty::~TFMacProperty() = default;

void TFMacProperty::buildCommonPage(QWidget* page)
{
    auto* l = new QVBoxLayout(page);
    auto* checks = new QGridLayout;
    m_getTime = new QCheckBox(t("GetMacTime"), page);
    m_getTime->setObjectName(QStringLiteral("ckGetMacTime"));
    m_setTime = new QCheckBox(t("SynMacTime"), page);
    m_setTime->setObjectName(QStringLiteral("ckSetMacTime"));
    m_getStatus = new QCheckBox(t("GetMacStatus"), page);
    m_getStatus->setObjectName(QStringLiteral("ckGetMacStatus"));
    m_modifyNo = new QCheckBox(t("ModifyMacNo"), page);
    m_modifyNo->setObjectName(QStringLiteral("ckModifyMacNo"));
    m_newNoLabel = new QLabel(t("NewMacNo"), page);
    m_newNoLabel->setObjectName(QStringLiteral("lblNewMacNo"));
    m_newNo = new QLineEdit(page);
    m_newNo->setObjectName(QStringLiteral("edtNewMacNo"));
    // Three digits with digit-only keys keep the number between 0 and 999; renumber still refuses
    // 0.
    m_newNo->setMaxLength(3);
    m_newNo->setMaximumWidth(80);
    DigitsOnlyKey(m_newNo);
    m_newNoLabel->setVisible(false);
    m_newNo->setVisible(false);
    // The new-number label and box appear only while the tick is on.
    connect(m_modifyNo, &QCheckBox::toggled, this, [this](bool on) {
        m_newNoLabel->setVisible(on);
        m_newNo->setVisible(on);
    });
    checks->addWidget(m_getTime, 0, 0);
    checks->addWidget(m_setTime, 0, 1);
    checks->addWidget(m_getStatus, 1, 0);
    checks->addWidget(m_modifyNo, 1, 1);
    auto* newNo = new QHBoxLayout;
    newNo->addWidget(m_newNoLabel);
    newNo->addWidget(m_newNo);
    newNo->addStretch(1);
    checks->addLayout(newNo, 2, 1);
    l->addLayout(checks);
    m_info = new QListWidget(page);
    m_info->setObjectName(QStringLiteral("lbInof"));
    l->addWidget(m_info, 1);
}

void TFMacProperty::buildRingPage(QWidget* page)
{
    auto* l = new QVBoxLayout(page);
    auto* grid = new QGridLayout;
    for (int half = 0; half < 2; ++half) {
        auto* flagTitle = new QLabel(t("MacPropUseFlag"), page);
        auto* timeTitle = new QLabel(t("BeginTime"), page);
        flagTitle->setObjectName(QStringLiteral("lblUseFlag%1").arg(half + 1));
        timeTitle->setObjectName(QStringLiteral("lblRingBegin%1").arg(half + 1));
        grid->addWidget(flagTitle, 0, half * 3 + 1);
        grid->addWidget(timeTitle, 0, half * 3 + 2);
    }
    // Rows fill the left half first, then the right half, each half being label, tick and time.
    // For example, i = 7 gives bell 8 at row 2, column 3.
    for (int i = 0; i < kBellRows; ++i) {
        const int n = i + 1;
        const int row = i % 6 + 1;
        const int col = i / 6 * 3;
        auto* group = new QLabel(t("MacPropRingGroup").arg(n), page);
        group->setObjectName(QStringLiteral("lblRing%1").arg(n));
        m_useFlag[i] = new QCheckBox(page);
        m_useFlag[i]->setObjectName(QStringLiteral("ckUseFlag%1").arg(n));
        m_bellTime[i] = timeBox(page, QStringLiteral("dtTime%1").arg(n));
        grid->addWidget(group, row, col);
        grid->addWidget(m_useFlag[i], row, col + 1);
        grid->addWidget(m_bellTime[i], row, col + 2);
        // Each tick change recounts the ticked rows into the times box.
        connect(m_useFlag[i], &QCheckBox::toggled, this, &TFMacProperty::updateTimes);
    }
    l->addLayout(grid);
    auto* bottom = new QHBoxLayout;
    auto* lblTimes = new QLabel(t("MacPropRingTimes"), page);
    lblTimes->setObjectName(QStringLiteral("lblTimes"));
    m_times = new QLineEdit(page);
    m_times->setObjectName(QStringLiteral("edtTimes"));
    m_times->setMaxLength(2);
    m_times->setMaximumWidth(60);
    DigitsOnlyKey(m_times);
    auto* get = new QPushButton(t("MacPropGet"), page);
    get->setObjectName(QStringLiteral("btnGet"));
    connect(get, &QPushButton::clicked, this, &TFMacProperty::getBells);
    bottom->addWidget(lblTimes);
    bottom->addWidget(m_times);
    bottom->addStretch(1);
    bottom->addWidget(get);
    l->addLayout(bottom);
    l->addStretch(1);
}

void TFMacProperty::buildDoorPage(QWidget* page)
{
    auto* l = new QVBoxLayout(page);
    auto* title = new QLabel(t("MacPropDoorPeriod"), page);
    title->setObjectName(QStringLiteral("lblDoorPeriod"));
    l->addWidget(title);
    auto* grid = new QGridLayout;
    auto* b = new QLabel(t("BeginTime"), page);
    b->setObjectName(QStringLiteral("lblDoorBegin"));
    auto* e = new QLabel(t("EndTime"), page);
    e->setObjectName(QStringLiteral("lblDoorEnd"));
    grid->addWidget(b, 0, 1);
    grid->addWidget(e, 0, 2);
    for (int i = 0; i < kDoorDays; ++i) {
        const int n = i + 1;
        // Day 1 is Sunday.
        auto* day = new QLabel(texts::weekdayName(n == 1 ? 7 : n - 1), page);
        day->setObjectName(QStringLiteral("lblDoorDay%1").arg(n));
        m_begin[i] = timeBox(page, QStringLiteral("dtBegin%1").arg(n));
        m_end[i] = timeBox(page, QStringLiteral("dtEnd%1").arg(n));
        grid->addWidget(day, n, 0);
        grid->addWidget(m_begin[i], n, 1);
        grid->addWidget(m_end[i], n, 2);
    }
    auto* periodButtons = new QVBoxLayout;
    auto* get = new QPushButton(t("MacPropGet"), page);
    get->setObjectName(QStringLiteral("BitBtn1"));
    auto* set = new QPushButton(t("MacPropSetDoorPeriod"), page);
    set->setObjectName(QStringLiteral("BitBtn5"));
    periodButtons->addWidget(get);
    periodButtons->addWidget(set);
    periodButtons->addStretch(1);
    // The get and set buttons span all day rows in column 3.
    grid->addLayout(periodButtons, 1, 3, kDoorDays, 1);
    l->addLayout(grid);

    auto* access = new QPushButton(t("MacPropSetUserAccess"), page);
    access->setObjectName(QStringLiteral("BitBtn2"));
    auto* state = new QHBoxLayout;
    auto* lblState = new QLabel(t("MacPropDoorState"), page);
    lblState->setObjectName(QStringLiteral("lblDoorStatus"));
    m_doorStatus = new QComboBox(page);
    m_doorStatus->setObjectName(QStringLiteral("cbDoorStatus"));
    m_doorStatus->addItems(
        {QStringLiteral("Reset"), QStringLiteral("Open"), QStringLiteral("Close"), QStringLiteral("Open...Close")});
    // No state is chosen at start, so setDoorState does nothing until the operator picks one.
    m_doorStatus->setCurrentIndex(-1);
    auto* setState = new QPushButton(t("MacPropSetDoorState"), page);
    setState->setObjectName(QStringLiteral("BitBtn3"));
    auto* getState = new QPushButton(t("MacPropGetDoorState"), page);
    getState->setObjectName(QStringLiteral("BitBtn4"));
    state->addWidget(lblState);
    state->addWidget(m_doorStatus);
    state->addWidget(setState);
    state->addWidget(getState);
    state->addStretch(1);
    l->addWidget(access, 0, Qt::AlignLeft);
    l->addLayout(state);
    l->addStretch(1);
    connect(get, &QPushButton::clicked, this, &TFMacProperty::getDoorZones);
    connect(set, &QPushButton::clicked, this, &TFMacProperty::setDoorZones);
    connect(access, &QPushButton::clicked, this, &TFMacProperty::setDoorAccess);
    connect(setState, &QPushButton::clicked, this, &TFMacProperty::setDoorState);
    connect(getState, &QPushButton::clicked, this, &TFMacProperty::getDoorState);
}

void TFMacProperty::pageChanged(int index)
{
    // Index 0 is the common tab, and -1 occurs with no tabs; both show Confirm, while every other
    // tab shows the set caption.
    m_confirm->setText(index <= 0 ? t("Confirm") : t("Setting"));
}

void TFMacProperty::updateTimes()
{
    // The count is only a suggestion; the operator may still edit the times box before setting.
    int on = 0;
    for (QCheckBox* c : m_useFlag)
        on += c->isChecked() ? 1 : 0;
    m_times->setText(QString::number(on));
}

void TFMacProperty::addLine(const QString& line)
{
    m_info->addItem(line);
}

QStringList TFMacProperty::resultLines() const
{
    QStringList out;
    for (int i = 0; i < m_info->count(); ++i)
        out << m_info->item(i)->text();
    return out;
}

void TFMacProperty::confirm()
{
    // Confirm acts on the visible tab; the door tab's own buttons call the same methods directly.
    QWidget* page = m_pages->currentWidget();
    if (page == m_common)
        runCommonCommands();
    else if (page == m_ring)
        setBells();
    else if (page == m_door)
        setDoorZones();
}

void TFMacProperty::runCommonCommands()
{
    // Results start afresh each run, and nothing at all is shown without an operation object.
    m_info->clear();
    if (!m_oper)
        return;
    // The busy notice covers only the queries and is hidden before renumber, which shows its own
    // notice and message boxes.
    TFBusyInfo::ShowBusy(QString(), this);
    if (m_getTime->isChecked()) {
        const QDateTime now = m_oper->GetDeviceTime();
        if (now.isValid())
            addLine(texts::joinTexts(t("MacPropDeviceTimeIs"), now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))));
        else
            addLine(t("MacPropTimeReadFailed"));
    }
    if (m_setTime->isChecked())
        addLine(m_oper->SyncDeviceTime() ? t("MacPropTimeSetOk") : t("MacPropTimeSetFailed"));
    if (m_getStatus->isChecked()) {
        QStringList lines;
        if (m_oper->GetDeviceStatus(lines)) {
            QMap<int, QString> v;
            for (const QString& line : lines)
                v.insert(line.section(QLatin1Char('='), 0, 0).trimmed().toInt(), line.section(QLatin1Char('='), 1));
            const QString registered = t("MacPropRegistered");
            const QString recorded = t("MacPropNewRecorded");
            const QString total = t("MacPropTotalIs");
            // Joins the parts with joinTexts, starting from an empty string.
            auto line = [](std::initializer_list<QString> parts) {
                QString out;
                for (const QString& p : parts)
                    out = texts::joinTexts(out, p);
                return out;
            };
            addLine(line({registered, t("MacPropManagers"), v.value(1)}));
            addLine(line({registered, t("User"), total, v.value(2)}));
            // M6 reports no finger, password or manager-record counts, so keys 3 to 5 are left
            // out.
            if (m_model != QLatin1String("M6")) {
                addLine(line({registered, t("Finger"), total, v.value(3)}));
                addLine(line({registered, t("Psd"), total, v.value(4)}));
                addLine(line({recorded, t("MacPropManageRecords"), total, v.value(5)}));
            }
            addLine(line({recorded, t("InOutAttnRecord"), total, v.value(6)}));
        } else {
            addLine(t("MacPropStatusReadFailed"));
        }
    }
    TFBusyInfo::HideBusy();
    // Renumbering runs after the queries, and only while its tick is visible.
    if (m_modifyNo->isChecked() && !m_modifyNo->isHidden())
        renumber();
}

void TFMacProperty::renumber()
{
    if (m_newNo->text().trimmed().isEmpty()) {
        ShowInfo(t("InputNewMacNo"), this);
        SafeFocus(m_newNo);
        return;
    }
    const int oldNumber = m_oper->machineNumber();
    const int newNumber = m_newNo->text().trimmed().toInt();
    // Non-numeric text also reads as 0 here and is refused the same way.
    if (newNumber <= 0) {
        ShowInfo(t("InputNewMacNo"), this);
        SafeFocus(m_newNo);
        return;
    }
    // Asking for the current number does nothing and shows nothing.
    if (newNumber == oldNumber)
        return;
    // The new number must be free before the device is touched.
    bool taken = false;
    // The number counts as taken if any device entry in the list has it or the DEVICE table has
    // it; a database error stops the process before the device is touched.
    for (const auto& rec : m_list)
        taken = taken || (rec.IsDevice && rec.MachineNumber == newNumber);
    try {
        taken = taken || devicejobs::findDevice(factory().connection(), newNumber).has_value();
    } catch (const data::DbError& e) {
        addLine(t("MacPropRenumberFailed") + QString::fromStdString(e.what()));
        return;
    }
    if (taken) {
        const QString refused
            = texts::joinTexts(texts::joinTexts(t("MacNo"), QString::number(newNumber)), t("MacEditExists"));
        addLine(refused);
        ShowInfo(refused, this);
        return;
    }
    TFBusyInfo::ShowBusy(QString(), this);
    // The device changes first. m_newNumber is set before the table row is updated, so the caller
    // takes the new number even when the row update fails.
    const bool changed = m_oper->ChangeMachineNumber(newNumber);
    TFBusyInfo::HideBusy();
    if (!changed) {
        addLine(t("MacPropRenumberFailed"));
        return;
    }
    m_newNumber = newNumber;
    try {
        const auto r = devicejobs::renumberDevice(factory().connection(), oldNumber, newNumber);
        // Any outcome other than Done reports both numbers so the operator can put the row right.
        if (r != devicejobs::Renumbering::Done) {
            addLine(t("MacPropRowNotRenumbered").arg(oldNumber).arg(newNumber));
            return;
        }
    } catch (const data::DbError& e) {
        addLine(t("MacPropRowNotRenumbered").arg(oldNumber).arg(newNumber) + QString::fromStdString(e.what()));
        return;
    }
    addLine(t("MacPropRenumberOk"));
}

void TFMacProperty::getBells()
{
    if (!m_oper)
        return;
    int count = 0;
    QStringList lines;
    TFBusyInfo::ShowBusy(QString(), this);
    const bool ok = m_oper->GetBellTimes(count, lines);
    TFBusyInfo::HideBusy();
    if (!ok) {
        ShowInfo(t("MacPropGetFailed"), this);
        return;
    }
    // Every row is cleared first, with signals blocked so updateTimes does not run per row; rows
    // the device does not return stay cleared.
    for (int i = 0; i < kBellRows; ++i) {
        const QSignalBlocker block(m_useFlag[i]);
        m_useFlag[i]->setChecked(false);
        m_bellTime[i]->clear();
    }
    // Only the first kBellRows lines fill rows; the rest of the device's slots are not shown.
    for (int i = 0; i < std::min<int>(kBellRows, int(lines.size())); ++i) {
        const BellLine b = parseBell(lines[i]);
        // A slot the device never set reads 25:25.
        const bool unset = b.hour == 25 && b.minute == 25;
        m_bellTime[i]->setText(
            unset ? QStringLiteral("00:00") : twoDigits(b.hour) + QLatin1Char(':') + twoDigits(b.minute));
        const QSignalBlocker block(m_useFlag[i]);
        m_useFlag[i]->setChecked(b.on);
    }
    // The count of the bells the rows switch on: what a write gives back.
    updateTimes();
}

void TFMacProperty::setBells()
{
    if (!m_oper)
        return;
    const QString times = m_times->text().trimmed();
    if (times.isEmpty()) {
        ShowInfo(t("MacPropInputRingTimes"), this);
        SafeFocus(m_times);
        return;
    }
    // Values of 13 or more are refused before anything is sent; for example, "12" passes.
    if (times.toInt() >= 13) {
        ShowInfo(t("MacPropRingTimesMax"), this);
        SafeFocus(m_times);
        return;
    }
    QStringList lines;
    for (int i = 0; i < kBellRows; ++i) {
        const QString text = m_bellTime[i]->text();
        int hour = 0, minute = 0;
        // A blank box goes out as 0,0, and hours and minutes are not padded. For example, a ticked
        // row reading "08:30" becomes "1,8,30".
        if (!isEmptyTime(text) && !timeOf(text, hour, minute)) {
            ShowInfo(t("MacPropTimeInvalid").arg(i + 1), this);
            SafeFocus(m_bellTime[i]);
            return;
        }
        lines << QStringLiteral("%1,%2,%3").arg(m_useFlag[i]->isChecked() ? 1 : 0).arg(hour).arg(minute);
    }
    TFBusyInfo::ShowBusy(QString(), this);
    // Bells 13 to 24 go back as the device has them now.
    int count = 0;
    QStringList device;
    // Failing to read the device's bells aborts the set before anything is written.
    if (!m_oper->GetBellTimes(count, device)) {
        TFBusyInfo::HideBusy();
        ShowInfo(t("MacPropSetFailed"), this);
        return;
    }
    for (int i = kBellRows; i < kDeviceBells; ++i)
        lines << (i < device.size() ? device[i] : QStringLiteral("0,0,0"));
    // All kDeviceBells lines are sent, with kBellRows given as the count.
    const bool ok = m_oper->SetBellTimes(kBellRows, lines);
    TFBusyInfo::HideBusy();
    ShowInfo(ok ? t("SetSuccessAwoke") : t("MacPropSetFailed"), this);
}

void TFMacProperty::getDoorZones()
{
    if (!m_oper)
        return;
    QByteArray area(kDoorAreaSize, '\0');
    // A result of 1 is taken as success; anything else leaves the boxes untouched.
    if (m_oper->GetDoorTimeZones(1, area) != 1) {
        ShowInfo(t("MacPropGetFailed"), this);
        return;
    }
    // Truncating or padding makes the area exactly kDoorAreaSize bytes, so every index read below
    // stays in range.
    area = area.leftJustified(kDoorAreaSize, '\0', true);
    // Bytes are read as unsigned, so byte value 8 shows as "08".
    auto at = [&](int i) { return twoDigits(quint8(area[i])); };
    for (int n = 0; n < kDoorDays; ++n) {
        m_begin[n]->setText(at(4 * n) + QLatin1Char(':') + at(4 * n + 1));
        m_end[n]->setText(at(4 * n + 2) + QLatin1Char(':') + at(4 * n + 3));
    }
}

void TFMacProperty::setDoorZones()
{
    if (!m_oper)
        return;
    QByteArray area(kDoorAreaSize, '\0');
    for (int n = 0; n < kDoorDays; ++n) {
        QLineEdit* boxes[2] = {m_begin[n], m_end[n]};
        for (int k = 0; k < 2; ++k) {
            const QString text = boxes[k]->text();
            // A blank box leaves its two bytes zero.
            if (isEmptyTime(text))
                continue;
            int hour = 0, minute = 0;
            if (!timeOf(text, hour, minute)) {
                ShowInfo(t("MacPropTimeInvalid").arg(n + 1), this);
                SafeFocus(boxes[k]);
                return;
            }
            // For example, day index 2's end time goes into bytes 10 and 11.
            area[4 * n + 2 * k] = char(hour);
            area[4 * n + 2 * k + 1] = char(minute);
        }
    }
    TFBusyInfo::ShowBusy(QString(), this);
    // The set's own result is not used; the read-back comparison below decides success.
    m_oper->SetDoorTimeZones(1, area);
    // The device says nothing back: what it reads out again is the result.
    QByteArray back(kDoorAreaSize, '\0');
    const bool ok = m_oper->GetDoorTimeZones(1, back) == 1 && back.left(kDoorAreaSize) == area;
    TFBusyInfo::HideBusy();
    ShowInfo(ok ? t("SetSuccessAwoke") : t("MacPropSetFailed"), this);
}

void TFMacProperty::setDoorAccess()
{
    if (!m_oper)
        return;
    // Door group 1 with zone 1; the rest of the 28-byte area stays zero.
    QByteArray access(kDoorAreaSize, '\0');
    // Only byte 0 is set.
    access[0] = 1;
    std::vector<std::string> cards;
    try {
        // A database error stops the process before any device write.
        cards = data::presentEmployeeCards(factory().connection());
    } catch (const data::DbError& e) {
        ShowInfo(t("MacPropSetFailed") + QString::fromStdString(e.what()), this);
        return;
    }
    // The group is written before any user is pointed at it.
    m_oper->SetDoorGroup(1, access);
    TProgressForm::ShowProgress(t("MacPropWritingAccess"), qint64(cards.size()), this);
    int skipped = 0;
    for (std::size_t i = 0; i < cards.size(); ++i) {
        bool ok = false;
        // A card must read as a positive whole number, so "00123" gives 123. Blank or non-numeric
        // cards are counted as skipped, and the progress still advances for them.
        const int enroll = QString::fromStdString(cards[i]).trimmed().toInt(&ok);
        if (ok && enroll > 0)
            m_oper->SetUserDoorAccess(enroll, 1, access);
        else
            ++skipped;
        TProgressForm::UpdateProgress(qint64(i + 1));
    }
    TProgressForm::HideProgress();
    QByteArray group(kDoorAreaSize, '\0');
    m_oper->GetDoorGroup(1, group);
    // Only the first 3 bytes of the group read back are compared with what was written.
    const bool ok = group.left(3) == access.left(3);
    QString message = ok ? t("SetSuccessAwoke") : t("MacPropSetFailed");
    if (skipped > 0)
        message += QLatin1Char('\n') + t("MacPropCardsSkipped").arg(skipped);
    ShowInfo(message, this);
}

void TFMacProperty::setDoorState()
{
    // The index sent is the combo's order: Reset 0, Open 1, Close 2, Open...Close 3.
    if (!m_oper || m_doorStatus->currentIndex() < 0)
        return;
    m_oper->SetDoorState(m_doorStatus->currentIndex());
    int state = 0;
    // Success means the state read after the set returns 1; the state read back is not compared.
    ShowInfo(m_oper->GetDoorState(state) == 1 ? t("SetSuccessAwoke") : t("MacPropSetFailed"), this);
}

void TFMacProperty::getDoorState()
{
    if (!m_oper)
        return;
    int state = 0;
    // A state outside the combo's range counts as a failed read.
    if (m_oper->GetDoorState(state) == 1 && state >= 0 && state < m_doorStatus->count())
        m_doorStatus->setCurrentIndex(state);
    else
        ShowInfo(t("MacPropGetFailed"), this);
}

void TFMacProperty::powerOff()
{
    if (m_oper && m_oper->PowerOffDevice())
        ShowInfo(t("MacPropMacClosed"), this);
}

int TFMacProperty::showProperties(QWidget* parent, devices::TMacRec& entry, const std::vector<devices::TMacRec>& list)
{
    // An entry that is not a device, is offline, or has no operation object opens nothing and
    // returns 0.
    if (!entry.IsDevice || !entry.Online || !entry.Oper) {
        ShowInfo(t("MacIsNotOnline"), parent);
        return 0;
    }
    TFMacProperty w(parent, entry.Oper, entry.Model, list);
    w.exec();
    // Returns the new machine number, or 0 when it is unchanged; the entry takes the new number so
    // the list can show it.
    if (w.newMachineNumber() > 0)
        entry.MachineNumber = w.newMachineNumber();
    return w.newMachineNumber();
}

} // namespace horalog::ui

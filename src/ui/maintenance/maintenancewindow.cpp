/*
 * Builds the data maintenance window: five buttons across the top, a purge group with a date range
 * and a table choice, and a two-panel status bar. Each button and a matching QAction in the pop-up
 * menu run the same member; updateRights enables both by the rights rightsOf lists, and every
 * action checks its rights again before asking anything. An action gathers its inputs first, then
 * hands copies (the Site, a file name, dates) to runWork, which runs the job behind TProgressForm,
 * and passes the Result to showResult, which stores, logs and displays it. Prompts other than
 * Yes/No questions go through m_prompts, so they can be replaced.
 */
#include "ui/maintenance/maintenancewindow.h"

#include "data/database.h"
#include "settings/filelog.h"
#include "texts/language.h"
#include "ui/base/icons.h"
#include "ui/base/messages.h"
#include "ui/base/progressform.h"
#include "ui/base/statusbarex.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace horalog::ui {

namespace {

using access::Right;
using maintenance::Result;
using maintenance::Status;

// Looks up the current language's text for a Latin-1 key.
QString t(const char* key)
{
    return texts::gloRs(QString::fromLatin1(key));
}

// Joins the language texts of two keys, as the title plus "Failure" in the failure results below.
QString joined(const char* a, const char* b)
{
    return texts::joinTexts(t(a), t(b));
}

// The rights an action needs, by button name.
std::vector<Right> rightsOf(const QString& button)
{
    if (button == QLatin1String("btnSysInitialization"))
        return {Right::Delete, Right::Modify};
    if (button == QLatin1String("btnDbBackup"))
        return {Right::Export};
    if (button == QLatin1String("btnDbRestore"))
        return {Right::Import, Right::Delete};
    if (button == QLatin1String("btnDbCompress"))
        return {Right::Save};
    if (button == QLatin1String("btnDefaultSetting"))
        return {Right::Modify};
    if (button == QLatin1String("btnDelData"))
        return {Right::Delete};
    // Any other name needs no right, so updateRights leaves such a control enabled.
    return {};
}

// The dialogs the window uses by default; setPrompts falls back to these for each member a caller
// leaves empty.
DbOperationPrompts standardPrompts()
{
    DbOperationPrompts p;
    // Answers whether the box was accepted; the typed text itself is judged later by
    // initialisationConfirmed.
    p.confirmText = [](QWidget* parent, QString* typed) {
        bool ok = false;
        *typed = QInputDialog::getText(parent, t("AskConfirm"), t("InputOkConfirm"), QLineEdit::Normal, QString(), &ok);
        return ok;
    };
    p.backupFile = [](QWidget* parent, const QString& folder) {
        return QFileDialog::getSaveFileName(parent, t("DbBackup2"), folder, QStringLiteral("SQLite File(*.db)"));
    };
    // A SQLite site filters the dialog to .db files; any other database offers every file.
    p.restoreFile = [](QWidget* parent, const QString& folder, bool sqlite) {
        return QFileDialog::getOpenFileName(parent, t("DbRestore"), folder,
            sqlite ? QStringLiteral("SQLite File(*.db)") : QStringLiteral("All File(*.*)"));
    };
    return p;
}

// Function windows open beside this one hold the shared connection.
bool otherWindowsOpen()
{
    // Any MDI area with at least one sub-window, in any top-level window, counts as another window
    // being open.
    for (QWidget* top : QApplication::topLevelWidgets())
        for (QMdiArea* area : top->findChildren<QMdiArea*>())
            if (!area->subWindowList().isEmpty())
                return true;
    return false;
}

} // namespace

// Rights group 23; m_prompts starts as the standard dialogs so the actions work without
// setPrompts.
TFormDbOperation::TFormDbOperation(QWidget* parent)
    : TFSupportBase(QStringLiteral("FormDbOperation"), 23, parent)
    , m_prompts(standardPrompts())
{
    setWindowTitle(QStringLiteral("数据维护"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("ClientPanel"));
    auto* l = new QVBoxLayout(body);
    l->setContentsMargins(16, 14, 16, 10);
    l->setSpacing(14);

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    // Initialisation is marked in red and bold, both through the palette and through a style
    // sheet.
    QPushButton* ini
        = addButton(QStringLiteral("btnSysInitialization"), QStringLiteral("DelBtn"), t("SysInitialization"));
    QPalette red = ini->palette();
    red.setColor(QPalette::ButtonText, QColor(0xc0, 0x10, 0x10));
    ini->setPalette(red);
    ini->setStyleSheet(QStringLiteral("color: #c01010; font-weight: bold;"));
    QPushButton* bak = addButton(QStringLiteral("btnDbBackup"), QStringLiteral("ExportBtn"), t("DbBackup2"));
    QPushButton* res = addButton(QStringLiteral("btnDbRestore"), QStringLiteral("ImportBtn"), t("DbRestore"));
    QPushButton* com = addButton(QStringLiteral("btnDbCompress"), QStringLiteral("SaveBtn"), t("DbCompress"));
    QPushButton* def
        = addButton(QStringLiteral("btnDefaultSetting"), QStringLiteral("RefreshBtn"), t("DefaultSetting"));
    def->setToolTip(texts::expandLineBreaks(t("DefaultSettingHint")));
    for (QPushButton* b : {ini, bak, res, com, def})
        row->addWidget(b);
    row->addStretch(1);
    l->addLayout(row);

    m_group = new QGroupBox(t("PurgeHistory"), body);
    m_group->setObjectName(QStringLiteral("gbDelData"));
    auto* g = new QGridLayout(m_group);
    g->setContentsMargins(14, 12, 14, 12);
    g->setHorizontalSpacing(10);
    g->setVerticalSpacing(10);
    auto* lbl1 = new QLabel(QStringLiteral("起始日期"), m_group);
    lbl1->setObjectName(QStringLiteral("lblBeginDate"));
    m_rq1 = new QDateEdit(QDate::currentDate(), m_group);
    m_rq1->setObjectName(QStringLiteral("rq1"));
    m_rq1->setCalendarPopup(true);
    m_rq1->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    auto* lbl2 = new QLabel(QStringLiteral("结束日期"), m_group);
    lbl2->setObjectName(QStringLiteral("lblEndDate"));
    m_rq2 = new QDateEdit(QDate::currentDate(), m_group);
    m_rq2->setObjectName(QStringLiteral("rq2"));
    m_rq2->setCalendarPopup(true);
    m_rq2->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    auto* lbl3 = new QLabel(QStringLiteral("待删数据"), m_group);
    lbl3->setObjectName(QStringLiteral("lblToBeDelData"));
    m_table = new QComboBox(m_group);
    m_table->setObjectName(QStringLiteral("Table"));
    // Both entries start with "1-"; ActDel goes by the index only, index 1 meaning daily results
    // and any other the punches.
    m_table->addItem(QStringLiteral("1-") + t("PunchRecord"));
    m_table->addItem(QStringLiteral("1-") + t("DailyAttnReport"));
    m_table->setCurrentIndex(0);
    // The purge button is built here instead of by addButton, but it is still appended to
    // m_buttons so button() and updateRights find it.
    auto* del = new QPushButton(frameIcon(QStringLiteral("DelBtn"), 20), QStringLiteral("清除历史数据"), m_group);
    del->setObjectName(QStringLiteral("btnDelData"));
    m_buttons << del;
    g->addWidget(lbl1, 0, 0);
    g->addWidget(m_rq1, 0, 1);
    g->addWidget(lbl2, 0, 2);
    g->addWidget(m_rq2, 0, 3);
    g->addWidget(lbl3, 1, 0);
    g->addWidget(m_table, 1, 1);
    g->addWidget(del, 1, 3);
    g->setColumnStretch(1, 1);
    g->setColumnStretch(3, 1);
    l->addWidget(m_group);
    l->addStretch(1);
    outer->addWidget(body, 1);

    // Panel 0 holds the last result's message, panel 1 the operator.
    m_status = new TStatusBarEx({420, 150}, this);
    m_status->setObjectName(QStringLiteral("StatusBar1"));
    m_status->setPanelText(1, operatorPanelText(userName()));
    outer->addWidget(m_status);

    // Each row ties an action name, its button and the member both run; the action keeps the
    // button's object name in its "button" property, which updateRights and the caption copy below
    // read.
    const struct {
        const char* action;
        QPushButton* button;
        void (TFormDbOperation::*run)();
    } actions[] = {
        {"ActIni", ini, &TFormDbOperation::ActIni},
        {"ActBak", bak, &TFormDbOperation::ActBak},
        {"ActRes", res, &TFormDbOperation::ActRes},
        {"ActCom", com, &TFormDbOperation::ActCom},
        {"ActDel", del, &TFormDbOperation::ActDel},
        {"actDefaultSetting", def, &TFormDbOperation::DefaultSetting},
    };
    // The action takes the button's icon and text; both the action and the button are connected to
    // the same member.
    for (const auto& a : actions) {
        auto* action = new QAction(a.button->icon(), a.button->text(), this);
        action->setObjectName(QString::fromLatin1(a.action));
        action->setProperty("button", a.button->objectName());
        connect(action, &QAction::triggered, this, a.run);
        connect(a.button, &QPushButton::clicked, this, a.run);
        m_actions << action;
    }
    // A window-wide shortcut that saves the layout to layoutFile().
    auto* save = new QShortcut(QKeySequence(QStringLiteral("Ctrl+A")), this);
    connect(save, &QShortcut::activated, this, [this] { saveLayout(layoutFile()); });

    // The caption copy runs after finishSetup and reads the buttons' texts as they are then; the
    // rights are applied last, after both.
    finishSetup();
    // The captions the language gives the buttons go to the menu as well.
    for (QAction* a : m_actions)
        if (QPushButton* b = button(a->property("button").toString()))
            a->setText(b->text());
    updateRights();
    resize(640, 240);
}

// Creates a button with a 20-pixel icon and a minimum height of 34, named for rightsOf and
// button(), and records it in m_buttons; the caller places it in a layout.
QPushButton* TFormDbOperation::addButton(const QString& name, const QString& icon, const QString& text)
{
    auto* b = new QPushButton(frameIcon(icon, 20), text, this);
    b->setObjectName(name);
    b->setMinimumHeight(34);
    m_buttons << b;
    return b;
}

// Linear search of m_buttons by object name; null for a name no button has.
QPushButton* TFormDbOperation::button(const QString& name) const
{
    for (QPushButton* b : m_buttons)
        if (b->objectName() == name)
            return b;
    return nullptr;
}

// Each member left empty in prompts is filled from standardPrompts, so a caller may replace a
// single dialog and m_prompts never holds an empty function.
void TFormDbOperation::setPrompts(DbOperationPrompts prompts)
{
    DbOperationPrompts standard = standardPrompts();
    if (!prompts.confirmText)
        prompts.confirmText = standard.confirmText;
    if (!prompts.backupFile)
        prompts.backupFile = standard.backupFile;
    if (!prompts.restoreFile)
        prompts.restoreFile = standard.restoreFile;
    m_prompts = std::move(prompts);
}

// A control is enabled only when the user holds every right rightsOf lists for its button name;
// the menu actions are judged by the button name in their property. The two date edits and the
// table box follow the purge button.
void TFormDbOperation::updateRights()
{
    auto allowed = [this](const QString& name) {
        for (Right r : rightsOf(name))
            if (!rights().has(r))
                return false;
        return true;
    };
    for (QPushButton* b : m_buttons)
        b->setEnabled(allowed(b->objectName()));
    for (QAction* a : m_actions)
        a->setEnabled(allowed(a->property("button").toString()));
    const bool purge = allowed(QStringLiteral("btnDelData"));
    m_rq1->setEnabled(purge);
    m_rq2->setEnabled(purge);
    m_table->setEnabled(purge);
}

// The database of the session's configuration; ActBak alone builds its own Site, with the
// universal login flag.
maintenance::Site TFormDbOperation::site() const
{
    return maintenance::Site::of(factory().config());
}

// The menu lists the same actions, enabled or disabled as updateRights left them.
void TFormDbOperation::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    for (QAction* a : m_actions)
        menu.addAction(a);
    menu.exec(event->globalPos());
}

// The job runs inside TProgressForm::runJob; the work reports steps as the window's caption and
// polls cancellation through Progress. result is captured by reference and so holds whatever the
// work returned; when runJob reports Failed instead, it is replaced by a Failed result with the
// title plus "Failure" as message and the job's error as detail.
Result TFormDbOperation::runWork(const QString& title, std::function<Result(const maintenance::Progress&)> work)
{
    Result result;
    const auto outcome = TProgressForm::runJob(this, title, [&](ProgressReporter& reporter) {
        // No range is known for these jobs, so the maximum is set to 0.
        reporter.setMaximum(0);
        maintenance::Progress progress;
        progress.step = [&reporter](const QString& s) { reporter.setCaption(s); };
        progress.cancelled = [&reporter] { return reporter.cancelled(); };
        result = work(progress);
    });
    if (outcome.outcome == TProgressForm::Outcome::Failed) {
        result = Result{};
        result.status = Status::Failed;
        result.message = texts::joinTexts(title, t("Failure"));
        result.detail = outcome.error;
    }
    return result;
}

// Every shown result, success or failure, goes to the file log under "数据维护" with its full text.
void TFormDbOperation::logResult(const Result& r)
{
    settings::logger()->WriteLog(QStringLiteral("数据维护"), r.fullText());
}

// With box false the message goes to status panel 0 on one line, each line break turned into two
// spaces, e.g. "A\nB" shows as "A  B"; with box true the panel is cleared instead. A failed result
// opens the message box in either case, and repaint draws the panel at once.
void TFormDbOperation::showResult(const Result& r, bool box)
{
    m_last = r;
    logResult(r);
    QString line = r.message;
    line.replace(QLatin1Char('\n'), QStringLiteral("  "));
    m_status->setPanelText(0, box ? QString() : line);
    m_status->repaint();
    if (box || !r.ok())
        ShowInfo(QDir::toNativeSeparators(r.fullText()), this);
}

// ---- the actions

void TFormDbOperation::ActIni()
{
    // The rights are checked here as well, so a direct call or the menu without them does nothing.
    if (!rights().has(Right::Delete) || !rights().has(Right::Modify))
        return;
    if (!AskYesNo(t("IsInitializationSystem"), QStringLiteral("YES"), this))
        return;
    QString typed;
    // Cancelling the box or typing a text initialisationConfirmed rejects ends the action
    // silently; the accepted text is passed on to initialiseSystem.
    if (!m_prompts.confirmText(this, &typed) || !maintenance::initialisationConfirmed(typed))
        return;
    const maintenance::Site s = site();
    // The work opens its own connection to s.target; a DbError there becomes a result with
    // "SysInitialization" plus "Failure" and the error text as detail.
    const Result r = runWork(t("SysInitialization"), [s, typed](const maintenance::Progress& p) {
        try {
            auto db = data::openDatabase(s.target);
            return maintenance::initialiseSystem(s, *db, typed, p);
        } catch (const data::DbError& e) {
            Result f;
            f.message = joined("SysInitialization", "Failure");
            f.detail = QString::fromStdString(e.what());
            return f;
        }
    });
    // A success shows only in the status bar; a failure still opens a box.
    showResult(r, false);
}

void TFormDbOperation::ActBak()
{
    if (!rights().has(Right::Export))
        return;
    // After a login with the universal password the copy is the alternate
    // database's.
    const maintenance::Site s = maintenance::Site::of(factory().config(), loginContext().universalLogin);
    // The backup folder is created first, since the save dialog starts in it.
    QDir().mkpath(s.backupFolder());
    QString file;
    // SQLite: the operator names the file and the site's backup suffix is applied; a cancelled
    // dialog ends the action. Other databases get a generated name without a dialog.
    if (s.isSqlite()) {
        file = m_prompts.backupFile(this, s.backupFolder());
        if (file.isEmpty())
            return;
        file = maintenance::withBackupSuffix(s, file);
    } else {
        file = maintenance::manualBackupName(s);
    }
    // The first attempt refuses to replace an existing file; a TargetExists result turns into a
    // question showing its message, and only a yes runs the backup again with Replace. A no
    // returns without showing or logging anything.
    auto backup = [this, s, file](maintenance::Overwrite overwrite) {
        return runWork(t("DbBackup2"), [s, file, overwrite](const maintenance::Progress& p) {
            return maintenance::backupDatabase(s, file, overwrite, p);
        });
    };
    Result r = backup(maintenance::Overwrite::Refuse);
    if (r.status == Status::TargetExists) {
        if (!AskYesNo(QDir::toNativeSeparators(r.message), QStringLiteral("NO"), this))
            return;
        r = backup(maintenance::Overwrite::Replace);
    }
    showResult(r, true);
}

void TFormDbOperation::ActRes()
{
    if (!rights().has(Right::Import) || !rights().has(Right::Delete))
        return;
    // The restore is refused while another function window is open; nothing is logged then.
    if (otherWindowsOpen()) {
        ShowInfo(t("CloseOtherWindows"), this);
        return;
    }
    const maintenance::Site s = site();
    const QString file = m_prompts.restoreFile(this, s.backupFolder(), s.isSqlite());
    // A cancelled dialog returns before the shared connection is touched.
    if (file.isEmpty())
        return;
    // The restore needs the database to itself: the shared connection is
    // closed for its length and opened again afterwards (an older backup is
    // upgraded then).
    factory().setConnection(nullptr);
    Result r = runWork(
        t("DbRestore"), [s, file](const maintenance::Progress& p) { return maintenance::restoreDatabase(s, file, p); });
    // connection() is called for its effect of opening the shared connection again; a DbError
    // there is appended to the result's detail on a new line, so the restore's own outcome is
    // still shown.
    try {
        factory().connection();
    } catch (const data::DbError& e) {
        r.detail += (r.detail.isEmpty() ? QString() : QStringLiteral("\n")) + QString::fromStdString(e.what());
    }
    showResult(r, true);
}

void TFormDbOperation::ActCom()
{
    if (!rights().has(Right::Save))
        return;
    // Compaction gets only the Site; no connection is opened here.
    const maintenance::Site s = site();
    const Result r
        = runWork(t("DbCompress"), [s](const maintenance::Progress& p) { return maintenance::compactDatabase(s, p); });
    showResult(r, true);
}

void TFormDbOperation::ActDel()
{
    if (!rights().has(Right::Delete))
        return;
    if (!AskYesNo(t("IsDeleteHistory"), QStringLiteral("YES"), this))
        return;
    const maintenance::Site s = site();
    // Index 1 purges daily results; index 0, or any other, the punches.
    const auto what
        = m_table->currentIndex() == 1 ? maintenance::PurgeData::DailyResults : maintenance::PurgeData::Punches;
    // The dates are read before the job starts and the work captures copies of them.
    const QDate from = m_rq1->date();
    const QDate to = m_rq2->date();
    const Result r = runWork(t("Del"), [s, what, from, to](const maintenance::Progress& p) {
        try {
            auto db = data::openDatabase(s.target);
            return maintenance::purgeHistory(s, *db, what, from, to, p);
        } catch (const data::DbError& e) {
            Result f;
            f.message = joined("Del", "Failure");
            f.detail = QString::fromStdString(e.what());
            return f;
        }
    });
    // As with initialisation, a success shows only in the status bar.
    showResult(r, false);
}

void TFormDbOperation::DefaultSetting()
{
    if (!rights().has(Right::Modify))
        return;
    const maintenance::Site s = site();
    // The configuration is copied into the work so the version written by the upgrade can be
    // stored through saveSysUpdatedVer.
    const settings::AppConfig config = factory().config();
    // This work ignores the Progress, so the progress window shows no steps for it.
    const Result r = runWork(t("DefaultSetting"), [s, config](const maintenance::Progress&) {
        try {
            auto db = data::openDatabase(s.target);
            data::UpgradeOptions options;
            options.versionWritten
                = [config](const std::string& v) { config.saveSysUpdatedVer(QString::fromStdString(v)); };
            return maintenance::restoreFactoryRules(*db, options);
        } catch (const data::DbError& e) {
            Result f;
            f.message = joined("DefaultSetting", "Failure");
            f.detail = QString::fromStdString(e.what());
            return f;
        }
    });
    showResult(r, true);
}

} // namespace horalog::ui

/*
 * Reads, writes and validates report layout templates kept as JSON, and decides which template a
 * report prints with. parseTemplate starts from a default ReportTemplate and overwrites only the
 * keys present, keeping the first problem in a Reader so the message names its JSON path.
 * serializeTemplate writes the same form back. The file functions wrap these with a size limit and
 * whole-file replacement. loadReportTemplate ties them to the home folder: a missing file is
 * created from the Qt resource copy, and a broken one falls back to that copy with a warning.
 */
#include "reports/reporttemplate.h"

#include "settings/homefolder.h"
#include "texts/language.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace horalog::reports {

namespace {

// The format marker: a template must hold this key with the number 1, and serializeTemplate always
// writes it.
const QString kFormatKey = QStringLiteral("horalogReportTemplate");

// What went wrong where, for the message of a broken template.
struct Reader {
    QString error;

    // Only the first failure is kept; later calls still return false but leave the message alone,
    // so a bad "page.size" followed by a bad "font.size" reports only "page.size: ...". Returning
    // false lets callers write return fail(...).
    bool fail(const QString& where, const QString& what)
    {
        if (error.isEmpty())
            error = where + QStringLiteral(": ") + what;
        return false;
    }

    bool text(const QJsonObject& o, const char* key, QString& out, const QString& where)
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined())
            return true;
        if (!v.isString())
            return fail(where + QLatin1Char('.') + QLatin1String(key), QStringLiteral("a text is expected"));
        out = v.toString();
        return true;
    }
    bool flag(const QJsonObject& o, const char* key, bool& out, const QString& where)
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined())
            return true;
        if (!v.isBool())
            return fail(where + QLatin1Char('.') + QLatin1String(key), QStringLiteral("true or false is expected"));
        out = v.toBool();
        return true;
    }
    // Both bounds are inclusive, and a quoted "10" fails with the same range message; with lo 0
    // and hi 80 the message reads "a number from 0 to 80 is expected".
    bool number(const QJsonObject& o, const char* key, double& out, double lo, double hi, const QString& where)
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined())
            return true;
        if (!v.isDouble() || v.toDouble() < lo || v.toDouble() > hi)
            return fail(where + QLatin1Char('.') + QLatin1String(key),
                QStringLiteral("a number from %1 to %2 is expected").arg(lo).arg(hi));
        out = v.toDouble();
        return true;
    }
    // Seeding d with out keeps the current value when the key is absent. The range is tested
    // first, so a width of 12.5 passes number() but fails here as not whole, while 2500 fails on
    // the range.
    bool integer(const QJsonObject& o, const char* key, int& out, int lo, int hi, const QString& where)
    {
        double d = out;
        if (!number(o, key, d, lo, hi, where))
            return false;
        if (d != static_cast<int>(d))
            return fail(where + QLatin1Char('.') + QLatin1String(key), QStringLiteral("a whole number is expected"));
        out = static_cast<int>(d);
        return true;
    }
};

// Accepts 1 to 32 characters, each an ASCII letter, ASCII digit or underscore: "DEP_NAM1" passes,
// while "DEP-NAM" or a name with an accented letter fails.
bool isFieldName(const QString& f)
{
    if (f.isEmpty() || f.size() > 32)
        return false;
    for (QChar c : f)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('_'))
            return false;
    return true;
}

} // namespace

// The same list validates page.size and names the choices in its error message; matching is
// case-sensitive, so "a4" is rejected.
QStringList templatePageSizes()
{
    return {QStringLiteral("A3"), QStringLiteral("A4"), QStringLiteral("A5"), QStringLiteral("B5"),
        QStringLiteral("Letter"), QStringLiteral("Legal")};
}

std::optional<ReportTemplate> parseTemplate(const QByteArray& text, QString* error)
{
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &pe);
    auto failed = [&](const QString& message) {
        if (error)
            *error = message;
        return std::nullopt;
    };
    if (pe.error != QJsonParseError::NoError) {
        const int line = static_cast<int>(text.left(pe.offset).count('\n')) + 1;
        return failed(QStringLiteral("line %1: %2").arg(line).arg(pe.errorString()));
    }
    if (!doc.isObject())
        return failed(QStringLiteral("a template is a JSON object"));
    const QJsonObject o = doc.object();
    // The value must be the number 1; a string "1" or a missing key is rejected before any other
    // key is read.
    if (!o.value(kFormatKey).isDouble() || o.value(kFormatKey).toDouble() != 1)
        return failed(QStringLiteral("not a report template (\"%1\": 1 is missing)").arg(kFormatKey));

    ReportTemplate t;
    Reader r;
    const QString top = QStringLiteral("template");
    // A wrong type for page, font or columns returns at once, while errors inside them go through
    // the Reader and parsing goes on.
    if (o.contains(QLatin1String("page"))) {
        if (!o.value(QLatin1String("page")).isObject())
            return failed(QStringLiteral("page: an object is expected"));
        const QJsonObject p = o.value(QLatin1String("page")).toObject();
        const QString where = QStringLiteral("page");
        r.text(p, "size", t.pageSize, where);
        // Checked only while no earlier error exists, so a non-text size reports its type error
        // instead; an absent size keeps the default "A4", which is in the list.
        if (r.error.isEmpty() && !templatePageSizes().contains(t.pageSize))
            r.fail(QStringLiteral("page.size"),
                QStringLiteral("\"%1\" is not one of %2").arg(t.pageSize, templatePageSizes().join(QLatin1Char(' '))));
        // Seeded from the current flag so an absent key keeps it; the text is mapped back to the
        // flag and any other word fails.
        QString orientation = t.landscape ? QStringLiteral("landscape") : QStringLiteral("portrait");
        r.text(p, "orientation", orientation, where);
        if (orientation == QLatin1String("landscape"))
            t.landscape = true;
        else if (orientation == QLatin1String("portrait"))
            t.landscape = false;
        else
            r.fail(QStringLiteral("page.orientation"), QStringLiteral("\"portrait\" or \"landscape\" is expected"));
        if (p.contains(QLatin1String("margins"))) {
            if (!p.value(QLatin1String("margins")).isObject()) {
                r.fail(QStringLiteral("page.margins"), QStringLiteral("an object is expected"));
            } else {
                const QJsonObject m = p.value(QLatin1String("margins")).toObject();
                // Each side keeps its default unless given, so {"left": 5} changes only the left
                // margin; every given side must lie in 0..80.
                double left = t.margins.left(), topM = t.margins.top(), right = t.margins.right(),
                       bottom = t.margins.bottom();
                const QString mw = QStringLiteral("page.margins");
                r.number(m, "left", left, 0, 80, mw);
                r.number(m, "top", topM, 0, 80, mw);
                r.number(m, "right", right, 0, 80, mw);
                r.number(m, "bottom", bottom, 0, 80, mw);
                t.margins = QMarginsF(left, topM, right, bottom);
            }
        }
    }
    if (o.contains(QLatin1String("font"))) {
        if (!o.value(QLatin1String("font")).isObject())
            return failed(QStringLiteral("font: an object is expected"));
        const QJsonObject f = o.value(QLatin1String("font")).toObject();
        r.text(f, "family", t.fontFamily, QStringLiteral("font"));
        // The font size must lie from 4 to 48 points, both inclusive.
        r.number(f, "size", t.fontSize, 4, 48, QStringLiteral("font"));
    }
    // Top-level text errors carry the "template." prefix, e.g. "template.title: a text is
    // expected".
    r.text(o, "title", t.title, top);
    r.text(o, "subtitle", t.subtitle, top);
    r.text(o, "pageHeader", t.pageHeader, top);
    r.text(o, "pageFooter", t.pageFooter, top);
    if (o.contains(QLatin1String("group"))) {
        const QJsonValue gv = o.value(QLatin1String("group"));
        // An explicit null switches grouping off, while an absent "group" keeps the default;
        // header and sums are read only from an object.
        if (gv.isNull()) {
            t.groupBy.clear();
        } else if (!gv.isObject()) {
            r.fail(QStringLiteral("group"), QStringLiteral("an object or null is expected"));
        } else {
            const QJsonObject g = gv.toObject();
            r.text(g, "field", t.groupBy, QStringLiteral("group"));
            // An empty field is allowed and means no groups; a non-empty one must pass
            // isFieldName.
            if (r.error.isEmpty() && !t.groupBy.isEmpty() && !isFieldName(t.groupBy))
                r.fail(QStringLiteral("group.field"), QStringLiteral("\"%1\" is not a field name").arg(t.groupBy));
            r.text(g, "header", t.groupHeader, QStringLiteral("group"));
            r.flag(g, "sums", t.groupSums, QStringLiteral("group"));
        }
    }
    r.flag(o, "totalSums", t.totalSums, top);
    if (o.contains(QLatin1String("columns"))) {
        if (!o.value(QLatin1String("columns")).isArray())
            return failed(QStringLiteral("columns: a list is expected"));
        const QJsonArray cols = o.value(QLatin1String("columns")).toArray();
        // Columns are read in order and the loop stops at the first error, so only that column's
        // path, e.g. "columns[2].width", is reported.
        for (qsizetype i = 0; i < cols.size() && r.error.isEmpty(); ++i) {
            const QString where = QStringLiteral("columns[%1]").arg(i);
            if (!cols.at(i).isObject()) {
                r.fail(where, QStringLiteral("an object is expected"));
                break;
            }
            const QJsonObject c = cols.at(i).toObject();
            TemplateColumn tc;
            r.text(c, "field", tc.field, where);
            // A column without "field" keeps an empty field and fails here, so every column must
            // name one.
            if (r.error.isEmpty() && !isFieldName(tc.field))
                r.fail(where + QStringLiteral(".field"), QStringLiteral("a field name is expected"));
            r.text(c, "caption", tc.caption, where);
            r.integer(c, "width", tc.width, 0, 2000, where);
            r.text(c, "align", tc.align, where);
            if (r.error.isEmpty() && !tc.align.isEmpty()
                && !QStringList{QStringLiteral("left"), QStringLiteral("center"), QStringLiteral("right")}.contains(
                    tc.align))
                r.fail(
                    where + QStringLiteral(".align"), QStringLiteral("\"left\", \"center\" or \"right\" is expected"));
            // -1 is the lowest value a file may give; kReportDecimals (-2) remains only when the
            // key is left out.
            r.integer(c, "decimals", tc.decimals, -1, 6, where);
            // The optional is set only when the key exists, so an absent key leaves the choice to
            // the report; a non-bool value fails through flag, and the parse returns that error.
            if (c.contains(QLatin1String("sum"))) {
                bool s = false;
                r.flag(c, "sum", s, where);
                tc.sum = s;
            }
            t.columns.push_back(tc);
        }
    }
    // Every Reader error surfaces here, after all sections have been tried.
    if (!r.error.isEmpty())
        return failed(r.error);
    return t;
}

// Page, font, the texts, group and columns are always written, and group becomes null when groupBy
// is empty, which drops groupHeader and groupSums. Each column writes its field and only the
// members that differ from their defaults; parseTemplate restores those defaults when the keys are
// absent.
QByteArray serializeTemplate(const ReportTemplate& t)
{
    QJsonObject o;
    o.insert(kFormatKey, 1);
    o.insert(QStringLiteral("page"),
        QJsonObject{{QStringLiteral("size"), t.pageSize},
            {QStringLiteral("orientation"), t.landscape ? QStringLiteral("landscape") : QStringLiteral("portrait")},
            {QStringLiteral("margins"),
                QJsonObject{{QStringLiteral("left"), t.margins.left()}, {QStringLiteral("top"), t.margins.top()},
                    {QStringLiteral("right"), t.margins.right()}, {QStringLiteral("bottom"), t.margins.bottom()}}}});
    o.insert(QStringLiteral("font"),
        QJsonObject{{QStringLiteral("family"), t.fontFamily}, {QStringLiteral("size"), t.fontSize}});
    o.insert(QStringLiteral("title"), t.title);
    o.insert(QStringLiteral("subtitle"), t.subtitle);
    o.insert(QStringLiteral("pageHeader"), t.pageHeader);
    o.insert(QStringLiteral("pageFooter"), t.pageFooter);
    if (t.groupBy.isEmpty())
        o.insert(QStringLiteral("group"), QJsonValue::Null);
    else
        o.insert(QStringLiteral("group"),
            QJsonObject{{QStringLiteral("field"), t.groupBy}, {QStringLiteral("header"), t.groupHeader},
                {QStringLiteral("sums"), t.groupSums}});
    o.insert(QStringLiteral("totalSums"), t.totalSums);
    QJsonArray cols;
    for (const TemplateColumn& c : t.columns) {
        QJsonObject co{{QStringLiteral("field"), c.field}};
        if (!c.caption.isEmpty())
            co.insert(QStringLiteral("caption"), c.caption);
        if (c.width > 0)
            co.insert(QStringLiteral("width"), c.width);
        if (!c.align.isEmpty())
            co.insert(QStringLiteral("align"), c.align);
        if (c.decimals != TemplateColumn::kReportDecimals)
            co.insert(QStringLiteral("decimals"), c.decimals);
        if (c.sum)
            co.insert(QStringLiteral("sum"), *c.sum);
        cols.append(co);
    }
    o.insert(QStringLiteral("columns"), cols);
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

bool loadTemplateFile(const QString& path, ReportTemplate& out, QString* error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = path + QStringLiteral(": ") + f.errorString();
        return false;
    }
    // A template is a few kilobytes; anything far larger is not one.
    const QByteArray text = f.read(4 * 1024 * 1024 + 1);
    // At most one byte past the 4 MiB limit is read, so a file of exactly 4194304 bytes is
    // accepted and a longer one is rejected without reading the rest.
    if (text.size() > 4 * 1024 * 1024) {
        if (error)
            *error = path + QStringLiteral(": the file is too large for a report template");
        return false;
    }
    QString why;
    auto t = parseTemplate(text, &why);
    if (!t) {
        if (error)
            *error = path + QStringLiteral(": ") + why;
        return false;
    }
    // out changes only on success, so a failed load leaves the caller's template as it was.
    out = *t;
    return true;
}

bool saveTemplateFile(const ReportTemplate& t, const QString& path, QString* error)
{
    // The folder is created first so QSaveFile can place its temporary file beside the target; if
    // that fails, the open below fails and errorString reports it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile f(path);
    // Any failing step skips commit, so QSaveFile discards its temporary file and the existing
    // template stays.
    if (!f.open(QIODevice::WriteOnly) || f.write(serializeTemplate(t)) < 0 || !f.commit()) {
        if (error)
            *error = path + QStringLiteral(": ") + f.errorString();
        return false;
    }
    return true;
}

// Covers the four kinds; the final return gives an empty name for any other value.
QString templateBaseName(ReportKind kind)
{
    switch (kind) {
    case ReportKind::Raw:
        return QStringLiteral("SwipeReport");
    case ReportKind::Daily:
        return QStringLiteral("DailyReport");
    case ReportKind::Monthly:
        return QStringLiteral("MonthReport");
    case ReportKind::Card:
        return QStringLiteral("MonthCard");
    }
    return {};
}

QString templatePath(const QString& appFolder, ReportKind kind)
{
    return settings::normaliseAppFolder(appFolder) + QStringLiteral("ReportFile/") + templateBaseName(kind)
        + QStringLiteral(".json");
}

QByteArray deliveredTemplateText(ReportKind kind)
{
    // Read from the Qt resource built into the library; an unreadable resource gives an empty
    // text, which parseTemplate rejects.
    QFile f(QStringLiteral(":/horalog/ReportFile/") + templateBaseName(kind) + QStringLiteral(".json"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

ReportTemplate deliveredTemplate(ReportKind kind)
{
    // The delivered files are checked by the tests; should one ever fail to
    // parse, the built-in defaults still print every column.
    auto t = parseTemplate(deliveredTemplateText(kind), nullptr);
    return t ? *t : ReportTemplate{};
}

namespace {

// Writes the delivered template where the home folder lacks one.
void writeDelivered(const QString& path, ReportKind kind)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile f(path);
    // Failures are ignored: the caller uses the delivered template from memory either way.
    if (f.open(QIODevice::WriteOnly) && f.write(deliveredTemplateText(kind)) >= 0)
        f.commit();
}

} // namespace

TemplateLoad loadReportTemplate(const QString& appFolder, ReportKind kind)
{
    TemplateLoad load;
    load.path = templatePath(appFolder, kind);
    // The delivered template comes from the resource, not from the file just written, so a failed
    // write still yields a usable template and no warning.
    if (!QFileInfo::exists(load.path)) {
        writeDelivered(load.path, kind);
        load.tpl = deliveredTemplate(kind);
        return load;
    }
    QString error;
    // A broken home file is not overwritten, so the user's edits stay for repair; the warning
    // joins the translated prefix with the path-qualified parse error.
    if (!loadTemplateFile(load.path, load.tpl, &error)) {
        load.tpl = deliveredTemplate(kind);
        load.warning = texts::gloRs(QStringLiteral("TemplateBroken")) + QStringLiteral(": ") + error;
    }
    return load;
}

void writeMissingTemplates(const QString& appFolder)
{
    // Only missing files are written; existing templates, broken or not, are left as they are.
    for (ReportKind k : {ReportKind::Raw, ReportKind::Daily, ReportKind::Monthly, ReportKind::Card})
        if (!QFileInfo::exists(templatePath(appFolder, k)))
            writeDelivered(templatePath(appFolder, k), k);
}

} // namespace horalog::reports

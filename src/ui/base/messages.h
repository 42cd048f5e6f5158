#pragma once
// The message helpers of every window: ShowInfo (information box captioned
// with the application title) and AskYesNo (Yes/No question).
//
// Tests and the screenshot script can install an interceptor that answers
// instead of showing a box; the interceptor sees every message, so a test
// can check what the operator would have read.

#include <QString>

#include <functional>

class QWidget;

namespace horalog::ui {

// The application title: the language text of the main window ("考勤管理系统").
QString applicationTitle();

void ShowInfo(const QString& text, QWidget* parent = nullptr);

// Yes/No box; the default button is Yes when the upper-cased word occurs in
// "YES|TRUE", else No. True for Yes.
bool AskYesNo(const QString& text, const QString& defaultWord = QStringLiteral("YES"), QWidget* parent = nullptr);

// Whether a default word makes Yes the default button.
bool defaultIsYes(const QString& defaultWord);

enum class MessageKind { Info, Question };
// Returns the answer of a question (true = Yes); ignored for Info.
using MessageInterceptor = std::function<bool(MessageKind kind, const QString& text)>;
// Installs an interceptor (empty: show real boxes again).
void setMessageInterceptor(MessageInterceptor interceptor);

} // namespace horalog::ui

/*
 * Builds a status bar from a list of pixel widths, one label panel per width, kept in m_panels so
 * panel texts are set and read by 0-based index. Other widgets go into the permanent area after
 * the panels.
 */
#include "ui/base/statusbarex.h"

#include <QLabel>

namespace horalog::ui {

TStatusBarEx::TStatusBarEx(const QList<int>& widths, QWidget* parent)
    : QStatusBar(parent)
{
    setObjectName(QStringLiteral("StatusBar1"));
    setSizeGripEnabled(false);
    for (int i = 0; i < widths.size(); ++i) {
        auto* l = new QLabel(this);
        l->setObjectName(QStringLiteral("Panel%1").arg(i));
        l->setMinimumWidth(widths.at(i));
        l->setContentsMargins(6, 0, 6, 0);
        addWidget(l, i + 1 == widths.size() ? 1 : 0);
        m_panels << l;
    }
}

void TStatusBarEx::setPanelText(int index, const QString& text)
{
    if (index >= 0 && index < m_panels.size())
        m_panels.at(index)->setText(text);
}

QString TStatusBarEx::panelText(int index) const
{
    return index >= 0 && index < m_panels.size() ? m_panels.at(index)->text() : QString();
}

void TStatusBarEx::addChild(QWidget* w, int stretch)
{
    // Permanent widgets stay at the right end and are not covered by temporary status messages.
    addPermanentWidget(w, stretch);
}

} // namespace horalog::ui

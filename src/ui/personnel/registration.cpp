/*
 * Registers the personnel windows with WindowRegistry under their class names, each with a number;
 * the employee window, the import window and the batch change window share 11.
 */
#include "ui/personnel/registration.h"

#include "ui/base/windowregistry.h"
#include "ui/personnel/batchmodifywindow.h"
#include "ui/personnel/codelistwindow.h"
#include "ui/personnel/departmentwindow.h"
#include "ui/personnel/employeewindow.h"
#include "ui/personnel/importwindow.h"

namespace horalog::ui {

void registerPersonnelWindows()
{
    WindowRegistry::registerWindow<TFormDept>(QStringLiteral("TFormDept"), 9);
    WindowRegistry::registerWindow<TFormEmployee>(QStringLiteral("TFormEmployee"), 11);
    WindowRegistry::registerWindow<TFormOpenExcel>(QStringLiteral("TFormOpenExcel"), 11);
    WindowRegistry::registerWindow<TFormTable>(QStringLiteral("TFormTable"), 10);
    WindowRegistry::registerWindow<TFEmplBatchModify>(QStringLiteral("TFEmplBatchModify"), 11);
}

} // namespace horalog::ui

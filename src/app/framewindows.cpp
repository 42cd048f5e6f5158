/*
 * Registers the six frame windows with ui::WindowRegistry under their class names, each with a
 * number. TFSysConfig's 24, TFormSecurity's 22, TFormPasUpdate's 8 and TFormSjfx's 17 equal the
 * rightsTree() groups keyed GloRs_SysConfig, GloRs_PrevilegeManage, GloRs_PasswordModify and
 * GloRs_DataAnalyse.
 */
#include "app/framewindows.h"

#include "app/tformpasupdate.h"
#include "app/tformsecurity.h"
#include "app/tformsjfx.h"
#include "app/tformupdate.h"
#include "app/tfsysconfig.h"
#include "ui/base/windowregistry.h"
#include "ui/tfoperlog.h"

namespace horalog::app {

void registerFrameWindows()
{
    using ui::WindowRegistry;
    WindowRegistry::registerWindow<TFSysConfig>(QStringLiteral("TFSysConfig"), 24);
    WindowRegistry::registerWindow<TFormSecurity>(QStringLiteral("TFormSecurity"), 22);
    WindowRegistry::registerWindow<TFormPasUpdate>(QStringLiteral("TFormPasUpdate"), 8);
    WindowRegistry::registerWindow<TFormUpdate>(QStringLiteral("TFormUpdate"), 7);
    WindowRegistry::registerWindow<TFormSjfx>(QStringLiteral("TFormSjfx"), 17);
    WindowRegistry::registerWindow<ui::TFOperLog>(QStringLiteral("TFOperLog"), 0);
}

} // namespace horalog::app

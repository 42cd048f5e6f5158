/*
 * Supplies the one MacHelper shared by the whole process, created on first use.
 */
#include "machelper.h"

#include "macoperbase.h"

namespace horalog::devices {

MacHelper& MacHelper::instance()
{
    static MacHelper helper;
    return helper;
}

} // namespace horalog::devices

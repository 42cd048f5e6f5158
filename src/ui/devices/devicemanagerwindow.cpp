#include "ui/devices/devicemanagerwindow.h"

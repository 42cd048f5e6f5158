#include "ui/reports/monthlyreportwindow.h"

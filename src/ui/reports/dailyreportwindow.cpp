#include "ui/reports/dailyreportwindow.h"

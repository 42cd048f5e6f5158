#include "ui/reports/dailycorrectionwindow.h"

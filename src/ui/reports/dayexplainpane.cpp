#include "ui/reports/dayexplainpane.h"

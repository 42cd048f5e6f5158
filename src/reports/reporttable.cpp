#include "reports/reporttable.h"

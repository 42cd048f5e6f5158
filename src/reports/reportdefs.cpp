#include "reports/reportdefs.h"

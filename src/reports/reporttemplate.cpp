#include "reports/reporttemplate.h"

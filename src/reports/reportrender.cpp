#include "reports/reportrender.h"

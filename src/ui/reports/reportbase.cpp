#include "ui/reports/reportbase.h"

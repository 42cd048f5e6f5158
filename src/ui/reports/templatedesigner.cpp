#include "ui/reports/templatedesigner.h"

#include "ui/devices/enrolmentreview.h"

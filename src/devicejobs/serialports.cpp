#include "devicejobs/serialports.h"

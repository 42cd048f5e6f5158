#include "personnel/deviceusers.h"

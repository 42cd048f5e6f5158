#include "jobs/monthcard.h"

#include "ui/reports/rawdatawindow.h"

#include "SimDlg.h"

#include "ChooseDevExtendDialog.h"

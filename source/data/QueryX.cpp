#include "data/QueryX.h"

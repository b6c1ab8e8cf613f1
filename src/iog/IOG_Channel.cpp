#include "iog/IOG_Channel.h"

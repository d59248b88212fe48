#pragma once

#include "stage.h"
#include "utilities/text.h"
#include "../service.h"

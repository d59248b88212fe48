#pragma once

#include "utilities/text.h"

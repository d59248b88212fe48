#pragma once

#include "screens/connect/screen.h"

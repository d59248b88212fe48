#pragma once

#include "vpn/service.h"

#pragma once

#include "accounts.h"
#include "server_clock.h"
#include "store.h"

namespace controlplane {

// Fills an empty database with the demo data set (demo/demo_data.json, built in).
bool loadDemoData(Store& store, Accounts& accounts, const ServerClock& clock, QString& error);

} // namespace controlplane

#pragma once

// Registers this machine's implementations of the platform kinds the window needs before its
// first frame (the preferences hold its frame); none of them talks to a bus.
void registerLocalPlatformPlugins();

// Registers the kinds that reach D-Bus as they are made (reachability asks NetworkManager, the
// notifications and the elevation authority connect to their buses). The host registers them
// after the first frame and before start-up runs, their first user.
void registerBusPlatformPlugins();

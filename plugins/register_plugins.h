#pragma once

// Registers this machine's implementation of every platform kind the App uses.
void registerPlatformPlugins();

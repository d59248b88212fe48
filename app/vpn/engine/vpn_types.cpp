/*
 * Turns connection stages into text and sorts them into the groups that the service and the window
 * decide by. Each function depends on its argument alone. The groups overlap: connecting is both
 * in progress and active, while connected is active but not in progress.
 */
#include "vpn/engine/vpn_types.h"

using namespace Qt::StringLiterals;

QString toString(VPNStage stage)
{
    switch (stage) {
    case VPNStage::prepare:
        return u"prepare"_s;
    case VPNStage::authorizing:
        return u"authorizing"_s;
    case VPNStage::connecting:
        return u"connecting"_s;
    case VPNStage::authenticating:
        return u"authenticating"_s;
    case VPNStage::connected:
        return u"connected"_s;
    case VPNStage::reconnecting:
        return u"reconnecting"_s;
    case VPNStage::disconnecting:
        return u"disconnecting"_s;
    case VPNStage::disconnected:
        return u"disconnected"_s;
    case VPNStage::denied:
        return u"denied"_s;
    case VPNStage::error:
        return u"error"_s;
    case VPNStage::unknown:
        return u"unknown"_s;
    }
    // Reached just for a value outside the enumerators. The switch has no default, so a compiler
    // can warn when a new stage lacks its text.
    return u"unknown"_s;
}

bool isConnecting(std::optional<VPNStage> stage)
{
    if (!stage)
        return false;
    switch (*stage) {
    case VPNStage::authorizing:
    case VPNStage::connecting:
    case VPNStage::authenticating:
    case VPNStage::disconnecting:
        return true;
    default:
        return false;
    }
}

bool isNotInProgress(std::optional<VPNStage> stage)
{
    return !isConnecting(stage);
}

bool wasActive(VPNStage stage)
{
    // Disconnecting is left out, so a requested stop that goes from disconnecting to disconnected
    // does not count as a failure.
    switch (stage) {
    case VPNStage::connected:
    case VPNStage::reconnecting:
    case VPNStage::connecting:
    case VPNStage::authorizing:
    case VPNStage::authenticating:
    case VPNStage::prepare:
        return true;
    default:
        return false;
    }
}

bool isDropStage(VPNStage stage)
{
    return stage == VPNStage::disconnected || stage == VPNStage::error;
}

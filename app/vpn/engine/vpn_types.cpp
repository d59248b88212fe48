#include "vpn/engine/vpn_types.h"

QString toString(VPNStage stage)
{
    switch (stage) {
    case VPNStage::prepare:
        return QStringLiteral("prepare");
    case VPNStage::authorizing:
        return QStringLiteral("authorizing");
    case VPNStage::connecting:
        return QStringLiteral("connecting");
    case VPNStage::authenticating:
        return QStringLiteral("authenticating");
    case VPNStage::connected:
        return QStringLiteral("connected");
    case VPNStage::reconnecting:
        return QStringLiteral("reconnecting");
    case VPNStage::disconnecting:
        return QStringLiteral("disconnecting");
    case VPNStage::disconnected:
        return QStringLiteral("disconnected");
    case VPNStage::denied:
        return QStringLiteral("denied");
    case VPNStage::error:
        return QStringLiteral("error");
    case VPNStage::unknown:
        return QStringLiteral("unknown");
    }
    return QStringLiteral("unknown");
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

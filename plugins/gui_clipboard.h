/*
 * Declares the Clipboard that writes to the desktop's clipboard.
 */
#pragma once

#include "platform/clipboard.h"

class GuiClipboard final : public Clipboard {
public:
    void setText(const QString& text) override;
};

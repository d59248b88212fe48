/*
 * Sets the clipboard's text through QGuiApplication, which must already exist.
 */
#include "gui_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

void GuiClipboard::setText(const QString& text)
{
    QGuiApplication::clipboard()->setText(text);
}

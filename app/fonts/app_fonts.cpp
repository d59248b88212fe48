#include "app_fonts.h"

#include "utilities/diagnostics.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>

void installBundledFonts()
{
    for (const QString& face :
         {QStringLiteral(":/fonts/TolvarinSansCJK-Regular.otf"), QStringLiteral(":/fonts/TolvarinSansCJK-Bold.otf")}) {
        if (QFontDatabase::addApplicationFont(face) < 0)
            logLine(QStringLiteral("fonts"), QStringLiteral("could not load ") + face);
    }
    // The family the system resolves the default to ("Sans Serif" names none), so that it, not
    // the next in the list, stays first for the text it covers.
    QFont font = QGuiApplication::font();
    font.setFamilies({QFontInfo(font).family(), bundledCjkFamily});
    QGuiApplication::setFont(font);
}

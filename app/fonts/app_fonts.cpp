#include "app_fonts.h"

#include "utilities/diagnostics.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>

using namespace Qt::StringLiterals;

void installBundledFonts()
{
    for (const QString& face : {u":/fonts/TolvarinSansCJK-Regular.otf"_s, u":/fonts/TolvarinSansCJK-Bold.otf"_s}) {
        if (QFontDatabase::addApplicationFont(face) < 0)
            logLine(u"fonts"_s, u"could not load "_s + face);
    }
    // The family the system resolves the default to ("Sans Serif" names none), so that it, not
    // the next in the list, stays first for the text it covers.
    QFont font = QGuiApplication::font();
    font.setFamilies({QFontInfo(font).family(), bundledCjkFamily});
    QGuiApplication::setFont(font);
}

/*
 * Installs Qt's own Chinese translations for the texts of controls and dialogs, and takes them out
 * again when the language changes or the object ends. apply() starts by removing what it installed
 * earlier, then loads one filtered translator per catalogue. m_installed owns these translators
 * for as long as the application uses them.
 */
#include "screens/foundation/toolkit_translations.h"

#include "utilities/diagnostics.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>

using namespace Qt::StringLiterals;

namespace {

// Qt's catalogues also translate network, file and QML engine errors, which reach the log and the
// services' messages; only the texts of controls and dialogs follow the display language.
class ControlTexts : public QTranslator {
public:
    QString translate(const char* context, const char* sourceText, const char* disambiguation, int n) const override
    {
        static const QByteArrayList controls{"QPlatformTheme",   "QGnomeTheme",         "QShortcut",
                                             "QKeySequence",     "QWidgetTextControl",  "QLineEdit",
                                             "QDialogButtonBox", "QQuickPlatformDialog"};
        // An empty result makes Qt ask the next translator and at last fall back to the source
        // text, so contexts outside the list stay in English.
        if (!controls.contains(QByteArray(context)))
            return {};
        return QTranslator::translate(context, sourceText, disambiguation, n);
    }
};

} // namespace

ToolkitTranslations::~ToolkitTranslations()
{
    removeAll();
}

bool ToolkitTranslations::apply(const QString& language)
{
    removeAll();
    if (language != u"zh"_s)
        return true;
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    const QLocale chinese(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
    bool complete = true;
    for (const QString& catalogue : {u"qtbase"_s, u"qtdeclarative"_s}) {
        auto translator = std::make_unique<ControlTexts>();
        // One missing catalogue does not stop the other: it is logged, the loop goes on, and the
        // result is false.
        if (!translator->load(chinese, catalogue, u"_"_s, folder)) {
            logLine(u"MyApp"_s, u"no Chinese catalogue "_s + catalogue + u" in "_s + folder);
            complete = false;
            continue;
        }
        // The application does not take ownership of a translator, so the pointer must be kept in
        // m_installed.
        QCoreApplication::installTranslator(translator.get());
        m_installed.push_back(std::move(translator));
    }
    return complete;
}

void ToolkitTranslations::removeAll()
{
    for (const auto& translator : m_installed)
        QCoreApplication::removeTranslator(translator.get());
    m_installed.clear();
}

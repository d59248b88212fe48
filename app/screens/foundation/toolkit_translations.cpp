#include "screens/foundation/toolkit_translations.h"

#include "utilities/diagnostics.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>

using namespace Qt::StringLiterals;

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
        auto translator = std::make_unique<QTranslator>();
        if (!translator->load(chinese, catalogue, u"_"_s, folder)) {
            logLine(u"MyApp"_s, u"no Chinese catalogue "_s + catalogue + u" in "_s + folder);
            complete = false;
            continue;
        }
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

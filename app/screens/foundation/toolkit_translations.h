#pragma once

#include <QString>
#include <QTranslator>
#include <memory>
#include <vector>

// The toolkit's own texts (dialog buttons, standard actions) in the display language, from
// Qt's translation catalogues. English needs none: those texts are written in English.
class ToolkitTranslations {
public:
    ToolkitTranslations() = default;
    ToolkitTranslations(const ToolkitTranslations&) = delete;
    ToolkitTranslations& operator=(const ToolkitTranslations&) = delete;
    ~ToolkitTranslations();

    // Installs the catalogues of `language` ("en" or "zh") instead of the ones installed before.
    // False when a catalogue could not be found; the toolkit then stays in English.
    bool apply(const QString& language);

private:
    void removeAll();

    std::vector<std::unique_ptr<QTranslator>> m_installed;
};

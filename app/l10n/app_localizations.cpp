/*
 * Loads the application's texts from a JSON resource and answers lookups by language and key.
 * Language names pass through canonicalLanguage() on the way in, so that "zh_CN" and "zh" reach
 * the same entry of the table. The fixed texts end in textIn(), and the parameterised ones take
 * their pattern from it before putting the values in. The one shared instance draws on a table
 * that is read once, on first use.
 */
#include "app_localizations.h"

#include "l10n/country_keys.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlEngine>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {
const QString english = u"en"_s;
const QString chinese = u"zh"_s;

// A file that cannot be opened and JSON that does not parse both give an empty table, with which
// textIn() returns the keys themselves. Language keys are stored as written, so the JSON must use
// canonical codes such as "zh": textIn() looks up nothing else for a known language.
TextTable loadTable(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    TextTable table;
    const QJsonObject languages = QJsonDocument::fromJson(file.readAll()).object();
    for (auto language = languages.begin(); language != languages.end(); ++language) {
        const QJsonObject texts = language.value().toObject();
        QHash<QString, QString>& target = table[language.key()];
        // A value that is not a string becomes an empty text, and textIn() takes it as found
        // rather than falling back.
        for (auto entry = texts.begin(); entry != texts.end(); ++entry)
            target.insert(entry.key(), entry.value().toString());
    }
    return table;
}

QString canonicalLanguage(const QString& language)
{
    // QLocale turns a name it does not know into the C locale, for which languageCodeFor() gives
    // an empty code.
    const QString code = AppLocalizations::languageCodeFor(QLocale(language));
    // A code QLocale does not know is kept, so that it falls back to English like any other.
    return code.isEmpty() ? language : code;
}
} // namespace

AppLocalizations::AppLocalizations(const QString& language, QObject* parent)
    : AppLocalizations(builtInTable(), language, parent)
{
}

AppLocalizations::AppLocalizations(TextTable table, const QString& language, QObject* parent)
    : QObject(parent)
    , m_table(std::move(table))
    , m_language(canonicalLanguage(language))
{
}

AppLocalizations* AppLocalizations::instance()
{
    // Built on the first call, which also loads the built-in table.
    static AppLocalizations texts(chinese);
    return &texts;
}

AppLocalizations* AppLocalizations::create(QQmlEngine* qmlEngine, QJSEngine* jsEngine)
{
    Q_UNUSED(qmlEngine)
    Q_UNUSED(jsEngine)
    AppLocalizations* texts = instance();
    // Every engine shares this one object; none of them may delete it.
    QQmlEngine::setObjectOwnership(texts, QQmlEngine::CppOwnership);
    return texts;
}

const TextTable& AppLocalizations::builtInTable()
{
    static const TextTable table = loadTable(u":/l10n/texts.json"_s);
    return table;
}

QStringList AppLocalizations::supportedLanguages()
{
    return {english, chinese};
}

QString AppLocalizations::languageCodeFor(const QLocale& locale)
{
    if (locale.language() == QLocale::AnyLanguage || locale.language() == QLocale::C)
        return {};
    return QLocale::languageToCode(locale.language());
}

bool AppLocalizations::isSupported(const QLocale& locale)
{
    return supportedLanguages().contains(languageCodeFor(locale));
}

QString AppLocalizations::fill(QString text, const Placeholders& pairs)
{
    // Pairs run one after another over the growing text, so a value holding a later pair's
    // "{name}" would be replaced too.
    for (const auto& [name, value] : pairs)
        text.replace(u'{' + name + u'}', value);
    return text;
}

void AppLocalizations::setLanguage(const QString& language)
{
    const QString code = canonicalLanguage(language);
    // Compares canonical codes: "zh_CN" while "zh" is current changes nothing and emits nothing.
    if (code == m_language)
        return;
    // Stored before the signal, because bindings read the texts again while it is being emitted.
    m_language = code;
    emit languageChanged();
}

QString AppLocalizations::textIn(const QString& language, const QString& key) const
{
    const auto texts = m_table.constFind(canonicalLanguage(language));
    if (texts != m_table.constEnd()) {
        const auto found = texts->constFind(key);
        if (found != texts->constEnd())
            return *found;
    }
    const auto fallback = m_table.constFind(english);
    if (fallback != m_table.constEnd()) {
        const auto found = fallback->constFind(key);
        if (found != fallback->constEnd())
            return *found;
    }
    return key;
}

QString AppLocalizations::expirySoonBodyIn(const QString& language, int hours) const
{
    // Zero and negative hours end here as well.
    if (hours < 1)
        return textIn(language, u"expirySoonBodyMinutes"_s);
    return fill(textIn(language, u"expirySoonBodyHours"_s), {{u"n"_s, QString::number(hours)}});
}

QString AppLocalizations::consoleLastSeenIn(const QString& language, const QString& when) const
{
    return fill(textIn(language, u"consoleLastSeen"_s), {{u"when"_s, when}});
}

QString AppLocalizations::consoleRemoveDeviceBodyIn(const QString& language, const QString& name) const
{
    return fill(textIn(language, u"consoleRemoveDeviceBody"_s), {{u"name"_s, name}});
}

QString AppLocalizations::consoleRemoveDeviceNamedIn(const QString& language, const QString& name) const
{
    return fill(textIn(language, u"consoleRemoveDeviceNamed"_s), {{u"name"_s, name}});
}

QString AppLocalizations::consoleOrderRowNameIn(const QString& language, const QString& service, const QString& amount,
                                                const QString& method, const QString& status,
                                                const QString& time) const
{
    // In one pass: the figures come from the network and may hold a "{…}" of their own.
    const QHash<QString, QString> values{{u"service"_s, service}, {u"amount"_s, amount}, {u"method"_s, method},
                                         {u"status"_s, status},   {u"time"_s, time}};
    static const QRegularExpression placeholder(u"\\{(\\w+)\\}"_s);
    const QString pattern = textIn(language, u"consoleOrderRowName"_s);
    QString spoken;
    qsizetype from = 0;
    // With "{service}, {amount}" the first match spans 0 to 9 and the second starts at 11, so
    // mid(9, 2) copies the ", " between them.
    for (const QRegularExpressionMatch& match : placeholder.globalMatch(pattern)) {
        spoken += pattern.mid(from, match.capturedStart() - from);
        // An unknown name falls back to the whole match, so its braces stay visible.
        spoken += values.value(match.captured(1), match.captured(0));
        from = match.capturedEnd();
    }
    return spoken + pattern.mid(from);
}

QString AppLocalizations::consoleDeviceCountLabelIn(const QString& language, int n) const
{
    return fill(textIn(language, u"consoleDeviceCountLabel"_s), {{u"n"_s, QString::number(n)}});
}

QString AppLocalizations::consolePageOfIn(const QString& language, int page, int total) const
{
    return fill(textIn(language, u"consolePageOf"_s),
                {{u"page"_s, QString::number(page)}, {u"total"_s, QString::number(total)}});
}

QString AppLocalizations::registerStepOfIn(const QString& language, int step, int total) const
{
    return fill(textIn(language, u"registerStepOf"_s),
                {{u"step"_s, QString::number(step)}, {u"total"_s, QString::number(total)}});
}

QString AppLocalizations::consoleOrderCountLabelIn(const QString& language, int n) const
{
    return fill(textIn(language, u"consoleOrderCountLabel"_s), {{u"n"_s, QString::number(n)}});
}

QString AppLocalizations::consoleDaysCountIn(const QString& language, int n) const
{
    return consoleDurationIn(language, QString::number(n));
}

QString AppLocalizations::consoleDurationIn(const QString& language, const QString& n) const
{
    bool whole = false;
    const int days = n.toInt(&whole);
    // "3650" gives the no-limit text and "3649" the day count; text that is no whole number, such
    // as "30.5", skips both tests and is filled in as it stands.
    if (whole && days >= longPlanDays)
        return textIn(language, u"planNoTimeLimit"_s);
    if (whole && days == 1)
        return textIn(language, u"consoleDurationOne"_s);
    return fill(textIn(language, u"consoleDuration"_s), {{u"n"_s, n}});
}

QString AppLocalizations::consoleDeviceLimitIn(const QString& language, const QString& n) const
{
    // Compares the text, not a number: "1" alone selects the singular.
    if (n == u"1"_s)
        return textIn(language, u"consoleDeviceLimitOne"_s);
    return fill(textIn(language, u"consoleDeviceLimit"_s), {{u"n"_s, n}});
}

QString AppLocalizations::localizedCountryIn(const QString& language, const QString& countryKey,
                                             const QString& name) const
{
    // A known country key missing from the table still goes through the English fallback, and does
    // not return the name.
    if (isCountryKey(countryKey))
        return textIn(language, countryKey);
    return name;
}

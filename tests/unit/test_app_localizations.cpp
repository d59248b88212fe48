// The text table, lookup with its fallbacks, placeholder filling, the parameterised texts,
// supported locales, and the QML singleton re-binding after a language switch.
#include "l10n/app_localizations.h"
#include "services/backend_error_text.h"
#include "support/log_capture.h"

#include <QMetaProperty>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <memory>

using namespace Qt::StringLiterals;

// QTest keeps data columns as meta-types, and backendRefusalsByCode_data() has a column of this
// type.
Q_DECLARE_METATYPE(BackendErrorKind)

class TestAppLocalizations : public QObject {
    Q_OBJECT
private slots:
    // QTest runs this after every test function and data row, failed ones included. Only
    // qmlBindingsFollowTheLanguage() switches the shared instance, and it expects Chinese at its
    // start, so the switch must not outlive it.
    void cleanup() { AppLocalizations::instance()->setLanguage(u"zh"_s); }

    void bothLanguagesHoldTheSameKeysAndNoEmptyText()
    {
        const TextTable& table = AppLocalizations::builtInTable();
        // Compared as sets, so the order of the languages in the table does not matter; a third
        // language fails here until this test covers it.
        QCOMPARE(QSet<QString>(table.keyBegin(), table.keyEnd()), (QSet<QString>{u"en"_s, u"zh"_s}));
        const QList<QString> englishKeys = table.value(u"en"_s).keys();
        const QSet<QString> english(englishKeys.begin(), englishKeys.end());
        const QList<QString> chineseKeys = table.value(u"zh"_s).keys();
        const QSet<QString> chinese(chineseKeys.begin(), chineseKeys.end());
        // The 177 texts of the screens, 17 of the desktop (settings page, tray menu, quit
        // question), the reconnecting status and the unidentified device's failure, the 146 that
        // put every other visible text into both languages, the refused program's message, and 6
        // of the account (could not load, the ended session, free time, renewing, the free plan);
        // less the server list's failure detail, whose words are only logged now; and those a
        // screen reader reads: 3 of the shared pieces (a spinner on its own, the message bar's
        // dismiss, the registration's step), 4 of the console (loading, removing, a named remove
        // button, an order row's figures) and 8 of the connect screen (the power button's action
        // and state, the server chip and the sheet's rows); the tray's traffic figures; the kill
        // switch: its two settings with their hints and the status line while it blocks; and the
        // two notices about the tunnel's DNS (not protected on this system, none pushed).
        QCOMPARE(english.size(), 177 + 17 + 2 + 146 + 1 + 6 - 1 + 3 + 4 + 8 + 1 + 5 + 2);
        // The sum above comes to 371. Comparing the sets rather than their sizes also catches a
        // key spelt differently in one language, where both would still count 371.
        QCOMPARE(chinese, english);
        for (const QString& language : {u"en"_s, u"zh"_s}) {
            const QHash<QString, QString> texts = table.value(language);
            // A text of blanks alone counts as empty here, while a trailing blank after words
            // passes, as alreadyHaveAccount needs.
            for (auto it = texts.begin(); it != texts.end(); ++it)
                QVERIFY2(!it.value().trimmed().isEmpty(), qPrintable(language + u' ' + it.key()));
        }
    }

    // Every key is a notified property of the singleton, and nothing else is.
    void oneNotifiedPropertyPerKey()
    {
        const QMetaObject& meta = AppLocalizations::staticMetaObject;
        AppLocalizations texts(u"en"_s);
        QSet<QString> properties;
        // Starting at propertyOffset() leaves out what QObject itself declares, such as
        // objectName, which has no key in the table.
        for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
            const QMetaProperty property = meta.property(i);
            // The language code is a property but not a text, so it has no key to match.
            if (QLatin1StringView(property.name()) == "language"_L1)
                continue;
            properties.insert(QString::fromLatin1(property.name()));
            // QML re-evaluates a binding on its property's notify signal, so a text with another
            // signal, or none, would stay in the old language after a switch.
            QCOMPARE(property.notifySignal().name(), QByteArray("languageChanged"));
            // Reading through the meta-object and looking up the same name must agree, which
            // catches a getter wired to another key.
            QCOMPARE(property.read(&texts).toString(), texts.text(QString::fromLatin1(property.name())));
        }
        const QList<QString> keys = AppLocalizations::builtInTable().value(u"en"_s).keys();
        // Equal sets check both directions: a key without a property fails as well as a property
        // without a key.
        QCOMPARE(properties, QSet<QString>(keys.begin(), keys.end()));
    }

    // A sample against the table as written: line breaks, quotes, trailing blanks, CJK.
    void sampleTexts_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::newRow("line break en") << u"en"_s << u"welcomeTagline"_s
                                       << u"Login now to access faster internet in\nmore than 120+ location"_s;
        QTest::newRow("line break zh") << u"zh"_s << u"welcomeTagline"_s
                                       << u"立即登录，畅享120+地区\n更快速的网络体验"_s;
        QTest::newRow("trailing blank") << u"en"_s << u"alreadyHaveAccount"_s << u"Already have an account? "_s;
        // text() returns the template with {name} still in it; filling is a separate step, covered
        // by consoleRemoveDeviceBody() in parameterisedTexts().
        QTest::newRow("quotes") << u"en"_s << u"consoleRemoveDeviceBody"_s
                                << u"Remove \"{name}\" from your account? It will no longer be able to connect "
                                   u"until you sign in on it again."_s;
        QTest::newRow("ellipsis") << u"zh"_s << u"catalogLoading"_s << u"正在加载服务器列表…"_s;
        QTest::newRow("last key") << u"zh"_s << u"consolePasswordSaved"_s << u"密码已更新。"_s;
        QTest::newRow("country") << u"zh"_s << u"countryHongKong"_s << u"中国香港"_s;
    }
    void sampleTexts()
    {
        QFETCH(QString, language);
        QFETCH(QString, key);
        QFETCH(QString, text);
        QCOMPARE(AppLocalizations(language).text(key), text);
    }

    void lookupFallsBackToEnglishThenToTheKey_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::newRow("in chinese") << u"zh"_s << u"both"_s << u"两者"_s;
        QTest::newRow("missing in chinese") << u"zh"_s << u"englishOnly"_s << u"English only"_s;
        QTest::newRow("missing in both") << u"zh"_s << u"nowhere"_s << u"nowhere"_s;
        QTest::newRow("language without texts") << u"fr"_s << u"both"_s << u"Both"_s;
        QTest::newRow("region ignored") << u"zh_TW"_s << u"both"_s << u"两者"_s;
    }
    void lookupFallsBackToEnglishThenToTheKey()
    {
        QFETCH(QString, language);
        QFETCH(QString, key);
        QFETCH(QString, text);
        // A small table of its own keeps these rows independent of the shipped texts. For
        // englishOnly in zh the Chinese texts have no entry and the English one answers; nowhere
        // is in neither, so the key itself comes back; fr has no texts at all and ends up with the
        // English ones.
        const TextTable table{{u"en"_s, {{u"both"_s, u"Both"_s}, {u"englishOnly"_s, u"English only"_s}}},
                              {u"zh"_s, {{u"both"_s, u"两者"_s}}}};
        QCOMPARE(AppLocalizations(table, language).text(key), text);
    }

    void fillReplacesPairsInOrder_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Placeholders>("pairs");
        QTest::addColumn<QString>("filled");
        QTest::newRow("every occurrence") << u"{n} and {n}"_s << Placeholders{{u"n"_s, u"3"_s}} << u"3 and 3"_s;
        QTest::newRow("unknown stays") << u"{when} {n}"_s << Placeholders{{u"n"_s, u"1"_s}} << u"{when} 1"_s;
        // The pairs are applied one after the other to the whole text: {name} becomes {n}, and the
        // later pair for n turns that into 7.
        QTest::newRow("value refilled by a later pair")
            << u"{name}"_s << Placeholders{{u"name"_s, u"{n}"_s}, {u"n"_s, u"7"_s}} << u"7"_s;
        // The same pairs the other way round: n finds nothing to replace yet, and the {n} that
        // name then brings in is left standing.
        QTest::newRow("value kept by an earlier pair")
            << u"{name}"_s << Placeholders{{u"n"_s, u"7"_s}, {u"name"_s, u"{n}"_s}} << u"{n}"_s;
        // Only a complete {n} counts as a placeholder, so neither the bare letter nor the unclosed
        // brace is touched.
        QTest::newRow("no braces, no match") << u"n {n"_s << Placeholders{{u"n"_s, u"x"_s}} << u"n {n"_s;
    }
    void fillReplacesPairsInOrder()
    {
        QFETCH(QString, text);
        QFETCH(Placeholders, pairs);
        QFETCH(QString, filled);
        QCOMPARE(AppLocalizations::fill(text, pairs), filled);
    }

    void parameterisedTexts()
    {
        const AppLocalizations en(u"en"_s);
        const AppLocalizations zh(u"zh"_s);
        // Zero hours or fewer gives no useful count to show, so the minutes text stands in, for 0
        // as for -2.
        QCOMPARE(en.expirySoonBody(0), en.expirySoonBodyMinutes());
        QCOMPARE(zh.expirySoonBody(-2), zh.expirySoonBodyMinutes());
        QCOMPARE(en.expirySoonBody(5), u"About 5 hours left. After that you keep Hong Kong at 10 Mbit — upgrade to "
                                       u"unlock every node at full speed."_s);
        QCOMPARE(zh.expirySoonBody(1), u"还剩约 1 小时。到期后仍可用香港节点（10 Mbit），升级可解锁全部节点与满速。"_s);
        QCOMPARE(en.consolePageOf(2, 7), u"Page 2 of 7"_s);
        QCOMPARE(zh.consolePageOf(2, 7), u"第 2 / 7 页"_s);
        QCOMPARE(en.consoleLastSeen(u"5 min ago"_s), u"Last seen 5 min ago"_s);
        QCOMPARE(zh.consoleRemoveDeviceBody(u"Office PC"_s),
                 u"确定要从账号中移除「Office PC」吗？移除后该设备将无法连接，除非重新登录。"_s);
        // Integers without grouping, in either language.
        QCOMPARE(en.consoleOrderCountLabel(12345), u"12345 orders"_s);
        QCOMPARE(zh.consoleDeviceCountLabel(1000), u"已登记 1000 台"_s);
        QCOMPARE(en.consoleDeviceLimit(u"5"_s), u"Up to 5 devices"_s);
        QCOMPARE(zh.consoleDuration(u"30"_s), u"30 天"_s);
        // The day count says days, never the label beside it.
        QCOMPARE(en.consoleDaysCount(12), u"12 days"_s);
        QCOMPARE(zh.consoleDaysCount(12), u"12 天"_s);
        QVERIFY(en.consoleDaysCount(12) != en.consoleDaysLeft());
    }

    // Counts read right in both languages, and a plan of ten years or more has no end worth naming.
    void countsAndLongPlans_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("n");
        QTest::addColumn<QString>("devices");
        QTest::addColumn<QString>("duration");
        QTest::newRow("en, 1") << u"en"_s << u"1"_s << u"Up to 1 device"_s << u"1 day"_s;
        QTest::newRow("en, 2") << u"en"_s << u"2"_s << u"Up to 2 devices"_s << u"2 days"_s;
        // 3649 and 3650 stand on either side of the limit: ten years of 365 days make 3650, the
        // first count shown as a plan without end. The device text has no such limit and keeps the
        // number.
        QTest::newRow("en, 3649") << u"en"_s << u"3649"_s << u"Up to 3649 devices"_s << u"3649 days"_s;
        QTest::newRow("en, 3650") << u"en"_s << u"3650"_s << u"Up to 3650 devices"_s << u"No time limit"_s;
        QTest::newRow("en, 36500") << u"en"_s << u"36500"_s << u"Up to 36500 devices"_s << u"No time limit"_s;
        // The count arrives as text; one that is not a number is kept as it is and takes the
        // plural.
        QTest::newRow("en, not a number") << u"en"_s << u"many"_s << u"Up to many devices"_s << u"many days"_s;
        QTest::newRow("zh, 1") << u"zh"_s << u"1"_s << u"最多 1 台设备"_s << u"1 天"_s;
        QTest::newRow("zh, 3650") << u"zh"_s << u"3650"_s << u"最多 3650 台设备"_s << u"长期有效"_s;
    }
    void countsAndLongPlans()
    {
        QFETCH(QString, language);
        QFETCH(QString, n);
        QFETCH(QString, devices);
        QFETCH(QString, duration);
        const AppLocalizations texts(language);
        QCOMPARE(texts.consoleDeviceLimit(n), devices);
        QCOMPARE(texts.consoleDuration(n), duration);
    }

    // A backend refusal is shown as the catalogue's text for its code, else for its kind, in the
    // chosen language; the service's own words never reach the screen.
    void backendRefusalsByCode_data()
    {
        QTest::addColumn<BackendErrorKind>("kind");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("chinese");
        // Fixes the column order kind, code, english, chinese in one place, and lets the compiler
        // check the types, which the << of a data row checks only at run time.
        const auto row = [](const char* name, BackendErrorKind kind, const QString& code, const QString& english,
                            const QString& chinese) { QTest::newRow(name) << kind << code << english << chinese; };
        row("invalid_credentials", BackendErrorKind::auth, u"invalid_credentials"_s, u"Invalid login credentials"_s,
            u"邮箱或密码不正确"_s);
        row("email_not_confirmed", BackendErrorKind::auth, u"email_not_confirmed"_s, u"Email not confirmed"_s,
            u"邮箱尚未验证"_s);
        row("user_banned", BackendErrorKind::auth, u"user_banned"_s,
            u"This account has been disabled. Please contact support."_s, u"这个账号已被停用，请联系客服。"_s);
        row("over_request_rate_limit", BackendErrorKind::auth, u"over_request_rate_limit"_s,
            u"Too many attempts. Please wait a moment and try again."_s, u"尝试次数过多，请稍后再试。"_s);
        row("user_already_exists", BackendErrorKind::auth, u"user_already_exists"_s, u"User already registered"_s,
            u"该邮箱已注册"_s);
        row("weak_password", BackendErrorKind::auth, u"weak_password"_s,
            u"Password should be at least 6 characters."_s, u"密码至少需要 6 位。"_s);
        row("same_password", BackendErrorKind::auth, u"same_password"_s,
            u"New password must differ from the current one."_s, u"新密码不能与当前密码相同。"_s);
        row("email_exists", BackendErrorKind::auth, u"email_exists"_s, u"That email address is already in use."_s,
            u"这个邮箱已被使用。"_s);
        row("session_expired", BackendErrorKind::auth, u"session_expired"_s,
            u"Your session has ended. Please sign in again."_s, u"登录已失效，请重新登录。"_s);
        row("bad_jwt", BackendErrorKind::auth, u"bad_jwt"_s, u"Your session has ended. Please sign in again."_s,
            u"登录已失效，请重新登录。"_s);
        // A code the catalogue does not know falls back to the text of its kind, so a refusal the
        // service adds later still gets a readable message.
        row("unknown code", BackendErrorKind::auth, u"something_new"_s, u"Something went wrong. Please try again."_s,
            u"出现错误，请重试。"_s);
        row("no code, the data API", BackendErrorKind::api, QString(), u"Something went wrong. Please try again."_s,
            u"出现错误，请重试。"_s);
        row("no answer", BackendErrorKind::network, QString(),
            u"Network error. Please check your connection and try again."_s, u"网络错误，请检查网络后重试。"_s);
        // The kind alone decides here, and a timeout shares the text of a missing answer.
        row("timed out", BackendErrorKind::timedOut, QString(),
            u"Network error. Please check your connection and try again."_s, u"网络错误，请检查网络后重试。"_s);
        row("not configured", BackendErrorKind::notConfigured, QString(), u"Backend is not configured."_s,
            u"后端未配置。"_s);
        row("not signed in", BackendErrorKind::notSignedIn, QString(), u"Not signed in."_s, u"尚未登录。"_s);
    }
    void backendRefusalsByCode()
    {
        QFETCH(BackendErrorKind, kind);
        QFETCH(QString, code);
        QFETCH(QString, english);
        QFETCH(QString, chinese);
        // Status 400 and the service's message are the same in every row, so only kind and code
        // can account for the different texts, and a message passed through would fail the
        // comparison.
        const BackendError error{kind, 400, u"the service's own words"_s, code, {}};
        // Has to exist before the two calls below, since it collects only what is logged during
        // its lifetime.
        LogCapture log;
        QCOMPARE(backendErrorText(error, AppLocalizations(u"en"_s), u"Test"_s), english);
        QCOMPARE(backendErrorText(error, AppLocalizations(u"zh"_s), u"Test"_s), chinese);
        const QStringList logged = log.linesStartingWith(u"Test: backend refused — "_s);
        // One line per call, so two here. The size is checked before first(), which needs a
        // non-empty list.
        QCOMPARE(logged.size(), 2);
        QVERIFY(logged.first().contains(u"the service's own words"_s));
    }

    void supportedLocales_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("supported");
        QTest::newRow("zh_CN") << u"zh_CN"_s << u"zh"_s << true;
        QTest::newRow("zh_TW") << u"zh_TW"_s << u"zh"_s << true;
        QTest::newRow("zh_HK") << u"zh_HK"_s << u"zh"_s << true;
        QTest::newRow("zh_Hant_TW") << u"zh_Hant_TW"_s << u"zh"_s << true;
        QTest::newRow("en") << u"en"_s << u"en"_s << true;
        QTest::newRow("en_GB") << u"en_GB"_s << u"en"_s << true;
        // A language without texts still yields its code; only isSupported() tells it apart.
        QTest::newRow("fr_FR") << u"fr_FR"_s << u"fr"_s << false;
        // QLocale maps the older code iw to he, and the code reported is the mapped one.
        QTest::newRow("retired iw") << u"iw"_s << u"he"_s << false;
        QTest::newRow("C") << u"C"_s << QString() << false;
    }
    void supportedLocales()
    {
        QFETCH(QString, locale);
        QFETCH(QString, code);
        QFETCH(bool, supported);
        QCOMPARE(AppLocalizations::languageCodeFor(QLocale(locale)), code);
        QCOMPARE(AppLocalizations::isSupported(QLocale(locale)), supported);
    }

    void switchingNotifiesOnlyOnAChange()
    {
        AppLocalizations texts(u"zh_CN"_s);
        QCOMPARE(texts.language(), u"zh"_s);
        QSignalSpy changed(&texts, &AppLocalizations::languageChanged);
        // zh_HK comes down to zh, which is already set, so no signal is sent and no binding is run
        // again for nothing.
        texts.setLanguage(u"zh_HK"_s);
        QCOMPARE(changed.count(), 0);
        texts.setLanguage(u"en"_s);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(texts.retry(), u"Try again"_s);
    }

    // Through the QML module, as a screen binds them: a key, a parameterised text and a
    // country all show the new language after a switch.
    void qmlBindingsFollowTheLanguage()
    {
        QQmlEngine engine;
        // Lets the engine find the Tolvarin module imported below; the build supplies the
        // directory as a macro.
        engine.addImportPath(QStringLiteral(TOLVARIN_QML_IMPORT_DIR));
        QQmlComponent component(&engine);
        // A binding runs again only when a property it read has changed. retry is a property
        // itself; the two method calls pass AppLocalizations.language as an argument, so their
        // bindings read it and follow a switch too.
        component.setData(R"(
            import QtQml
            import Tolvarin
            QtObject {
                property string retry: AppLocalizations.retry
                property string page: AppLocalizations.consolePageOfIn(AppLocalizations.language, 2, 7)
                property string country: AppLocalizations.localizedCountryIn(AppLocalizations.language,
                                                                             "countryJapan", "Japan")
            })",
                          QUrl(u"qrc:/test/Bindings.qml"_s));
        // create() returns null when the QML does not load, and the caller owns what it returns.
        // Declared after the engine, the object is destroyed before it.
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        // Chinese first, so that the English values further down can only come from the switch.
        QCOMPARE(object->property("retry").toString(), u"重试"_s);
        QCOMPARE(object->property("page").toString(), u"第 2 / 7 页"_s);
        QCOMPARE(object->property("country").toString(), u"日本"_s);

        // The shared instance is the one the QML singleton shows. Bindings run during the notify
        // signal, so the new values can be read at once, without waiting on an event loop.
        AppLocalizations::instance()->setLanguage(u"en"_s);
        QCOMPARE(object->property("retry").toString(), u"Try again"_s);
        QCOMPARE(object->property("page").toString(), u"Page 2 of 7"_s);
        QCOMPARE(object->property("country").toString(), u"Japan"_s);
    }
};

// Nothing here draws, so a core application without a display is enough.
QTEST_GUILESS_MAIN(TestAppLocalizations)
#include "test_app_localizations.moc"

// The desktop settings and their page: the tray switch and the kill switch's two stored in the
// real preferences file, the autostart entry written and removed, and a setting that cannot be
// stored reported.
#include "fake_services.h"
#include "l10n/app_localizations.h"
#include "platform/platform.h"
#include "screens/foundation/my_app.h"
#include "screens/settings/settings_screen.h"
#include "services/desktop_settings.h"
#include "settings_preferences_store.h"

#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// A file that cannot be opened reads as empty text, so a missing entry shows up as a failed
// comparison in the test.
QString readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Asks QSettings for the path instead of composing it, so the tests look at the very file that
// QSettings uses for these names.
QString preferencesFile()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, u"tolvarin"_s, u"tolvarin-vpn"_s).fileName();
}
} // namespace

// Runs the settings against a real preferences file and a real autostart folder inside a temporary
// directory. A new run of the program is imitated by registering a fresh preferences store, which
// can know only what reached the file. Some tests work on DesktopSettings alone, others through
// SettingsScreen with a MyApp, to see what the page shows and reports.
class TestSettingsScreen : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;

    // Describes a desktop that offers everything; tests take away single parts. The autostart
    // folder is only named here, not created.
    DesktopSettings::Options options(bool tray = true) const
    {
        return {tray, m_home.filePath(u"config/autostart"_s), u"/usr/bin/tolvarin_vpn"_s, true};
    }

private slots:
    void initTestCase()
    {
        // The real preferences file, in a folder of the test's own.
        QVERIFY(m_home.isValid());
        // Has to be set before QSettings is first used, since QSettings works out its user folder
        // once per process.
        qputenv("XDG_CONFIG_HOME", m_home.filePath(u"config"_s).toLocal8Bit());
        // init() deletes this file before each test. Should the path lie outside the temporary
        // folder, the failure here stops the run before anyone's real preferences are removed.
        QVERIFY(preferencesFile().startsWith(m_home.path()));
    }

    void init()
    {
        // File and folder are removed before the new store is registered, so it cannot pick up
        // values from the test before.
        QFile::remove(preferencesFile());
        QDir(m_home.filePath(u"config/autostart"_s)).removeRecursively();
        Platform::registerPreferencesStore(std::make_unique<SettingsPreferencesStore>());
    }

    void cleanup() { Platform::reset(); }

    void bothOffByDefault()
    {
        DesktopSettings settings(options());
        QVERIFY(!settings.keepInTray());
        QVERIFY(!settings.startWithSession());
        // Merely reading the settings must not create the autostart folder.
        QVERIFY(!QFileInfo::exists(m_home.filePath(u"config/autostart"_s)));
    }

    void keepInTrayIsStoredAcrossRuns()
    {
        // Each step uses a new temporary DesktopSettings, so a value can pass from one to the next
        // only through the store.
        QVERIFY(DesktopSettings(options()).setKeepInTray(true));
        Platform::registerPreferencesStore(std::make_unique<SettingsPreferencesStore>()); // a new run
        QVERIFY(DesktopSettings(options()).keepInTray());
        QVERIFY(DesktopSettings(options()).setKeepInTray(false));
        QVERIFY(!DesktopSettings(options()).keepInTray());
    }

    void withoutATrayTheSettingIsNeverOn()
    {
        // Stored as on while there is a tray. The settings without one must still read off, and
        // refuse to turn it on, so the window cannot vanish into a tray that does not exist.
        QVERIFY(DesktopSettings(options()).setKeepInTray(true));
        DesktopSettings noTray(options(false));
        QVERIFY(!noTray.keepInTray());
        QVERIFY(!noTray.setKeepInTray(true));
    }

    void aCorruptPreferencesFileReadsAsOff()
    {
        // The store is taken away before the file is written, so that it cannot hold older
        // contents or write over the damaged ones.
        Platform::reset();
        QDir().mkpath(QFileInfo(preferencesFile()).path());
        QFile file(preferencesFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Not a well-formed settings file, although the name of the key occurs in it.
        file.write("\xff\xfe[desktop\n=keepInTray=\x01\x02\n[[[\nkeepInTray\n");
        file.close();
        Platform::registerPreferencesStore(std::make_unique<SettingsPreferencesStore>());
        DesktopSettings settings(options());
        QVERIFY(!settings.keepInTray());
        // The damage must not be permanent: the setting can still be stored and read back
        // afterwards.
        QVERIFY(settings.setKeepInTray(true));
        QVERIFY(settings.keepInTray());
    }

    void autostartEntryWrittenAndRemoved_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("exec");
        QTest::newRow("plain path") << u"/usr/bin/tolvarin_vpn"_s << u"Exec=/usr/bin/tolvarin_vpn"_s;
        // A space would split the command into two arguments, so the whole path is quoted.
        QTest::newRow("space") << u"/opt/My Apps/tolvarin_vpn"_s << u"Exec=\"/opt/My Apps/tolvarin_vpn\""_s;
        // Escaping happens twice: inside the quotes $ and \" each get a backslash, and the entry
        // format then doubles that backslash. The file therefore contains two backslashes before
        // each of them.
        QTest::newRow("dollar and quote")
            << u"/opt/a$b\"c/tolvarin_vpn"_s << u"Exec=\"/opt/a\\\\$b\\\\\"c/tolvarin_vpn\""_s;
        // A single percent sign starts a field code in an Exec line, so a literal one is doubled.
        // It needs no quotes.
        QTest::newRow("percent") << u"/opt/100%/tolvarin_vpn"_s << u"Exec=/opt/100%%/tolvarin_vpn"_s;
    }

    void autostartEntryWrittenAndRemoved()
    {
        QFETCH(QString, program);
        QFETCH(QString, exec);
        DesktopSettings::Options withProgram = options();
        withProgram.launchProgram = program;
        DesktopSettings settings(withProgram);
        QSignalSpy changed(&settings, &DesktopSettings::changed);

        QVERIFY(settings.setStartWithSession(true)); // the folder does not exist yet
        QVERIFY(settings.startWithSession());
        const QStringList lines = readFile(settings.autostartEntryPath()).split(u'\n');
        QCOMPARE(lines.first(), u"[Desktop Entry]"_s);
        QVERIFY(lines.contains(u"Type=Application"_s));
        // On failure the lines are printed, since the exact escaping is what one needs to see.
        QVERIFY2(lines.contains(exec), qPrintable(lines.join(u" | "_s)));

        QVERIFY(settings.setStartWithSession(false));
        QVERIFY(!settings.startWithSession());
        QVERIFY(!QFileInfo::exists(settings.autostartEntryPath()));
        QVERIFY(settings.setStartWithSession(false)); // already gone: still fine
        // One signal for each of the three calls, including the last, which found nothing left to
        // remove.
        QCOMPARE(changed.size(), 3);
    }

    void anUnwritableAutostartFolderIsReported()
    {
        // A file where the folder's parent should be: no one, not even root, can create it.
        QFile blocker(m_home.filePath(u"blocked"_s));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        DesktopSettings::Options blocked = options();
        // A folder below a regular file cannot exist, so creating it fails whatever rights the
        // test runs with.
        blocked.autostartFolder = m_home.filePath(u"blocked/autostart"_s);
        DesktopSettings settings(blocked);
        QVERIFY(!settings.setStartWithSession(true));
        // The state follows the entry on disk, not the request, so it stays off.
        QVERIFY(!settings.startWithSession());

        // The page: the switch springs back and the message bar says why.
        AppLocalizations::instance()->setLanguage(u"en"_s);
        MyApp app(ScreenServices{nullptr, nullptr, &settings});
        SettingsScreen screen;
        screen.setApp(&app);
        screen.componentComplete();
        QSignalSpy changed(&screen, &SettingsScreen::changed);
        screen.setStartWithSession(true);
        QVERIFY(!screen.startWithSession());
        // The signal comes although the value stayed the same. Without it the page would not read
        // the value again, and its switch would go on showing what the user tapped.
        QVERIFY(changed.size() >= 1);
        QCOMPARE(app.messages()->text(), u"The setting could not be saved."_s);
        QCOMPARE(app.messages()->style(), MessageQueue::Style::error);
    }

    void thePageShowsWhatTheDesktopOffers()
    {
        DesktopSettings everything(options(true));
        // No tray, and neither a folder nor a program for autostart, so the page has nothing to
        // offer for either.
        DesktopSettings nothing({false, QString(), QString()});
        {
            MyApp app(ScreenServices{nullptr, nullptr, &everything});
            SettingsScreen screen;
            screen.setApp(&app);
            screen.componentComplete();
            QVERIFY(screen.trayAvailable());
            QVERIFY(screen.autostartAvailable());
            QSignalSpy changed(&screen, &SettingsScreen::changed);
            screen.setKeepInTray(true);
            QVERIFY(screen.keepInTray());
            QVERIFY(changed.size() >= 1);
            // A setting that was stored needs no message; the bar is for failures.
            QVERIFY(!app.messages()->showing());
        }
        {
            MyApp app(ScreenServices{nullptr, nullptr, &nothing});
            SettingsScreen screen;
            screen.setApp(&app);
            screen.componentComplete();
            QVERIFY(!screen.trayAvailable());
            QVERIFY(!screen.autostartAvailable());
            // Asking for it anyway has no effect, so the page does not depend on its switch being
            // hidden.
            screen.setKeepInTray(true);
            QVERIFY(!screen.keepInTray());
        }
    }

    // Both off by default, each stored across runs on its own: local network access is kept
    // while the kill switch is off, and comes back with it.
    void theKillSwitchAndLocalNetworkAccessAreStored()
    {
        QVERIFY(!DesktopSettings(options()).killSwitch().on);
        QVERIFY(!DesktopSettings(options()).killSwitch().allowsLocalNetwork);
        {
            DesktopSettings settings(options());
            MyApp app(ScreenServices{nullptr, nullptr, &settings});
            SettingsScreen screen;
            screen.setApp(&app);
            screen.componentComplete();
            QVERIFY(screen.killSwitchAvailable());
            QSignalSpy changed(&screen, &SettingsScreen::changed);
            screen.setKillSwitch(true);
            screen.setKillSwitchAllowsLocalNetwork(true);
            QVERIFY(screen.killSwitch());
            QVERIFY(screen.killSwitchAllowsLocalNetwork());
            // One signal for each of the two setters.
            QCOMPARE(changed.size(), 2);
        }
        Platform::registerPreferencesStore(std::make_unique<SettingsPreferencesStore>()); // a new run
        // The default comparison value has both switches off, so this shows that both were read
        // back from the file.
        QCOMPARE(DesktopSettings(options()).killSwitch(), (KillSwitchSetting{true, true, {}}));
        QVERIFY(DesktopSettings(options()).setKillSwitch(false));
        // Switching off changes only the first value; local network access is still stored as
        // allowed.
        QCOMPARE(DesktopSettings(options()).killSwitch(), (KillSwitchSetting{false, true, {}}));
        QVERIFY(DesktopSettings(options()).setKillSwitchAllowsLocalNetwork(false));
        QCOMPARE(DesktopSettings(options()).killSwitch(), KillSwitchSetting{});
    }

    // Where the engine keeps no kill switch, the setting is never on and cannot be stored.
    void withoutAKillSwitchTheSettingIsNeverOn()
    {
        // Stored as on first, so that the reading below has a value to override.
        QVERIFY(DesktopSettings(options()).setKillSwitch(true));
        DesktopSettings::Options none = options();
        none.killSwitchAvailable = false;
        DesktopSettings settings(none);
        QVERIFY(!settings.killSwitch().on);
        QVERIFY(!settings.setKillSwitch(true));
        MyApp app(ScreenServices{nullptr, nullptr, &settings});
        SettingsScreen screen;
        screen.setApp(&app);
        screen.componentComplete();
        QVERIFY(!screen.killSwitchAvailable());
        QVERIFY(!screen.killSwitch());
    }

    void backReturnsToThePageBelow()
    {
        MyApp app(ScreenServices{});
        app.navigator()->clearAndPush(Navigator::Route::connectScreen);
        app.navigator()->open(Navigator::Route::settingsScreen);
        SettingsScreen screen;
        screen.setApp(&app);
        // componentComplete() is not called: going back needs only the app, and none of the
        // settings.
        screen.back();
        QCOMPARE(app.navigator()->routes(), QList<Navigator::Route>{Navigator::Route::connectScreen});
    }
};

// Unlike the two tests above, this one starts a full GUI application, so without a display it
// needs a platform plugin such as offscreen.
QTEST_MAIN(TestSettingsScreen)
#include "test_settings_screen.moc"

// The program itself: the listening line, the data file, restarts, exit statuses, https, and the
// confirmation links it prints.
#include "control_plane_harness.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

namespace {

// One run of tolvarin-controlplane, started and waited for up to its listening line.
class Program {
public:
    // Returns without waiting, as start() is asynchronous; a program that cannot be started shows
    // up later as an empty answer from waitForListening().
    explicit Program(QStringList arguments)
    {
        m_process.setProgram(TOLVARIN_CONTROLPLANE_PROGRAM);
        m_process.setArguments(arguments);
        m_process.start();
    }
    ~Program()
    {
        // A failed QVERIFY returns from its test at once, so the program may still be running
        // here; it is killed and given up to 5 s to go.
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    // The origin announced on standard output, or empty when none came.
    QString waitForListening()
    {
        QElapsedTimer timer;
        timer.start();
        // Ends on a full line, after 15 s, or when the program is gone, so an early exit does not
        // cost the whole wait. Output may come in pieces, hence the buffer that grows with each
        // pass.
        while (!m_stdout.contains('\n') && timer.elapsed() < 15000 && m_process.state() != QProcess::NotRunning) {
            m_process.waitForReadyRead(200);
            m_stdout += m_process.readAllStandardOutput();
        }
        // Without a newline indexOf() gives -1 and left(-1) of a QByteArray is empty, so nothing
        // matches below.
        const QByteArray line = m_stdout.left(m_stdout.indexOf('\n'));
        m_line = QString::fromUtf8(line);
        // The whole line has to match, with the IPv4 loopback address as host. The capture keeps
        // scheme, host and port, which is how a test that asked for port 0 learns the real one.
        const auto match =
            QRegularExpression("^tolvarin-controlplane listening on (https?://127\\.0\\.0\\.1:\\d+)$").match(m_line);
        return match.hasMatch() ? match.captured(1) : QString();
    }
    QString line() const { return m_line; }

    // Reads standard error until a line contains the text; answers that line.
    QString waitForErrorLine(const QString& text)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 10000) {
            m_stderr += m_process.readAllStandardError();
            // Splits everything received so far again on each pass, so a line that arrived before
            // this call is found as well.
            for (const QByteArray& line : m_stderr.split('\n')) {
                if (QString::fromUtf8(line).contains(text))
                    return QString::fromUtf8(line);
            }
            m_process.waitForReadyRead(100);
        }
        return {};
    }

    // Ends the program with SIGTERM; answers its exit status (-1 when it did not end normally).
    int terminate()
    {
        m_process.terminate();
        // A program ended by an unhandled signal counts as crashed, so an answer of 0 means that
        // it caught SIGTERM and exited by itself.
        if (!m_process.waitForFinished(10000) || m_process.exitStatus() != QProcess::NormalExit)
            return -1;
        // Collects what was written since the last read; a test that counts output lines needs
        // this rest too.
        m_stdout += m_process.readAllStandardOutput();
        m_stderr += m_process.readAllStandardError();
        return m_process.exitCode();
    }
    // Waits for a program that should end by itself.
    int finish()
    {
        m_process.waitForFinished(10000);
        m_stderr += m_process.readAllStandardError();
        // A crash gives -1, which cannot be mistaken for the statuses 1 and 2 that the tests
        // expect.
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }
    // Both accessors answer what the waiting methods have gathered so far and read nothing
    // themselves.
    QByteArray standardOutput() const { return m_stdout; }
    QByteArray standardError() const { return m_stderr; }

private:
    QProcess m_process;
    QByteArray m_stdout;
    QByteArray m_stderr;
    // The first output line as received, kept even when it lacks the expected form, so that
    // failure messages can show it.
    QString m_line;
};

// PBKDF2 takes time in proportion to its iterations; this low count keeps creating accounts and
// signing in quick.
const QStringList fast{"--pbkdf2-iterations", "1000"};

// Sends the public key both as apikey and as bearer token, so the request acts for no signed-in
// account. Without a body argument, undefined is passed on to toJsonBytes().
Answer call(QNetworkAccessManager& network, const QString& url, const QByteArray& method = "GET",
            const QJsonValue& body = QJsonValue::Undefined)
{
    QNetworkRequest request{QUrl(url)};
    request.setRawHeader("apikey", demoPublicKey);
    request.setRawHeader("Authorization", QByteArray("Bearer ") + demoPublicKey);
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    return exchange(network, request, method, toJsonBytes(body));
}

} // namespace

// Tests that talk to the server start a Program, take the origin from waitForListening() and send
// requests there; those that expect a refusal use finish() and look at status and standard error.
// demoSecretAndTestModeStayOnLoopback() starts no process and calls the option parser directly.
class TestControlPlaneProgram : public QObject {
    Q_OBJECT
private slots:
    void announcesItselfAndServesTheDemoData();
    void keepsItsDataAcrossRestarts();
    void takenPortEndsWithStatusTwo();
    void badCommandLinesAreRefused_data();
    void badCommandLinesAreRefused();
    void demoSecretAndTestModeStayOnLoopback_data();
    void demoSecretAndTestModeStayOnLoopback();
    void nonLoopbackDemoStartIsRefusedWithAReason();
    void servesHttpsWithTheGivenCertificate();
    void printsConfirmationLinks();
};

void TestControlPlaneProgram::announcesItselfAndServesTheDemoData()
{
    // Declared before the program so that it is destroyed after it: the directory is removed only
    // once the process has been ended.
    QTemporaryDir directory;
    const QString data = directory.filePath("demo.sqlite");
    Program program(QStringList{"--port", "0", "--data", data} + fast);
    const QString origin = program.waitForListening();
    QVERIFY2(!origin.isEmpty(), qPrintable(program.line()));

    const QFileDevice::Permissions permissions = QFileInfo(data).permissions();
    // Mode 0600 passes, while 0644 fails on the read bits of group and others. The file holds the
    // accounts, so access is kept to its owner.
    QVERIFY(permissions & QFileDevice::ReadOwner);
    QVERIFY(!(permissions &
              (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther)));

    QNetworkAccessManager network;
    const Answer list = call(network, origin + "/endpoints.json");
    // Compares the whole object: exactly one endpoint, made of the program's own origin and
    // "/api".
    QCOMPARE(list.object(), (QJsonObject{{"endpoints", QJsonArray{QJsonObject{{"url", origin + "/api"}}}}}));
    const Answer health = call(network, origin + "/api/__health");
    QCOMPARE(health.status, 200);
    const Answer plans = call(network, origin + "/api/rest/v1/plans?select=name&is_active=eq.true");
    QCOMPARE(plans.array().size(), 4);
    const Answer signedIn = call(network, origin + "/api/auth/v1/token?grant_type=password", "POST",
                                 QJsonObject{{"email", "demo@tolvarin.test"}, {"password", "demo-pass-2026"}});
    QCOMPARE(signedIn.status, 200);

    // Has to come before the output checks, since terminate() collects what remains. The demo
    // account has signed in by now, so the password check covers the logging of that request too.
    QCOMPARE(program.terminate(), 0);
    QCOMPARE(program.standardOutput().count('\n'), 1); // the listening line and nothing else
    QVERIFY(!program.standardError().contains("demo-pass-2026"));
}

void TestControlPlaneProgram::keepsItsDataAcrossRestarts()
{
    QTemporaryDir directory;
    const QStringList arguments = QStringList{"--port", "0", "--data", directory.filePath("data.sqlite")} + fast;
    QNetworkAccessManager network;
    {
        // The inner scope makes sure that the first run is over, even after its port and file were
        // in use, before the second opens the same data.
        Program first(arguments);
        const QString origin = first.waitForListening();
        QVERIFY(!origin.isEmpty());
        QCOMPARE(call(network, origin + "/api/auth/v1/signup", "POST",
                      QJsonObject{{"email", "kept@tolvarin.test"}, {"password", "kept-pass"}})
                     .status,
                 200);
        QCOMPARE(first.terminate(), 0);
        QVERIFY(first.standardError().contains("demo data loaded"));
    }
    Program second(arguments);
    const QString origin = second.waitForListening();
    QVERIFY(!origin.isEmpty());
    // This sign-in can succeed only if the account and its password were read back from the file,
    // as the second process never saw the sign-up.
    QCOMPARE(call(network, origin + "/api/auth/v1/token?grant_type=password", "POST",
                  QJsonObject{{"email", "kept@tolvarin.test"}, {"password", "kept-pass"}})
                 .status,
             200);
    const Answer plans = call(network, origin + "/api/rest/v1/plans?select=id");
    QCOMPARE(plans.array().size(), 5); // loaded once, not twice
    QCOMPARE(second.terminate(), 0);
    QVERIFY(!second.standardError().contains("demo data loaded"));
}

void TestControlPlaneProgram::takenPortEndsWithStatusTwo()
{
    QTcpServer occupant;
    QVERIFY(occupant.listen(QHostAddress::LocalHost, 0));
    const QString port = QString::number(occupant.serverPort());
    Program program(QStringList{"--port", port} + fast);
    // Status 2 sets a port in use apart from a bad command line, which ends with 1.
    QCOMPARE(program.finish(), 2);
    QVERIFY2(program.standardError().contains(port.toLatin1()), program.standardError().constData());
    QVERIFY(program.standardOutput().isEmpty());
}

void TestControlPlaneProgram::badCommandLinesAreRefused_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("port not a number") << QStringList{"--port", "http"};
    QTest::newRow("port too large") << QStringList{"--port", "70000"};
    QTest::newRow("short secret") << QStringList{"--secret", "short"};
    QTest::newRow("certificate without key") << QStringList{"--tls-cert", "/nonexistent.pem"};
    QTest::newRow("unknown option") << QStringList{"--fast"};
    QTest::newRow("missing template") << QStringList{"--port", "0", "--profile-template", "/nonexistent/template"};
}

void TestControlPlaneProgram::badCommandLinesAreRefused()
{
    QFETCH(QStringList, arguments);
    Program program(arguments);
    QCOMPARE(program.finish(), 1);
    QVERIFY(program.standardError().startsWith("tolvarin-controlplane: "));
}

void TestControlPlaneProgram::demoSecretAndTestModeStayOnLoopback_data()
{
    // Rows without --secret run with the demo secret. Beyond loopback, either that secret or test
    // mode is enough for a refusal, and --allow-insecure-demo lifts it. A refusal text is a phrase
    // that the error must contain.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("refusal"); // empty: accepted
    const QString ownSecret = "a-lab-secret-of-at-least-thirty-two-characters";
    QTest::newRow("loopback, demo secret, test mode") << QStringList{"--test-mode"} << QString();
    QTest::newRow("IPv6 loopback") << QStringList{"--host", "::1", "--test-mode"} << QString();
    QTest::newRow("any address, demo secret") << QStringList{"--host", "0.0.0.0"} << "with the demo secret";
    QTest::newRow("a LAN address, demo secret") << QStringList{"--host", "192.168.1.20"} << "with the demo secret";
    QTest::newRow("any address, own secret") << QStringList{"--host", "0.0.0.0", "--secret", ownSecret} << QString();
    // Its own secret rules out the other reason, so this row shows that test mode is refused by
    // itself.
    QTest::newRow("any address, own secret, test mode")
        << QStringList{"--host", "0.0.0.0", "--secret", ownSecret, "--test-mode"} << "in test mode";
    QTest::newRow("a lab that says so") << QStringList{"--host", "0.0.0.0", "--test-mode", "--allow-insecure-demo"}
                                        << QString();
}

void TestControlPlaneProgram::demoSecretAndTestModeStayOnLoopback()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, refusal);
    // The parser is called without starting the program, so accepted rows for all addresses need
    // no open port. The first list entry takes the place of the program name.
    const controlplane::ParsedOptions parsed =
        controlplane::parseOptions(QStringList{"tolvarin-controlplane"} + arguments);
    if (refusal.isEmpty()) {
        QVERIFY2(parsed.options.has_value(), qPrintable(parsed.error));
    } else {
        QVERIFY(!parsed.options);
        QVERIFY2(parsed.error.contains(refusal), qPrintable(parsed.error));
        QVERIFY(parsed.error.contains("--allow-insecure-demo"));
    }
}

void TestControlPlaneProgram::nonLoopbackDemoStartIsRefusedWithAReason()
{
    // Refused before anything listens: nothing is opened beyond loopback.
    Program program({"--host", "0.0.0.0", "--port", "0"});
    // The rule checked on the parser above must also hold for the process: it ends with the status
    // of a bad command line and gives the reason on standard error.
    QCOMPARE(program.finish(), 1);
    QVERIFY2(program.standardError().startsWith("tolvarin-controlplane: refusing to listen on 0.0.0.0 with the demo "
                                                "secret"),
             qPrintable(program.standardError()));
}

void TestControlPlaneProgram::servesHttpsWithTheGivenCertificate()
{
    const QString openssl = "/usr/bin/openssl";
    if (!QFileInfo::exists(openssl))
        QSKIP("needs /usr/bin/openssl to make a test certificate (scripts/install-deps.sh installs it)");
    QTemporaryDir directory;
    const QString certificate = directory.filePath("cert.pem");
    const QString key = directory.filePath("key.pem");
    QProcess make;
    // The key is left unencrypted (-nodes), so no passphrase is asked for. The client connects by
    // IP address, which is checked against the subject alternative name, hence the -addext entry.
    make.start(openssl, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", certificate, "-days",
                         "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
    QVERIFY(make.waitForFinished(60000));
    QCOMPARE(make.exitCode(), 0);
    QFile release(directory.filePath("tolvarin-setup-2.0.0.exe"));
    QVERIFY(release.open(QIODevice::WriteOnly));
    // 4096 + 9 = 4105 bytes, the size that the manifest has to report below.
    const QByteArray installer = QByteArray(4096, 'x') + "installer";
    release.write(installer);
    release.close();

    Program program(QStringList{"--port", "0", "--tls-cert", certificate, "--tls-key", key, "--release-file",
                                release.fileName(), "--release-version", "2.0.0"} +
                    fast);
    const QString origin = program.waitForListening();
    QVERIFY2(origin.startsWith("https://"), qPrintable(program.line()));

    QNetworkAccessManager network;
    QSslConfiguration trust = QSslConfiguration::defaultConfiguration();
    // A self-signed certificate is its own authority: trusting exactly this one lets the handshake
    // succeed with verification still on.
    trust.setCaCertificates(QSslCertificate::fromPath(certificate));
    QNetworkRequest manifestRequest{QUrl(origin + "/version.json")};
    manifestRequest.setSslConfiguration(trust);
    const Answer manifest = exchange(network, manifestRequest, "GET");
    QVERIFY2(manifest.status == 200, qPrintable(manifest.error));
    const QJsonObject windows = manifest.object().value("windows").toObject();
    QCOMPARE(windows.value("version").toString(), "2.0.0");
    QCOMPARE(windows.value("url").toString(), origin + "/releases/tolvarin-setup-2.0.0.exe");
    QCOMPARE(windows.value("sha256").toString(),
             QString::fromLatin1(QCryptographicHash::hash(installer, QCryptographicHash::Sha256).toHex()));
    QCOMPARE(windows.value("bytes").toInt(), installer.size());

    // Uses the address from the manifest instead of building it, so the advertised link itself is
    // tested.
    QNetworkRequest download{QUrl(windows.value("url").toString())};
    download.setSslConfiguration(trust);
    const Answer file = exchange(network, download, "GET");
    QCOMPARE(file.status, 200);
    QCOMPARE(file.body, installer);

    // Without trusting the certificate a client refuses the server.
    QNetworkAccessManager fresh;
    // A new manager holds no connection from the trusted requests that could be reused. Status 0
    // means that no HTTP answer came at all.
    const Answer untrusted = exchange(fresh, QNetworkRequest(QUrl(origin + "/version.json")), "GET");
    QCOMPARE(untrusted.status, 0);
}

void TestControlPlaneProgram::printsConfirmationLinks()
{
    Program program(QStringList{"--port", "0", "--confirm-signups"} + fast);
    const QString origin = program.waitForListening();
    QVERIFY(!origin.isEmpty());
    QNetworkAccessManager network;
    const QJsonObject credentials{{"email", "ann@tolvarin.test"}, {"password", "ann-pass-1"}};
    QCOMPARE(call(network, origin + "/api/auth/v1/signup", "POST", credentials).status, 200);

    // The link reaches the test through standard error, so no mailbox is needed.
    const QString line = program.waitForErrorLine("mail: signup for ann@tolvarin.test");
    const auto link = QRegularExpression("open (http://\\S+)$").match(line);
    QVERIFY2(link.hasMatch(), qPrintable(line));
    // The right password is refused with 400 before the link is opened and accepted after it, so
    // it is the link that confirms the account. Swapping these steps would prove nothing.
    QCOMPARE(call(network, origin + "/api/auth/v1/token?grant_type=password", "POST", credentials).status, 400);
    const Answer opened = exchange(network, QNetworkRequest(QUrl(link.captured(1))), "GET");
    QCOMPARE(opened.status, 200);
    QCOMPARE(call(network, origin + "/api/auth/v1/token?grant_type=password", "POST", credentials).status, 200);
}

QTEST_GUILESS_MAIN(TestControlPlaneProgram)
#include "test_controlplane_program.moc"

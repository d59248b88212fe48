// Shown texts from the catalogue; the code's own literals are keys, names and log lines.
void Service::notices()
{
    _postMessage(AppLocalizations::fill(texts().reconnectAttempt(), {{u"n"_s, QString::number(n)}}));
    showMessage(result.value(u"message"_s).toString());
    logLine(u"AuthService"_s, u"backend refused"_s, error.toString());
    m_trayIcon->setToolTip(u"澜栖VPN — %1 · %2"_s.arg(status, server));
    fail(QStringLiteral("engineCredentialsMissing"));
}

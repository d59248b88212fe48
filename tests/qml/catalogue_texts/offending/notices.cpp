// Shown texts written in the code.
void Service::notices()
{
    _postMessage(u"Network restored. Reconnecting…"_s);
    showMessage(u"订阅链接已复制"_s);
    fail(QStringLiteral("Could not write the configuration file."));
    const QString hint = u"需要先安装 OpenVPN"_s;
    // A literal given to logLine goes to the log, so it does not count among the shown texts
    // around it.
    logLine(component, u"a line for the log, not for the screen"_s);
    showMessage(texts().proxyCopied());
    m_trayIcon->setToolTip(u"澜栖VPN — "_s + status);
}
